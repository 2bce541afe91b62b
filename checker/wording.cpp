#include "wording.hpp"

#include "sandbox.hpp"

#include <elf.h>

namespace
{

// "ab-c", "ab-c and a-bc", "ab-c, a-bc and abc".
std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); i++)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// Why a link cannot be followed.
std::string link_fault(const std::string& error, bool moved)
{
    return moved ? "it moved while it was looked at" : error;
}

std::string was_graded(const std::string& graded)
{
    return " (" + graded + " was graded)";
}

std::string unlisted_words(Unlisted code, const FileFacts& facts)
{
    const std::string program = facts.programs.empty() ? "" : facts.programs.front();
    switch (code)
    {
    case Unlisted::unknown:
    case Unlisted::count:
        break;
    case Unlisted::hidden:
        return "hidden";
    case Unlisted::not_a_folder:
        return "a file at the class's top, not a submission's folder";
    case Unlisted::too_deep:
        return "a folder too deep to be looked into";
    case Unlisted::unreadable_folder:
        return "a folder that cannot be read (" + facts.error + ")";
    case Unlisted::crowded_folder:
        return "a folder of more than " + std::to_string(facts.bound) +
               " entries (a build's, a library's?), not looked into";
    case Unlisted::too_many_entries:
        return "not looked into: the submission holds more than " + std::to_string(facts.bound) +
               " entries";
    case Unlisted::ambiguous:
        return "its name fits " + listed(facts.programs) + "; it is graded as neither";
    case Unlisted::named_like:
        return "named like " + program + ", but not where " + program +
               " is looked for (see the forms in the README)";
    case Unlisted::no_program:
        return "no program of that name";
    case Unlisted::outside_link:
        return "a link out of the folder";
    case Unlisted::broken_link:
        return "a link that cannot be followed (" + link_fault(facts.error, facts.moved) + ")";
    case Unlisted::special:
        // Beside a form of the program that is graded, what it is not is enough.
        return facts.graded.empty() ? "not a plain file (a pipe, a socket or a device)"
                                    : "not a plain file";
    case Unlisted::not_selected:
        return program + " is not among the programs graded";
    case Unlisted::shadowed:
        return (facts.foreign.kind != Foreign::none
                    ? foreign_words(facts.foreign)
                    : std::string("an executable shadowed by a source, often a stale build")) +
               was_graded(facts.graded);
    case Unlisted::second_source:
        return "another source of " + program + was_graded(facts.graded);
    case Unlisted::second_form:
        return "another form of " + program + was_graded(facts.graded);
    }
    return "";
}

// The name of a machine of ELF's e_machine, and whether it says its width.
struct Machine
{
    int code;
    const char* name;
    bool with_width;
};

constexpr Machine kMachines[] = {
    {EM_386, "32-bit x86", true},     {EM_X86_64, "x86-64", false},
    {EM_ARM, "32-bit ARM", true},     {EM_AARCH64, "64-bit ARM (AArch64)", true},
    {EM_RISCV, "RISC-V", false},      {EM_PPC, "PowerPC", false},
    {EM_PPC64, "PowerPC", false},     {EM_MIPS, "MIPS", false},
    {EM_S390, "IBM Z (s390)", false},
};

Machine machine(int code)
{
    for (const Machine& m : kMachines)
        if (m.code == code)
            return m;
    return {code, nullptr, false};
}

std::string machine_name(const Machine& m)
{
    return m.name != nullptr ? m.name : "machine " + std::to_string(m.code);
}

} // namespace

NotGraded not_graded(const std::string& path, Unlisted code, const FileFacts& facts)
{
    NotGraded file{path, unlisted_words(code, facts), code, "", facts.graded};
    if (!facts.programs.empty())
        file.program = facts.programs.front();
    if (facts.graded.empty() && facts.programs.size() > 1)
        file.other = facts.programs[1];
    return file;
}

std::string foreign_words(const Foreign& foreign)
{
    switch (foreign.kind)
    {
    case Foreign::none:
        break;
    case Foreign::empty:
        return "an empty file, not a program";
    case Foreign::windows:
        return "a Windows program (PE), not one for this machine";
    case Foreign::macos:
        return "a macOS program (Mach-O), not one for this machine";
    case Foreign::unknown:
        return "neither a program for this machine nor a script (no ELF header and no #! line)";
    case Foreign::elf:
    {
        const Machine its = machine(foreign.machine);
        const std::string width = foreign.wide ? "64-bit " : "32-bit ";
        return "a Linux program for " + (its.with_width ? "" : width) + machine_name(its) +
               ", not for this machine (" + machine_name(machine(foreign.own_machine)) + ")";
    }
    }
    return "";
}

std::string why_not_run(Unrun code, const ProgramFacts& facts)
{
    const std::string& shown = facts.shown;
    const std::string& name = facts.program;
    switch (code)
    {
    case Unrun::none:
    case Unrun::count:
        break;
    case Unrun::submission_link:
        return "the submission is a link to " + facts.link + "; it is not graded";
    case Unrun::submission_unreadable:
        return "the submission's folder cannot be read (" + facts.error + ")";
    case Unrun::unreadable:
        return shown + " cannot be read (" + facts.copy.error + ")";
    case Unrun::not_plain:
        return shown + " cannot be read (not a plain file)";
    case Unrun::too_large:
        return shown + " is " + std::to_string(facts.copy.size) + " bytes, more than the " +
               size_in_units(static_cast<std::size_t>(facts.copy.bound)) + " " +
               (facts.copy.source ? "a source" : "a program") + " may have";
    case Unrun::not_copied:
        return shown + " cannot be copied into the scratch folder";
    case Unrun::grew:
        return shown + " grew past the bound while it was copied";
    case Unrun::special:
        return shown + " is not a plain file (a pipe, a socket or a device)";
    case Unrun::broken_link:
        return shown + " is a link that cannot be followed (" +
               link_fault(facts.error, facts.moved) + ")";
    case Unrun::outside_link:
        return shown + " is a link to " + facts.link + ", outside the submission; it is not graded";
    case Unrun::missing:
    {
        std::string why = "no " + name + ".cpp, " + name + "/main.cpp, executable " + name +
                          " or other form of it";
        if (!facts.named_like.empty())
            why += "; " + facts.named_like + " is named like it (see the files not graded)";
        if (facts.cut_short)
            why += "; not every file of the submission was looked at";
        return why;
    }
    case Unrun::foreign:
        return shown + " is " + foreign_words(facts.foreign);
    case Unrun::no_permission:
        return shown + " is not executable (no run permission; chmod +x " + shown + ")";
    case Unrun::compile_error:
        return shown + ": " + facts.compiler;
    }
    return "";
}
