// The result files a course system reads: JSON and CSV.
#include "escape.hpp"
#include "report.hpp"
#include "wording.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace
{

// Bytes of an output: a string where they are UTF-8, otherwise their hexadecimal digits under
// the key with "_hex" after it, so that no byte is lost.
void put_bytes(nlohmann::ordered_json& into, const std::string& key, const std::string& bytes)
{
    // The trial dump throws a type_error on bytes that are not UTF-8, before `into` is touched, so
    // just one of the two keys is ever written. The bytes ff 0a under "actual" become
    // "actual_hex": "ff0a".
    try
    {
        (void)nlohmann::json(bytes).dump();
        into[key] = bytes;
    }
    catch (const nlohmann::json::type_error&)
    {
        std::string hex;
        for (const char ch : bytes)
        {
            char two[3];
            // The cast matters where char is signed: byte ff would otherwise widen to a negative
            // int and print as more than two digits. The buffer holds two digits and the closing
            // null.
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(ch));
            hex += two;
        }
        into[key + "_hex"] = hex;
    }
}

// Lines of our own, each made printable: a reader of the JSON shows them as the report does.
std::vector<std::string> printed(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& line : lines)
        out.push_back(printable(line));
    return out;
}

// A case as the JSON holds it: what a reader shows, and for a failure the fields of what the
// run showed beside the report's lines.
nlohmann::ordered_json case_json(const CaseResult& c)
{
    nlohmann::ordered_json one = {{"name", readable(c.name)},
                                  {"input", c.input},
                                  {"passed", c.passed},
                                  {"counted", c.counted}};
    // Written only when true, so a reader takes a missing key as false; `note` is likewise left
    // out when empty.
    if (c.typed)
        one["typed"] = true;
    if (!c.note.empty())
        one["note"] = printable(c.note);
    // Rounded to milliseconds: 1.23456 is written as 1.235.
    one["seconds"] = std::round(c.seconds * 1000) / 1000;
    // A passed case ends here, so the keys below, from `reason` on, belong to failures alone.
    if (c.passed)
        return one;
    one["reason"] = name_of(c.reason);
    one["summary"] = printable(c.summary);
    one["detail"] = printed(c.detail);
    one["difference"] = c.difference;
    // A zero exit code or signal is left out, so a missing key stands for zero.
    if (c.exit_code != 0)
        one["exit_code"] = c.exit_code;
    if (c.signal != 0)
        one["signal"] = c.signal;
    // Tested by the recorded size, not by the kept text, so the size is reported even if no text
    // was kept.
    if (c.error_size != 0)
    {
        put_bytes(one, "stderr", c.error_output);
        one["stderr_size"] = c.error_size;
    }
    if (c.compared)
    {
        // The sizes are those recorded for the outputs, which exceed the length of the text when
        // an output was cut; a reader can compare the two to notice it. Each text may stand under
        // its "_hex" key instead.
        put_bytes(one, "expected", c.expected);
        put_bytes(one, "actual", c.actual);
        one["expected_size"] = c.expected_size;
        one["actual_size"] = c.actual_size;
        one["differs_at"] = c.differs_at;
        one["differs_line"] = c.differs_line;
        one["differs_column"] = c.differs_column;
    }
    return one;
}

} // namespace

std::string json_results(const CheckResult& result)
{
    using nlohmann::ordered_json;
    // Started as an array so that a check with no submissions writes [] and not null; the other
    // lists here do the same. The ordered type keeps keys in the order they are added.
    ordered_json submissions = ordered_json::array();
    for (const SubmissionResult& s : result.submissions)
    {
        ordered_json programs = ordered_json::array();
        for (const ProgramResult& p : s.programs)
        {
            ordered_json cases = ordered_json::array();
            for (const CaseResult& c : p.cases)
                cases.push_back(case_json(c));
            // `found` is always present, null where no file was found. Both arms of the choice are
            // made JSON values because they need one common type.
            ordered_json program = {{"program", p.program},
                                    {"verdict", name_of(p.verdict)},
                                    {"found", p.found.empty() ? ordered_json(nullptr)
                                                              : ordered_json(readable(p.found))},
                                    {"name_differs", p.name_differs}};
            if (!p.why.empty())
                program["why"] = readable(p.why);
            if (p.code != Unrun::none)
                program["code"] = name_of(p.code);
            if (!p.compiler.empty())
                program["compiler"] = printed(p.compiler);
            // The source digest decides for both keys, so they appear together or not at all.
            if (!p.source_digest.empty())
            {
                program["source_digest"] = p.source_digest;
                program["shape_digest"] = p.shape_digest;
            }
            program["cases"] = cases;
            programs.push_back(program);
        }
        ordered_json not_graded = ordered_json::array();
        for (const NotGraded& n : s.not_graded)
        {
            ordered_json file = {{"path", readable(n.path)}, {"why", readable(n.why)}};
            // The code beside the words; a class's entries skipped keep their two fields.
            if (n.code != Unlisted::unknown)
                file["code"] = name_of(n.code);
            not_graded.push_back(file);
        }
        submissions.push_back({{"name", readable(s.name)},
                               {"empty", s.empty},
                               {"programs_matching", s.matching()},
                               {"programs", programs},
                               {"not_graded", not_graded}});
    }
    ordered_json skipped = ordered_json::array();
    // These entries carry two fields and no code, unlike the files not graded within a submission.
    for (const NotGraded& n : result.skipped)
        skipped.push_back({{"path", readable(n.path)}, {"why", readable(n.why)}});
    ordered_json identical = ordered_json::array();
    for (const Identical& i : result.identical)
        identical.push_back({{"program", i.program},
                             {"submissions", {readable(i.first), readable(i.second)}},
                             {"byte_for_byte", i.byte_for_byte}});
    ordered_json shard = nullptr;
    // Stays null when the check was not split, so the key is present either way.
    if (result.shards > 0)
        shard = {{"part", result.shard}, {"of", result.shards}};
    std::vector<std::string> warnings;
    for (const std::string& warning : result.warnings)
        warnings.push_back(readable(warning));
    const ordered_json root = {{"folder", readable(result.folder)},
                               {"weaker", printed(result.weaker)},
                               {"cases", result.cases_identity},
                               {"shard", shard},
                               {"class", result.is_class},
                               {"programs", result.programs},
                               {"strict", result.strict},
                               {"warnings", warnings},
                               {"skipped", skipped},
                               {"submissions", submissions},
                               {"identical", identical}};
    // Some strings, such as a case's input, go in as they are. With the replace handler a byte in
    // them that is not UTF-8 becomes the replacement character instead of making the whole dump
    // throw. Other characters are written unescaped, one space per level.
    return root.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string csv_results(const CheckResult& result)
{
    // Three fixed columns, then three for each program: a program named sum gives "sum",
    // "sum:passed" and "sum:counted". The header follows the check's list of programs.
    std::string text = "submission,matching,selected";
    for (const std::string& program : result.programs)
        text +=
            "," + csv(program) + "," + csv(program + ":passed") + "," + csv(program + ":counted");
    text += "\r\n";
    for (const SubmissionResult& s : result.submissions)
    {
        // The last of the fixed columns is how many programs the submission has results for.
        text += csv(readable(s.name)) + "," + std::to_string(s.matching()) + "," +
                std::to_string(s.programs.size());
        // Cells go by position, without looking at names, so a row lines up with the header only
        // while the submission's programs are in the check's order. A program that ran no case
        // writes its verdict and then 0,0.
        for (const ProgramResult& p : s.programs)
            text += "," + csv(name_of(p.verdict)) + "," + std::to_string(p.counted_passed()) + "," +
                    std::to_string(p.counted());
        text += "\r\n";
    }
    return text;
}
