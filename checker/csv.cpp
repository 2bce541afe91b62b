#include "csv.hpp"

#include "escape.hpp"

std::string csv_results(const CheckResult& result)
{
    std::string text = "submission,matching,selected";
    for (const std::string& program : result.programs)
        text +=
            "," + csv(program) + "," + csv(program + ":passed") + "," + csv(program + ":counted");
    text += "\r\n";
    for (const SubmissionResult& s : result.submissions)
    {
        text += csv(readable(s.name)) + "," + std::to_string(s.matching()) + "," +
                std::to_string(s.programs.size());
        for (const ProgramResult& p : s.programs)
            text += "," + csv(name_of(p.verdict)) + "," + std::to_string(p.counted_passed()) + "," +
                    std::to_string(p.counted());
        text += "\r\n";
    }
    return text;
}
