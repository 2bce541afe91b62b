// A case file that cannot be used as it is written is refused when it is read, with one line
// naming the file and what is wrong in it.
#include "cases.hpp"
#include "output_check.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

namespace
{

struct Malformed
{
    std::string what;
    std::string text;
    std::string error; // after the file's path and ": "
};

const Malformed kMalformed[] = {
    {"a list for the file", "[]", "must hold one object, with \"program\" and \"cases\""},
    {"an object for the cases", R"({"program": "sum-two", "cases": {}})",
     "\"cases\" must be a list"},
    {"a case with no input", R"({"program": "sum-two", "cases": [{"name": "one"}]})",
     "case \"one\": no \"input\""},
    {"two cases of one test name",
     R"({"program": "sum-two", "cases": [{"name": "a b", "input": ""}, {"name": "a_b", "input": ""}]})",
     "case \"a_b\": another case has the same name"},
    {"an open mark that is not a truth value",
     R"({"program": "sum-two", "cases": [{"name": "one", "open": "yes", "input": ""}]})",
     "case \"one\": \"open\" must be true or false"},
    {"a dialogue with no list of lines",
     R"({"program": "sum-two", "terminal": [{"name": "menu", "screen": "> "}]})",
     "terminal dialogue \"menu\": \"lines\" must be a list"},
    {"a dialogue with no line",
     R"({"program": "sum-two", "terminal": [{"name": "menu", "screen": "> ", "lines": []}]})",
     "terminal dialogue \"menu\": \"lines\" must hold at least one line"},
};

TEST(Cases, AMalformedFileIsRefusedWithOneLine)
{
    std::string path = (std::filesystem::temp_directory_path() / "malformed-XXXXXX").string();
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
    for (const Malformed& m : kMalformed)
    {
        std::ofstream(path, std::ios::binary) << m.text;
        try
        {
            read_case_file(path);
            ADD_FAILURE() << m.what << ": read without an error";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_TRUE(same_bytes(path + ": " + m.error, e.what())) << m.what;
        }
    }
    std::filesystem::remove(path);
}

} // namespace
