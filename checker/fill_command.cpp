#include "fill_command.hpp"

#include "cases.hpp"
#include "grade.hpp"
#include "installation.hpp"
#include "usage_error.hpp"
#include "write_file.hpp"

#include <filesystem>
#include <iostream>
#include <vector>

namespace fs = std::filesystem;

int fill_case_files(const std::string& folder, unsigned jobs)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw UsageError("no such folder: " + folder);
    std::vector<CaseFile> files = read_case_folder(folder);
    std::vector<std::string> before;
    for (const CaseFile& file : files)
        before.push_back(case_file_text(file));
    fill_outputs(files, own_folder().string(), jobs);
    int filled = 0;
    for (std::size_t i = 0; i < files.size(); i++)
    {
        std::string after;
        try
        {
            after = case_file_text(files[i]);
        }
        catch (const std::exception&)
        {
            throw UsageError(files[i].path + ": an output is not UTF-8 text, so JSON cannot "
                                             "hold it");
        }
        if (after != before[i])
        {
            write_file(files[i].path, after);
            filled++;
            std::cout << "filled in " << files[i].path << "\n";
        }
    }
    std::cout << filled << " file" << (filled == 1 ? "" : "s") << " changed\n";
    return 0;
}
