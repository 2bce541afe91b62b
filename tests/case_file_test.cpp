// A case file that cannot be used as it is written is refused when it is read, with one line
// naming the file and what is wrong in it; one that can is read into every field, and --fill
// writes its outputs into it without changing another byte.
#include "case_json.hpp"
#include "cases.hpp"
#include "checking.hpp"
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
    {"a timeout under a millisecond, which would be none",
     R"({"program": "sum-two", "cases": [{"name": "one", "input": "", "timeout": 0.0004}]})",
     "case \"one\": \"timeout\" must be a number of seconds, at least 0.001 (a millisecond) and "
     "at most 3600"},
    {"a timeout of 0",
     R"({"program": "sum-two", "cases": [{"name": "one", "input": "", "timeout": 0}]})",
     "case \"one\": \"timeout\" must be a number of seconds, at least 0.001 (a millisecond) and "
     "at most 3600"},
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
    {"an unknown key in the file", R"({"program": "sum-two", "cases": [], "case": []})",
     "unknown key \"case\"; a case file has program, cases and terminal"},
    {"an unknown key in a case",
     R"({"program": "sum-two", "cases": [{"name": "worked example", "input": "", "hiden": true}]})",
     "case \"worked example\": unknown key \"hiden\"; a case has name, note, open, input, "
     "output, timeout, labels, hidden and points"},
    {"an unknown key in a dialogue",
     R"({"program": "sum-two", "terminal": [{"name": "menu", "screen": "> ", "lines": [], "point": 1}]})",
     "terminal dialogue \"menu\": unknown key \"point\"; a terminal dialogue has name, screen, "
     "lines, hidden and points"},
    {"an unknown key in a line of a dialogue",
     R"({"program": "sum-two", "terminal": [{"name": "menu", "screen": "> ", "lines": [{"type": "1\n", "screen": "1\n", "hidden": true}]}]})",
     "terminal dialogue \"menu\": unknown key \"hidden\"; a line has type and screen"},
    {"an unknown key that is not plain text",
     "{\"program\": \"sum-two\", \"cases\": [{\"name\": \"one\", \"input\": \"\", "
     "\"in\\nput\\u00e9\": \"\"}]}",
     "case \"one\": unknown key \"in\\nput\\u00e9\"; a case has name, note, open, input, output, "
     "timeout, labels, hidden and points"},
    {"a key written twice in the file", R"({"program": "sum-two", "program": "sum-two"})",
     "the key \"program\" is written twice"},
    {"a key written twice in a case",
     R"({"program": "sum-two", "cases": [{"name": "one", "input": "1 2", "input": "3 4"}]})",
     "case \"one\": the key \"input\" is written twice"},
    {"a key written twice in a case with no name yet",
     R"({"program": "sum-two", "cases": [{"input": "1 2", "input": "3 4"}]})",
     "a case: the key \"input\" is written twice"},
    {"a key written twice in a line of a dialogue",
     R"({"program": "sum-two", "terminal": [{"name": "menu", "screen": "> ", "lines": [{"type": "1\n", "type": "2\n", "screen": ""}]}]})",
     "terminal dialogue \"menu\": the key \"type\" is written twice"},
    {"a key written twice where no case is",
     R"({"program": "sum-two", "cases": {"one": {"name": "one", "name": "two"}}})",
     "within \"cases\": the key \"name\" is written twice"},
    {"a hidden mark that is not a truth value",
     R"({"program": "sum-two", "cases": [{"name": "one", "input": "", "hidden": 1}]})",
     "case \"one\": \"hidden\" must be true or false"},
    {"points that are not a number",
     R"({"program": "sum-two", "cases": [{"name": "one", "input": "", "points": "2"}]})",
     "case \"one\": \"points\" must be a number, at least 0 and at most 1000000"},
    {"points below 0",
     R"({"program": "sum-two", "terminal": [{"name": "menu", "screen": "> ", "lines": [{"type": "1\n", "screen": ""}], "points": -0.5}]})",
     "terminal dialogue \"menu\": \"points\" must be a number, at least 0 and at most 1000000"},
    {"points above the bound",
     R"({"program": "sum-two", "cases": [{"name": "one", "input": "", "points": 1000000.5}]})",
     "case \"one\": \"points\" must be a number, at least 0 and at most 1000000"},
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

// Lists nested `depth` deep.
std::string nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// Each JSON that the checker reads, nested far too deep within what it must hold otherwise, is
// refused in one line naming the file, and the stack that would walk it is never reached.
struct TooDeepFile
{
    std::string reader;
    std::string file;                   // written in the test's folder, with the deep value
    std::string before, after;          // the file's text around the deep value
    std::vector<std::string> arguments; // the checker's, "@" standing for the test's folder
};

const TooDeepFile kTooDeep[] = {
    {"an assignment",
     "week.json",
     R"({"version": 1, "programs": {"sum-two": )",
     "}}",
     {"--assignment", "@/week.json", "@/class"}},
    {"a case file",
     "cases/sum-two.json",
     R"({"program": "sum-two", "cases": )",
     "}",
     {"--cases", "@/cases", "@/class"}},
    {"an assignment's file of dates",
     "dates.json",
     R"({"jane": )",
     "}",
     {"--assignment", "@/dated.json", "@/class"}},
    {"a part that a merge reads",
     "part.json",
     R"({"version": 1, "submissions": )",
     "}",
     {"merge", "@/part.json", "--json", "@/merged.json"}},
};

TEST(Json, EveryFileTheCheckerReadsIsRefusedWhereItNestsTooDeep)
{
    for (const TooDeepFile& t : kTooDeep)
    {
        const Scratch scratch;
        const std::string folder = scratch.path();
        hand_in_file(folder + "/class/jane/sum-two.cpp", "int main() {}\n", false);
        std::filesystem::create_directories(folder + "/cases");
        std::ofstream(folder + "/dated.json")
            << R"({"version": 1, "programs": {"sum-two": 1}, "late": {"deadline":)"
               R"( "2027-01-15T23:59:00+01:00", "per_day": 0.1, "dates": "dates.json"}})";
        std::ofstream(folder + "/" + t.file) << t.before << nested(100000) << t.after;
        std::vector<std::string> arguments;
        for (const std::string& a : t.arguments)
            arguments.push_back(a.starts_with("@") ? folder + a.substr(1) : a);
        const RunResult run = checker(arguments);
        EXPECT_TRUE(exited_with(run, 2)) << t.reader << ": " << said(run);
        const std::string command =
            t.arguments.front() == "merge" ? "check-exercises merge: " : "check-exercises: ";
        EXPECT_TRUE(same_bytes(command + folder + "/" + t.file +
                                   ": nested more than 64 deep in objects and lists\n",
                               run.err))
            << t.reader;
    }
}

// The bound lies just past the deepest the checker allows.
TEST(Json, ListsNestedToTheBoundAreReadAndOneDeeperIsNot)
{
    EXPECT_NO_THROW(parse_case_json(nested(kDeepestJson)));
    EXPECT_THROW(parse_case_json(nested(kDeepestJson + 1)), TooDeep);
}

// A file that uses every key, with notes of escapes, non-ASCII text and blanks laid out over
// several lines; two of its cases have no output.
const std::string kEveryKey = std::string(FIXTURES_DIR) + "/case-file/gcd-lcm.json";

TEST(Cases, AFileWithEveryKeyIsReadIntoItsFields)
{
    const CaseFile file = read_case_file(kEveryKey);
    EXPECT_EQ(file.program, "gcd-lcm");
    ASSERT_EQ(file.cases.size(), 3U);
    const Case& example = file.cases[0];
    EXPECT_EQ(example.name, "worked example");
    EXPECT_TRUE(
        same_bytes(std::string("tab\t, quote \" slash / back \\ e\xc3\xa9 and \xc3\xa9 raw, "
                               "\xf0\x9f\x98\x80 ") +
                       '\0',
                   example.note));
    EXPECT_FALSE(example.open);
    EXPECT_EQ(example.input, "12 18\n");
    EXPECT_FALSE(example.output.has_value());
    EXPECT_EQ(example.timeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(example.labels, (std::vector<std::string>{"x-1", "y_2"}));
    EXPECT_TRUE(example.hidden);
    EXPECT_EQ(example.points, 2.0);
    EXPECT_EQ(file.cases[1].output, "anything");
    EXPECT_FALSE(file.cases[1].hidden);
    EXPECT_EQ(file.cases[1].points, 0.5);
    const Case& second = file.cases[2];
    EXPECT_EQ(second.name, "second");
    EXPECT_EQ(second.note, "blanks\n  laid out\r\n oddly");
    EXPECT_TRUE(second.open);
    EXPECT_EQ(second.input, "7  5\n");
    EXPECT_EQ(second.points, std::nullopt);
    ASSERT_EQ(file.terminal.size(), 1U);
    const TerminalDialogue& menu = file.terminal[0];
    EXPECT_EQ(menu.name, "menu");
    EXPECT_EQ(menu.screen, "enter two number: ");
    EXPECT_FALSE(menu.hidden);
    EXPECT_EQ(menu.points, 1.0);
    ASSERT_EQ(menu.lines.size(), 1U);
    EXPECT_EQ(menu.lines[0].type, "7 5\n");
    EXPECT_EQ(menu.lines[0].screen, "7 5\nb.m.m : 1\nk.m.m : 35\n");
}

// --fill writes the two missing outputs right after their inputs and keeps every other byte:
// the order of the keys, the blanks, the escapes as they were written, the keys it does not
// itself fill.
TEST(Cases, FillChangesNothingButTheOutputsItWrites)
{
    Scratch scratch;
    const std::string path = scratch.path() + "/gcd-lcm.json";
    std::filesystem::copy_file(kEveryKey, path);
    const RunResult filled = checker({"--fill", scratch.path()});
    EXPECT_TRUE(exited_with(filled, 0)) << said(filled);
    EXPECT_TRUE(same_bytes("filled in " + path + "\n1 file changed\n", filled.out));
    EXPECT_TRUE(same_bytes(file_bytes(kEveryKey + ".filled"), file_bytes(path)));
}

// The house layout writes every field, so that a change of any of them changes the text that
// stands for the file.
TEST(Cases, TheHouseLayoutWritesEveryField)
{
    EXPECT_TRUE(same_bytes(
        "{\"program\": \"gcd-lcm\",\n"
        " \"cases\": [\n"
        "  {\"name\": \"worked example\", \"note\": \"tab\\t, quote \\\" slash / back \\\\ "
        "e\\u00e9 and \\u00e9 raw, \\ud83d\\ude00 \\u0000\", \"input\": \"12 18\\n\", "
        "\"timeout\": 2.5, \"labels\": [\"x-1\", \"y_2\"], \"hidden\": true, \"points\": 2},\n"
        "  {\"name\": \"given\", \"input\": \"3 4\\n\", \"output\": \"anything\", "
        "\"points\": 0.5},\n"
        "  {\"name\": \"second\", \"note\": \"blanks\\n  laid out\\r\\n oddly\", \"open\": true, "
        "\"input\": \"7  5\\n\"}\n"
        " ],\n"
        " \"terminal\": [\n"
        "  {\"name\": \"menu\", \"screen\": \"enter two number: \", \"points\": 1,\n"
        "   \"lines\": [\n"
        "    {\"type\": \"7 5\\n\", \"screen\": \"7 5\\nb.m.m : 1\\nk.m.m : 35\\n\"}\n"
        "   ]}\n"
        " ]}\n",
        case_file_text(read_case_file(kEveryKey))));
}

} // namespace
