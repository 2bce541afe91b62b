#include "verdicts.hpp"

#include "judge.hpp"
#include "wording.hpp"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{

// Why the program of the attempt ran no case, and what the words on it are made from; none
// where it ran its cases.
Unrun unrun_code(const Attempt& slot, const Gradable& submission, ProgramFacts& facts)
{
    const Located& l = slot.located;
    if (!submission.link.empty())
    {
        facts.link = submission.link;
        return Unrun::submission_link;
    }
    if (!submission.unreadable.empty())
    {
        facts.error = submission.unreadable;
        return submission.denied ? Unrun::submission_denied : Unrun::submission_unreadable;
    }
    if (!slot.copy_failure.empty())
    {
        facts.copy = slot.copy_failure;
        return slot.copy_failure.why;
    }
    switch (l.kind)
    {
    case Located::special:
        return Unrun::special;
    case Located::broken:
        facts.error = l.error;
        facts.moved = l.moved;
        return Unrun::broken_link;
    case Located::outside:
        facts.link = l.target;
        return Unrun::outside_link;
    case Located::missing:
        // A file named like it, in a place where it is not looked for or with an extension of
        // no form, or a folder named like it that cannot be read, is pointed out: the nearest
        // to a form first.
        for (const Unlisted near : {Unlisted::denied_folder, Unlisted::named_like,
                                    Unlisted::other_extension, Unlisted::c_source})
            for (const NotGraded& n : submission.inventory.not_graded)
                if (facts.named_like.empty() && n.code == near && n.program == facts.program)
                {
                    facts.named_like = n.path;
                    facts.named_as = near;
                }
        // Where none is named like it, the archive that could not be unpacked may hold it.
        for (const NotGraded& n : submission.inventory.not_graded)
            if (facts.named_like.empty() && n.code == Unlisted::not_unpacked)
            {
                facts.named_like = n.path;
                facts.named_as = n.code;
            }
        facts.cut_short = submission.inventory.cut_short;
        if (!submission.stopped.empty())
        {
            facts.shown = submission.stopped;
            facts.compiler = "not unpacked: " + submission.stopped_why;
            return Unrun::checker;
        }
        return Unrun::missing;
    case Located::not_executable:
        facts.foreign = l.foreign;
        return l.foreign.kind != Foreign::none ? Unrun::foreign : Unrun::no_permission;
    case Located::source:
        facts.compiler = slot.compiled.why;
        if (slot.compiled.built)
            return Unrun::none;
        return slot.compiled.ours ? Unrun::checker : Unrun::compile_error;
    case Located::executable:
        break;
    }
    return Unrun::none;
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
    program.names_digest = slot.names_digest;
    for (std::size_t i = 0; i < slot.cases.size(); i++)
        if (slot.counted[i])
        {
            program.counting++;
            program.counting_points += slot.cases[i]->points.value_or(1);
        }
    for (const TerminalDialogue* d : slot.dialogues)
    {
        program.counting++;
        program.counting_points += d->points.value_or(1);
    }
    const Located& l = slot.located;
    ProgramFacts facts{.program = name, .shown = l.shown};
    program.code = unrun_code(slot, submission, facts);
    if (l.kind == Located::source && slot.copy_failure.empty() && submission.link.empty() &&
        submission.unreadable.empty() && !slot.compiled.ours)
    {
        const std::string folder = fs::path(l.shown).parent_path().string();
        program.compiler = compiler_lines(slot.compiled.said, slot.compiled.inside,
                                          folder.empty() ? "" : folder + "/");
    }
    if (program.code != Unrun::none)
    {
        program.verdict = info(program.code).verdict;
        program.why = why_not_run(program.code, facts);
        return program;
    }
    for (std::size_t i = 0; i < slot.cases.size(); i++)
    {
        program.cases.push_back(judge(*slot.cases[i], slot.runs[i],
                                      limits_of(*slot.cases[i], limits), slot.counted[i],
                                      slot.error_output_fails));
        program.cases.back().seconds = slot.seconds[i];
    }
    for (const CaseResult& c : slot.conversations)
        program.cases.push_back(c);
    const bool all = std::all_of(program.cases.begin(), program.cases.end(),
                                 [](const CaseResult& c) { return c.passed || !c.counted; });
    // A case the checker could not carry out leaves the program ungraded, whatever the others
    // show.
    const bool ours = std::any_of(program.cases.begin(), program.cases.end(),
                                  [](const CaseResult& c) { return c.reason == Reason::checker; });
    program.verdict = ours ? Verdict::incomplete : all ? Verdict::match : Verdict::differs;
    if (slot.boxed && l.kind == Located::executable)
        program.shared = Shared::handed_in;
    else if (slot.boxed && slot.compiled.loads.empty())
        program.shared = Shared::unlisted;
    return program;
}
