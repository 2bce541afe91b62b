// The results of a check when the names in it come from students: controls, bytes that are not
// UTF-8, characters that make a name look like another, and cells a spreadsheet would run. The
// text report stays readable text, the JUnit file valid XML, the CSV cells plain text.
#include "html.hpp"
#include "output_check.hpp"
#include "report.hpp"
#include "run_program.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tuple>
#include <unistd.h>

namespace
{

struct Hostile
{
    std::string what;
    std::string name;  // the bytes of a submission's folder name, and of a case's name
    std::string shown; // as every report writes it
    std::string cell;  // as its CSV cell
};

// The UTF-8 of the code points.
std::string utf8(std::initializer_list<char32_t> points)
{
    std::string bytes;
    for (const char32_t p : points)
        if (p < 0x80)
            bytes += static_cast<char>(p);
        else if (p < 0x800)
            bytes += {static_cast<char>(0xc0 | (p >> 6)), static_cast<char>(0x80 | (p & 0x3f))};
        else if (p < 0x10000)
            bytes +=
                {static_cast<char>(0xe0 | (p >> 12)), static_cast<char>(0x80 | ((p >> 6) & 0x3f)),
                 static_cast<char>(0x80 | (p & 0x3f))};
        else
            bytes +=
                {static_cast<char>(0xf0 | (p >> 18)), static_cast<char>(0x80 | ((p >> 12) & 0x3f)),
                 static_cast<char>(0x80 | ((p >> 6) & 0x3f)), static_cast<char>(0x80 | (p & 0x3f))};
    return bytes;
}

// Every byte as \xNN.
std::string escapes(const std::string& bytes)
{
    std::string out;
    for (const char ch : bytes)
    {
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(ch));
        out += code;
    }
    return out;
}

// The characters next to each range that is escaped, with letters and a tilde.
const std::string kStanding =
    "Zo\xc3\xab ~ " +
    utf8({0xa1,    0xac,    0xae,    0x34e,   0x350,   0x61b,   0x61d,   0x115e,  0x1161, 0x167f,
          0x1681,  0x17b3,  0x17b6,  0x180a,  0x1810,  0x1fff,  0x2010,  0x2027,  0x2030, 0x205e,
          0x2070,  0x27ff,  0x2801,  0x2fff,  0x3001,  0x3163,  0x3165,  0xd7ff,  0xe000, 0xfdcf,
          0xfdf0,  0xfdff,  0xfe10,  0xfefe,  0xff00,  0xff9f,  0xffa1,  0xffef,  0xfff9, 0xfffd,
          0x10000, 0x1bc9f, 0x1bca4, 0x1d172, 0x1d17b, 0xdfffd, 0xe1000, 0x10fffd});

// The first and last of each range of characters that break a line, that a text shows as
// nothing, or that are spaces but the space itself: a name with a zero width space, a soft
// hyphen or a no-break space in it looks like one without, or with a space.
const std::string kInvisible =
    utf8({0xa0,   0xad,   0x34f,  0x61c,   0x115f,  0x1160,  0x1680,  0x17b4,  0x17b5,
          0x180b, 0x180f, 0x2000, 0x200a,  0x200b,  0x200f,  0x2028,  0x2029,  0x202f,
          0x205f, 0x2060, 0x206f, 0x2800,  0x3000,  0x3164,  0xfe00,  0xfe0f,  0xfeff,
          0xffa0, 0xfff0, 0xfff8, 0x1bca0, 0x1bca3, 0x1d173, 0x1d17a, 0xe0000, 0xe0fff});

// A string literal is cut where a hex digit follows a \x escape, which would otherwise take it.
const Hostile kNames[] = {
    {"C0 controls",
     "a\x01"
     "b\tc\nd\x1b[31m",
     "a\\x01b\\x09c\\x0ad\\x1b[31m", "a\\x01b\\x09c\\x0ad\\x1b[31m"},
    {"DEL", "del\x7f", "del\\x7f", "del\\x7f"},
    {"C1 controls",
     "\xc2\x80"
     "nel\xc2\x85"
     "csi\xc2\x9f",
     "\\xc2\\x80nel\\xc2\\x85csi\\xc2\\x9f", "\\xc2\\x80nel\\xc2\\x85csi\\xc2\\x9f"},
    {"noncharacters",
     "\xef\xbf\xbe.\xef\xbf\xbf.\xef\xb7\x90.\xef\xb7\xaf.\xf0\x9f\xbf\xbe.\xf4\x8f\xbf\xbf",
     "\\xef\\xbf\\xbe.\\xef\\xbf\\xbf.\\xef\\xb7\\x90.\\xef\\xb7\\xaf.\\xf0\\x9f\\xbf\\xbe."
     "\\xf4\\x8f\\xbf\\xbf",
     "\\xef\\xbf\\xbe.\\xef\\xbf\\xbf.\\xef\\xb7\\x90.\\xef\\xb7\\xaf.\\xf0\\x9f\\xbf\\xbe."
     "\\xf4\\x8f\\xbf\\xbf"},
    {"surrogates", "\xed\xa0\x80.\xed\xbf\xbf", "\\xed\\xa0\\x80.\\xed\\xbf\\xbf",
     "\\xed\\xa0\\x80.\\xed\\xbf\\xbf"},
    {"overlong forms",
     "\xc0\xaf.\xc1\xbf.\xe0\x80\xaf.\xe0\x9f\xbf.\xf0\x80\x80\xaf.\xf0\x8f\xbf\xbf",
     "\\xc0\\xaf.\\xc1\\xbf.\\xe0\\x80\\xaf.\\xe0\\x9f\\xbf.\\xf0\\x80\\x80\\xaf."
     "\\xf0\\x8f\\xbf\\xbf",
     "\\xc0\\xaf.\\xc1\\xbf.\\xe0\\x80\\xaf.\\xe0\\x9f\\xbf.\\xf0\\x80\\x80\\xaf."
     "\\xf0\\x8f\\xbf\\xbf"},
    {"above U+10FFFF", "\xf4\x90\x80\x80.\xf5\x80\x80\x80.\xff",
     "\\xf4\\x90\\x80\\x80.\\xf5\\x80\\x80\\x80.\\xff",
     "\\xf4\\x90\\x80\\x80.\\xf5\\x80\\x80\\x80.\\xff"},
    {"broken sequences",
     "\x80.\xe2\x82"
     "x.\xf0\x9f\x98",
     "\\x80.\\xe2\\x82x.\\xf0\\x9f\\x98", "\\x80.\\xe2\\x82x.\\xf0\\x9f\\x98"},
    {"bidi overrides and isolates",
     "invoice\xe2\x80\xae"
     "fdp.exe \xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9",
     "invoice\\xe2\\x80\\xaefdp.exe \\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9",
     "invoice\\xe2\\x80\\xaefdp.exe \\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
    {"invisible and line-breaking characters", "ann" + kInvisible + "lee",
     "ann" + escapes(kInvisible) + "lee", "ann" + escapes(kInvisible) + "lee"},
    {"well-formed text", kStanding, kStanding, kStanding},
    // A backslash of the name is doubled, so that it cannot pass for an escape.
    {"an escape written out", "a\\x41b", "a\\\\x41b", "a\\\\x41b"},
    {"markup", "it's <b>&\"", "it's <b>&\"", "\"it's <b>&\"\"\""},
    {"a formula", "=HYPERLINK(\"http://x\",\"y\")", "=HYPERLINK(\"http://x\",\"y\")",
     "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
    {"a plus", "+1+1", "+1+1", "'+1+1"},
    {"a minus and a comma", "-2,3", "-2,3", "\"'-2,3\""},
    {"an at sign", "@SUM(A1:A9)", "@SUM(A1:A9)", "'@SUM(A1:A9)"},
    // Escaped, a tab or a carriage return no longer starts the cell.
    {"a tab first", "\t=1", "\\x09=1", "\\x09=1"},
    {"a carriage return first", "\r=1", "\\x0d=1", "\\x0d=1"},
};

const std::string kFolder = "students\x1b]0;title\x07";

// A line on weaker bounds, as a part read back by merge may carry it; and as every report shows
// it, and the JUnit file.
const std::string kWeaker = "No box: it's <b>&\" \x1b]0;title\x07";
const std::string kWeakerShown = "No box: it's <b>&\" \\x1b]0;title\\x07";
const std::string kWeakerInXml = "No box: it&#39;s &lt;b&gt;&amp;&quot; \\x1b]0;title\\x07";

// A class with one submission per name: in each, gcd-lcm fails a case of the same name, and
// sum-two does not compile, with the name in what the compiler said. A failing case's detail
// line also holds the name.
CheckResult hostile_class()
{
    CheckResult result;
    result.is_class = true;
    result.folder = kFolder;
    result.weaker = {kWeaker};
    result.programs = {"gcd-lcm", "sum-two"};
    for (const Hostile& h : kNames)
    {
        CaseResult passed;
        passed.name = "passes";
        passed.input = "2 3\n";
        passed.passed = true;
        CaseResult failed;
        failed.name = h.name;
        failed.input = "1\n";
        failed.reason = Reason::output;
        failed.summary = "output differs";
        failed.detail = {"input:    1\\n", "expected: 1", "actual:   " + h.name};
        failed.difference = sha256("output\x02" + h.name);
        failed.compared = true;
        failed.expected = "1";
        failed.actual = h.name;
        ProgramResult differs;
        differs.program = "gcd-lcm";
        differs.verdict = Verdict::differs;
        differs.found = "gcd-lcm";
        differs.cases = {passed, failed};
        ProgramResult broken;
        broken.program = "sum-two";
        broken.verdict = Verdict::compile_error;
        broken.found = "sum-two.cpp";
        broken.why = h.name;
        broken.compiler = {h.name};
        result.submissions.push_back({h.name, {differs, broken}, {{h.name, "hidden"}}, false});
    }
    return result;
}

TEST(Report, ANameIsWrittenWithEveryUnfitByteEscaped)
{
    for (const Hostile& h : kNames)
        EXPECT_TRUE(same_bytes(h.shown, readable(h.name))) << h.what;
}

TEST(Report, TheTextReportIsUtf8WithNoControlAndEveryNameEscaped)
{
    const std::string report = text_report(hostile_class());
    EXPECT_TRUE(fit_text(report));
    const std::string start = kWeakerShown +
                              "\n\nChecking students\\x1b]0;title\\x07, a class of " +
                              std::to_string(std::size(kNames)) + " submissions\n";
    EXPECT_TRUE(same_bytes(start, report.substr(0, start.size())));
    for (const Hostile& h : kNames)
        for (const std::string& line :
             {"== " + h.shown + " ==\n", "  " + h.shown + ": output differs\n",
              "sum-two: compile-error: " + h.shown + "\n"})
            EXPECT_NE(report.find(line), std::string::npos) << h.what << ": not in the report:\n"
                                                            << visible(line);
}

TEST(Report, TheJUnitFileIsValidXml)
{
    const std::string junit = junit_results(hostile_class());
    EXPECT_TRUE(fit_text(junit));
    const std::string markup =
        "<testsuite name=\"it&#39;s &lt;b&gt;&amp;&quot;/gcd-lcm\" "
        "tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"0\" time=\"0.000\">\n"
        "    <properties>\n      <property name=\"weaker-bounds\" value=\"" +
        kWeakerInXml +
        "\"/>\n    </properties>\n"
        "    <testcase classname=\"it&#39;s &lt;b&gt;&amp;&quot;.gcd-lcm\" "
        "name=\"passes\" time=\"0.000\"/>\n"
        "    <testcase classname=\"it&#39;s &lt;b&gt;&amp;&quot;.gcd-lcm\" "
        "name=\"it&#39;s &lt;b&gt;&amp;&quot;\" time=\"0.000\">\n";
    EXPECT_NE(junit.find(markup), std::string::npos) << "not in the JUnit file:\n" << markup;
    // Each suite ends with the lines as its output, one of them for each of its two programs.
    const std::string output =
        "    <system-out>" + kWeakerInXml + "\n</system-out>\n  </testsuite>\n";
    std::size_t suites = 0;
    for (std::size_t at = 0; (at = junit.find(output, at)) != std::string::npos; at++)
        suites++;
    EXPECT_EQ(suites, 2 * std::size(kNames)) << junit.substr(0, 2000);

    std::string path = (std::filesystem::temp_directory_path() / "report-test-XXXXXX").string();
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path, std::ios::binary) << junit;
    RunOptions options;
    options.args = {"--noout", path};
    const RunResult lint = run_program("/usr/bin/xmllint", "", options);
    std::filesystem::remove(path);
    EXPECT_TRUE(ended_cleanly(lint));
}

TEST(Report, CsvCellsAreQuotedAndNoneStartsAFormula)
{
    std::string expected = "submission,name,id,matching,selected,gcd-lcm,gcd-lcm:passed,"
                           "gcd-lcm:counted,sum-two,sum-two:passed,sum-two:counted,commit,"
                           "committed,marked_late\r\n";
    for (const Hostile& h : kNames)
        expected += h.cell + "," + h.cell + ",,0,2,differs,1,2,compile-error,0,0,,,no\r\n";
    EXPECT_TRUE(same_bytes(expected, csv_results(hostile_class())));
}

TEST(Report, JsonNamesAreTheReadableOnes)
{
    const nlohmann::json json = nlohmann::json::parse(json_results(hostile_class()));
    ASSERT_EQ(json["submissions"].size(), std::size(kNames));
    for (std::size_t i = 0; i < std::size(kNames); i++)
    {
        const nlohmann::json& s = json["submissions"][i];
        EXPECT_EQ(s["name"], kNames[i].shown) << kNames[i].what;
        EXPECT_EQ(s["programs"][0]["cases"][1]["name"], kNames[i].shown) << kNames[i].what;
        EXPECT_EQ(s["programs"][1]["why"], kNames[i].shown) << kNames[i].what;
    }
}

// A submission whose words say other than its codes and fields, as words of an older check
// would: every report reads the codes and the fields.
CheckResult words_apart()
{
    CaseResult typed;
    typed.name = "terminal: dialogue";
    typed.input = "5\n";
    typed.typed = true;
    typed.reason = Reason::output;
    typed.summary = "output differs";
    typed.detail = {"given: 5", "wanted: 1\\n2", "got: 1\\n3", "the rest"};
    typed.difference = sha256("typed");
    typed.compared = true;
    typed.expected = "1\n2";
    typed.actual = "1\n3";
    typed.expected_size = 3;
    typed.actual_size = 3;
    typed.differs_at = 2;
    typed.differs_line = 2;
    typed.differs_column = 1;
    ProgramResult differs;
    differs.program = "countdown";
    differs.verdict = Verdict::differs;
    differs.found = "countdown.cpp";
    differs.cases = {typed};
    ProgramResult no_x;
    no_x.program = "sum-two";
    no_x.verdict = Verdict::not_executable;
    no_x.found = "Sum Two";
    no_x.why = "said otherwise";
    no_x.code = Unrun::no_permission;
    CheckResult result;
    result.folder = "ann";
    result.programs = {"countdown", "sum-two"};
    result.submissions = {{"ann",
                           {differs, no_x},
                           {{"a.cpp", "words of another time", Unlisted::not_selected, "a"},
                            {"b.txt", "kept as they are", Unlisted::no_program}},
                           false}};
    return result;
}

TEST(Report, EveryReportReadsTheCodesAndTheFieldsNotTheWords)
{
    const CheckResult result = words_apart();
    const std::string report = text_report(result);
    EXPECT_NE(report.find("not graded:\n  b.txt: kept as they are\n  and 1 file of programs that "
                          "are not graded this time\n"),
              std::string::npos)
        << report;
    const std::string junit = junit_results(result);
    for (const char* message :
         {"<failure type=\"output\" message=\"output: differs at line 2, column 1\">",
          "<failure type=\"not-executable\" message=\"not-executable: Sum Two has no run "
          "permission (chmod +x Sum Two)\">"})
        EXPECT_NE(junit.find(message), std::string::npos) << message << "\n" << junit;
    const std::string page = html_page(result, "ann");
    for (const char* fragment :
         {"<div class=\"input\"><span>typed:</span>", "<ul class=\"detail\"><li>the rest</li></ul>",
          "<li>and 1 file of programs that are not graded this time</li>"})
        EXPECT_NE(page.find(fragment), std::string::npos) << fragment;
    EXPECT_EQ(page.find("words of another time"), std::string::npos);
    // The JSON carries the codes beside the words.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(json_results(result));
    const nlohmann::ordered_json& ann = json["submissions"][0];
    EXPECT_EQ(ann["not_graded"].dump(),
              R"([{"path":"a.cpp","why":"words of another time","code":"not_selected"},)"
              R"({"path":"b.txt","why":"kept as they are","code":"no_program"}])");
    EXPECT_EQ(ann["programs"][1]["code"], "no_permission");
    EXPECT_EQ(ann["programs"][0]["cases"][0]["typed"], true);
    EXPECT_EQ(ann["programs"][0]["cases"][0]["differs_line"], 2);
}

// Each submission's feedback files are named as the submission is, byte for byte, wherever a
// file can be; otherwise, and only then, the name changes, the same way each time: each is a
// file of its own in the folder, however alike the names are, even on a file system that does
// not tell case apart, and within what a file name may be.
TEST(Report, EverySubmissionsFeedbackIsNamedAsItIsWhereverAFileCanBe)
{
    const std::string longest(250, 'a'); // with ".html", the longest a file name may be
    const std::string umlaut = "\xc3\xbc";
    const struct
    {
        std::vector<std::string> names;
        std::vector<std::string> files;
    } kNamings[] = {
        {{"Peter M\xc3\xbcller_1234_assignsubmission_file_", "ann lee", " ", ".hidden", "a\\b",
          "it's <b>&\"", "tab\tand\nline"},
         {"Peter M\xc3\xbcller_1234_assignsubmission_file_", "ann lee", " ", ".hidden", "a\\b",
          "it's <b>&\"", "tab\tand\nline"}},
        {{longest, longest + "b", std::string(199, 'a') + umlaut + std::string(60, 'x')},
         {longest, std::string(200, 'a'), std::string(199, 'a')}},
        {{"", ".", "..", "_..", "_"}, {"_-2", "_.", "_..-2", "_..", "_"}},
        // A name read back by merge may hold a '/' or a NUL: it never leads out of the folder.
        {{"../x", "/etc/passwd", std::string("a\0b", 3)}, {".._x", "_etc_passwd", "a_b"}},
        {{"Ann", "ann", "ANN", "ann-2"}, {"Ann", "ann-3", "ANN-4", "ann-2"}},
    };
    for (const auto& n : kNamings)
        EXPECT_EQ(feedback_files(n.names), n.files);
}

// The summary's grid lines up where a terminal shows it: names in Latin with diacritics (one
// precomposed, one with a combining mark), Greek, Cyrillic, CJK and with an emoji are each
// padded by the columns they fill, so every column starts at the same place in every row.
TEST(Report, TheSummaryGridLinesUpNamesInEveryScript)
{
    CheckResult result;
    result.is_class = true;
    result.folder = "class";
    result.programs = {"sum-two", "gcd-lcm"};
    for (const char* name :
         {"Peter M\xc3\xbcller", "Jose\xcc\x81", "\xce\x95\xce\xbb\xce\xad\xce\xbd\xce\xb7",
          "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e",
          "\xf0\x9f\x99\x82 bo"})
    {
        ProgramResult passes;
        passes.program = "sum-two";
        passes.verdict = Verdict::match;
        passes.found = "sum-two.cpp";
        ProgramResult missing;
        missing.program = "gcd-lcm";
        missing.verdict = Verdict::missing;
        result.submissions.push_back({name, {passes, missing}, {}, false});
    }
    const std::string report = text_report(result);
    const std::string grid = report.substr(report.find("\nsubmission ") + 1);
    EXPECT_TRUE(
        same_bytes("submission    sum-two  gcd-lcm  total\n"
                   "Peter M\xc3\xbcller  ok       -        1/2\n"
                   "Jose\xcc\x81          ok       -        1/2\n"
                   "\xce\x95\xce\xbb\xce\xad\xce\xbd\xce\xb7         ok       -        1/2\n"
                   "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd          ok       -        1/2\n"
                   "\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e        ok       -        1/2\n"
                   "\xf0\x9f\x99\x82 bo         ok       -        1/2\n"
                   "passing       6/6      0/6\n",
                   grid.substr(0, grid.find("cells:"))))
        << grid;
}

} // namespace
