#include "fill_command.hpp"

#include "case_file_edit.hpp"
#include "cases.hpp"
#include "grade.hpp"
#include "installation.hpp"
#include "usage_error.hpp"
#include "write_file.hpp"

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// The outputs that fill gave the cases that had none, in the order of the file's cases.
std::vector<std::optional<std::string>> filled_outputs(const CaseFile& file,
                                                       const std::vector<bool>& had)
{
    std::vector<std::optional<std::string>> outputs(file.cases.size());
    for (std::size_t i = 0; i < file.cases.size(); i++)
        if (!had[i])
            outputs[i] = file.cases[i].output;
    return outputs;
}

} // namespace

int fill_case_files(const std::string& folder, unsigned jobs)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw UsageError("no such folder: " + folder);
    std::vector<std::string> texts;
    std::vector<CaseFile> files;
    for (const std::string& path : case_file_paths(folder))
    {
        texts.push_back(case_file_bytes(path));
        files.push_back(case_file_from_text(path, texts.back()));
    }
    std::vector<std::vector<bool>> had(files.size());
    for (std::size_t i = 0; i < files.size(); i++)
        for (const Case& c : files[i].cases)
            had[i].push_back(c.output.has_value());
    fill_outputs(files, own_folder().string(), jobs);
    int filled = 0;
    for (std::size_t i = 0; i < files.size(); i++)
    {
        std::string after;
        try
        {
            after = with_outputs(texts[i], filled_outputs(files[i], had[i]));
        }
        catch (const nlohmann::json::type_error&)
        {
            throw UsageError(files[i].path + ": an output is not UTF-8 text, so JSON cannot "
                                             "hold it");
        }
        if (after != texts[i])
        {
            write_file(files[i].path, after);
            filled++;
            std::cout << "filled in " << files[i].path << "\n";
        }
    }
    std::cout << filled << " file" << (filled == 1 ? "" : "s") << " changed\n";
    return 0;
}
