#include "installation.hpp"

namespace fs = std::filesystem;

fs::path own_folder()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path(".") : self.parent_path();
}

fs::path cases_folder()
{
    const fs::path installed = own_folder() / CASES_FROM_BIN;
    std::error_code error;
    return fs::is_directory(installed, error) ? installed : fs::path(CASES_SOURCE_DIR);
}

fs::path box_init_file()
{
    const fs::path installed = own_folder() / BOX_INIT_FROM_BIN;
    std::error_code error;
    return fs::is_regular_file(installed, error) ? installed : fs::path(BOX_INIT_BUILT);
}
