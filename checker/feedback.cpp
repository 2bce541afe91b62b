#include "feedback.hpp"

#include "escape.hpp"
#include "html.hpp"
#include "report.hpp"
#include "write_file.hpp"

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

void write_feedback(const std::string& folder, const CheckResult& result, bool page, bool first)
{
    std::vector<std::string> names;
    for (const SubmissionResult& s : result.submissions)
        names.push_back(s.name);
    const std::vector<std::string> files = feedback_files(names);
    ReportStyle style;
    style.first = first;
    for (std::size_t s = 0; s < result.submissions.size(); s++)
    {
        const fs::path base = fs::path(folder) / files[s];
        write_file(base.string() + ".txt", feedback_report(result, s, style));
        if (page)
            write_file(base.string() + ".html", html_page(result, result.folder, s));
    }
}
