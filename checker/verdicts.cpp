#include "verdicts.hpp"

#include "judge.hpp"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

// The verdict of a program none of whose cases ran, and why none did; nothing where its cases
// are to be judged.
void not_run(ProgramResult& program, const Attempt& slot, const Gradable& submission)
{
    const std::string& name = slot.program->name;
    const Located& l = slot.located;
    if (!submission.link.empty())
    {
        program.verdict = Verdict::outside_link;
        program.why = "the submission is a link to " + submission.link + "; it is not graded";
    }
    else if (!submission.unreadable.empty())
    {
        program.verdict = Verdict::unreadable;
        program.why = "the submission's folder cannot be read (" + submission.unreadable + ")";
    }
    else if (!slot.copy_failure.empty())
    {
        program.verdict = slot.copy_failure.find(" more than ") != std::string::npos
                              ? Verdict::too_large
                              : Verdict::unreadable;
        program.why = l.shown + " " + slot.copy_failure;
    }
    else if (l.kind == Located::special)
    {
        program.verdict = Verdict::unreadable;
        program.why = l.shown + " is not a plain file (a pipe, a socket or a device)";
    }
    else if (l.kind == Located::broken)
    {
        program.verdict = Verdict::unreadable;
        program.why = l.shown + " is a link that cannot be followed (" + l.why + ")";
    }
    else if (l.kind == Located::outside)
    {
        program.verdict = Verdict::outside_link;
        program.why =
            l.shown + " is a link to " + l.why + ", outside the submission; it is not graded";
    }
    else if (l.kind == Located::missing)
    {
        program.verdict = Verdict::missing;
        program.why = "no " + name + ".cpp, " + name + "/main.cpp, executable " + name +
                      " or other form of it";
        // A file named like it, in a place where it is not looked for, is pointed out.
        for (const NotGraded& n : submission.inventory.not_graded)
            if (n.why.starts_with("named like " + name + ","))
            {
                program.why += "; " + n.path + " is named like it (see the files not graded)";
                break;
            }
        if (submission.inventory.cut_short)
            program.why += "; not every file of the submission was looked at";
    }
    else if (l.kind == Located::not_executable)
    {
        program.verdict = Verdict::not_executable;
        program.why =
            !l.why.empty()
                ? l.shown + " is " + l.why
                : l.shown + " is not executable (no run permission; chmod +x " + l.shown + ")";
    }
    else if (l.kind == Located::source && !slot.compiled.built)
    {
        program.verdict = Verdict::compile_error;
        program.why = l.shown + ": " + slot.compiled.why;
    }
}

} // namespace

Limits limits_of(const Case& c, const Limits& limits)
{
    Limits these = limits;
    if (c.timeout.count() > 0)
        these.wall = c.timeout;
    return these;
}

ProgramResult program_result(const Attempt& slot, const Gradable& submission, const Limits& limits)
{
    ProgramResult program;
    const std::string& name = slot.program->name;
    program.program = name;
    program.found = slot.located.shown;
    program.name_differs = slot.located.name_differs;
    program.source_digest = slot.source_digest;
    program.shape_digest = slot.shape_digest;
    const Located& l = slot.located;
    not_run(program, slot, submission);
    if (l.kind == Located::source && slot.copy_failure.empty() && submission.link.empty() &&
        submission.unreadable.empty())
    {
        const std::string folder = fs::path(l.shown).parent_path().string();
        program.compiler = compiler_lines(slot.compiled.said, slot.compiled.inside,
                                          folder.empty() ? "" : folder + "/");
    }
    if (!program.why.empty())
        return program;
    for (std::size_t i = 0; i < slot.cases.size(); i++)
    {
        program.cases.push_back(judge(*slot.cases[i], slot.runs[i],
                                      limits_of(*slot.cases[i], limits), slot.counted[i]));
        program.cases.back().seconds = slot.seconds[i];
    }
    for (const CaseResult& c : slot.conversations)
        program.cases.push_back(c);
    const bool all = std::all_of(program.cases.begin(), program.cases.end(),
                                 [](const CaseResult& c) { return c.passed || !c.counted; });
    program.verdict = all ? Verdict::match : Verdict::differs;
    return program;
}
