// A class as a site hands it out in one folder of files, each named by its student, built from
// our own sources: on-time and late files, a student with only a late file, a stray file, two
// files of one name, names with letters beyond ASCII, a link and a name that could climb out.
// Graded under each choice of --late and checked through the JSON.
#include "checking.hpp"
#include "descriptor.hpp"
#include "flat_download.hpp"
#include "output_check.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

const std::string kSources = std::string(CASES_SOURCE_DIR) + "/..";
const std::string kGcdLcm = kSources + "/number-theory/gcd-lcm/main.cpp";
const std::string kSumTwo = kSources + "/formulas/sum-two/main.cpp";
// A sum-two that prints nothing: where it is graded, sum-two differs.
const std::string kSilent = "int main()\n{\n    return 3;\n}\n";

struct File
{
    std::string name;
    std::string bytes;
};

std::vector<File> class_files()
{
    const std::string gcd_lcm = file_bytes(kGcdLcm);
    const std::string sum_two = file_bytes(kSumTwo);
    return {
        {"smithjane_12345_67890_gcd-lcm.cpp", gcd_lcm},
        {"smithjane_12345_67891_sum-two.cpp", sum_two},
        {"smithjane_LATE_12345_67999_sum-two.cpp", kSilent},
        {"müllerjürgen_LATE_22222_1_gcd-lcm.cpp", gcd_lcm},
        {"doejohn_33333_2_sum-two.cpp", sum_two},
        {"doejohn_33333_3_notes.txt", "to do\n"},
        {"doejohn_33333_4_sum-two.cpp", kSilent},
        {"README.txt", "the class's files\n"},
        {"x_1_2_..", sum_two},
    };
}

// Each submission in one line: its name; the student, id, late mark and what was graded; each
// program's verdict and file; the files not graded, with their codes.
std::vector<std::string> submissions_in(const nlohmann::json& results)
{
    std::vector<std::string> lines;
    for (const auto& s : results["submissions"])
    {
        const nlohmann::json& p = s["provenance"];
        // What is not known (no id, not late) may be left out.
        std::string line = s["name"].get<std::string>() + " | " + p["student"].get<std::string>() +
                           " " + p.value("id", "") +
                           (p.value("marked_late", false) ? " late" : "") + ", " +
                           p.value("from", "") + " |";
        for (const auto& program : s["programs"])
            line += " " + program["verdict"].get<std::string>() +
                    (program["found"].is_string() ? " " + program["found"].get<std::string>() : "");
        line += " |";
        for (const auto& n : s["not_graded"])
            line += " " + n["path"].get<std::string>() + ": " + n["code"].get<std::string>();
        lines.push_back(line);
    }
    return lines;
}

struct LateChoice
{
    std::string late;
    std::vector<std::string> submissions;
};

const LateChoice kLateChoices[] = {
    {"ignore",
     {"doejohn | doejohn 33333, the on-time files | missing match doejohn_33333_2_sum-two.cpp | "
      "doejohn_33333_3_notes.txt: no_program doejohn_33333_4_sum-two.cpp: same_name",
      "müllerjürgen | müllerjürgen 22222,  | missing missing | "
      "müllerjürgen_LATE_22222_1_gcd-lcm.cpp: late",
      "smithjane | smithjane 12345, the on-time files | match smithjane_12345_67890_gcd-lcm.cpp "
      "match smithjane_12345_67891_sum-two.cpp | smithjane_LATE_12345_67999_sum-two.cpp: late"}},
    {"use",
     {"doejohn | doejohn 33333, the on-time files | missing match doejohn_33333_2_sum-two.cpp | "
      "doejohn_33333_3_notes.txt: no_program doejohn_33333_4_sum-two.cpp: same_name",
      "müllerjürgen | müllerjürgen 22222 late, the late files | "
      "match müllerjürgen_LATE_22222_1_gcd-lcm.cpp missing |",
      "smithjane | smithjane 12345 late, the late files, in place of the on-time ones | match "
      "smithjane_12345_67890_gcd-lcm.cpp differs smithjane_LATE_12345_67999_sum-two.cpp | "
      "smithjane_12345_67891_sum-two.cpp: replaced_by_late"}},
    {"separate",
     {"doejohn | doejohn 33333, the on-time files | missing match doejohn_33333_2_sum-two.cpp | "
      "doejohn_33333_3_notes.txt: no_program doejohn_33333_4_sum-two.cpp: same_name",
      "müllerjürgen (late) | müllerjürgen (late) 22222 late, the late files | match "
      "müllerjürgen_LATE_22222_1_gcd-lcm.cpp missing |",
      "smithjane | smithjane 12345, the on-time files | match smithjane_12345_67890_gcd-lcm.cpp "
      "match smithjane_12345_67891_sum-two.cpp |",
      "smithjane (late) | smithjane (late) 12345 late, the late files | missing differs "
      "smithjane_LATE_12345_67999_sum-two.cpp |"}},
};

class FlatDownload : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        scratch_ = new Scratch;
        for (const File& f : class_files())
            hand_in_file(folder() + "/" + f.name, f.bytes, false);
        // A link to a classmate's file, named as a student's file of its own.
        fs::create_symlink("smithjane_12345_67890_gcd-lcm.cpp",
                           folder() + "/copierjoe_44444_5_gcd-lcm.cpp");
    }

    static void TearDownTestSuite()
    {
        delete scratch_;
    }

    static std::string folder()
    {
        return scratch_->path() + "/class";
    }

    static nlohmann::json graded(std::vector<std::string> args)
    {
        const Scratch results;
        const std::string file = results.path() + "/results.json";
        args.insert(args.begin(), {"--programs", "gcd-lcm,sum-two", "--json", file});
        const RunResult run = checker(args);
        EXPECT_EQ(run.status.code, 1) << said(run);
        return nlohmann::json::parse(file_bytes(file), nullptr, false);
    }

    static Scratch* scratch_;
};

Scratch* FlatDownload::scratch_ = nullptr;

// Taken for what it is without being told, the files are grouped by student and the late ones
// graded as --late says; what is no student's file is skipped, the link and ".." unread.
TEST_F(FlatDownload, EachChoiceOfLateGradesTheFilesItSays)
{
    for (const LateChoice& choice : kLateChoices)
    {
        const nlohmann::json json = graded({"--late", choice.late, folder()});
        ASSERT_TRUE(json.is_object()) << choice.late;
        EXPECT_TRUE(json["class"].get<bool>());
        EXPECT_EQ(submissions_in(json), choice.submissions) << choice.late;
        std::vector<std::string> skipped;
        for (const auto& s : json["skipped"])
            skipped.push_back(s["path"].get<std::string>() + ": " + s["why"].get<std::string>());
        EXPECT_EQ(skipped,
                  (std::vector<std::string>{
                      "README.txt: a file at the class's top whose name fits no student's file",
                      "copierjoe_44444_5_gcd-lcm.cpp: not a plain file (a folder, a link), at the "
                      "top of a class of files",
                      "x_1_2_..: its student's or file's part (empty, \".\" or \"..\") names no "
                      "file of its own"}))
            << choice.late;
    }
}

// With --late separate, a student's late files are dated by the student's own entry in the file
// of dates, their on-time files being on time as the site marks them, and the CSV has one row for
// each student (a grade book imports rows by id): the late submission's results in the late columns
// of the student's row, where there is one; the JSON tells the two apart.
TEST_F(FlatDownload, LateFilesGradedApartAreDatedAndInTheStudentsRow)
{
    const Scratch rules;
    std::ofstream(rules.path() + "/week3.json")
        << R"({"version": 1, "programs": {"gcd-lcm": 1, "sum-two": 1},)"
           R"( "late": {"deadline": "2027-01-15T22:59Z", "per_day": 0.25, "dates": "dates.json"}})";
    std::ofstream(rules.path() + "/dates.json")
        << R"({"smithjane": "2027-01-16T10:00Z", "müllerjürgen": "2027-01-17T10:00Z",)"
           R"( "doejohn": "2027-01-15T10:00Z"})";
    const std::string csv = rules.path() + "/grades.csv";
    const std::string results = rules.path() + "/results.json";
    const RunResult run =
        checker({"--late", "separate", "--assignment", rules.path() + "/week3.json", "--csv", csv,
                 "--json", results, folder()});
    EXPECT_EQ(run.status.code, 1) << said(run);
    const nlohmann::json json = nlohmann::json::parse(file_bytes(results), nullptr, false);
    ASSERT_TRUE(json.is_object());
    std::vector<std::string> dated;
    for (const auto& s : json["submissions"])
        dated.push_back(s["name"].get<std::string>() + " " + s.value("handed_in", "") + " " +
                        std::to_string(s.value("late_days", -1)) + " " +
                        s["provenance"].value("late_of", ""));
    EXPECT_EQ(dated, (std::vector<std::string>{
                         "doejohn 2027-01-15T10:00Z 0 ",
                         "müllerjürgen (late) 2027-01-17T10:00Z 2 müllerjürgen", "smithjane  0 ",
                         "smithjane (late) 2027-01-16T10:00Z 1 smithjane"}));
    EXPECT_EQ(json["warnings"], nlohmann::json::array());
    // Two days late loses the one point of müllerjürgen's late gcd-lcm; smithjane's late files
    // earn none, and smithjane's on-time files keep theirs: the date is the late files'.
    EXPECT_TRUE(same_bytes(
        "submission,name,id,matching,selected,gcd-lcm,gcd-lcm:passed,gcd-lcm:counted,"
        "gcd-lcm:points,sum-two,sum-two:passed,sum-two:counted,sum-two:points,points,max_points,"
        "grade,passed,late_days,penalty,commit,committed,marked_late,late:submission,late:matching,"
        "late:selected,late:points,late:max_points,late:grade,late:passed,late:late_days,"
        "late:penalty\r\n"
        "doejohn,doejohn,33333,1,2,missing,0,13,0,match,5,5,1,1,2,0.5,no,0,0,,,no,,,,,,,,,\r\n"
        "müllerjürgen (late),müllerjürgen (late),22222,1,2,match,13,13,1,missing,0,5,0,0,2,0,no,2,"
        "1,,,yes,,,,,,,,,\r\n"
        "smithjane,smithjane,12345,2,2,match,13,13,1,match,5,5,1,2,2,1,yes,0,0,,,no,"
        "smithjane (late),0,2,0,2,0,no,1,0\r\n",
        file_bytes(csv)));
}

struct DatedCase
{
    const char* what;
    bool flat;        // a class of files the site marked, else a folder of each student's
    std::string late; // --late's choice, where it is given
    std::string dates;
    std::string report; // each submission's heading and points line
    std::vector<std::string> warnings;
};

// The deadline is 2027-01-15T22:59Z; a date of 2027-01-17T10:00Z is two days late, a quarter of
// the points off a day.
const DatedCase kDated[] = {
    {"the late hand-in's date, the late files graded apart",
     true,
     "separate",
     R"({"ortizben": "2027-01-17T10:00Z", "doejohn": "2027-01-15T10:00Z"})",
     "== doejohn (33333) ==\npoints: 1 of 2; not passed, the pass mark is 2\n"
     "== ortizben (100002) ==\npoints: 1 of 2; on time, as the course site marked its files (the "
     "student's date is their late files'); not passed, the pass mark is 2\n"
     "== ortizben (late) (100002) ==\npoints: 0 of 2; handed in 2 days late, 1 of 1 taken off; "
     "not passed, the pass mark is 2\n",
     {}},
    {"the late hand-in's date, the late files graded in place of the on-time ones",
     true,
     "use",
     R"({"ortizben": "2027-01-17T10:00Z", "doejohn": "2027-01-15T10:00Z"})",
     "== doejohn (33333) ==\npoints: 1 of 2; not passed, the pass mark is 2\n"
     "== ortizben (100002) ==\npoints: 1 of 2; handed in 2 days late, 1 of 2 taken off; not "
     "passed, the pass mark is 2\n",
     {}},
    {"the late hand-in's date, the late files not graded",
     true,
     "ignore",
     R"({"ortizben": "2027-01-17T10:00Z", "doejohn": "2027-01-15T10:00Z"})",
     "== doejohn (33333) ==\npoints: 1 of 2; not passed, the pass mark is 2\n"
     "== ortizben (100002) ==\npoints: 1 of 2; on time, as the course site marked its files (the "
     "student's date is their late files'); not passed, the pass mark is 2\n",
     {}},
    {"a date on time for the late files graded apart",
     true,
     "separate",
     R"({"ortizben": "2027-01-15T10:00Z", "doejohn": "2027-01-15T10:00Z"})",
     "== doejohn (33333) ==\npoints: 1 of 2; not passed, the pass mark is 2\n"
     "== ortizben (100002) ==\npoints: 1 of 2; on time, as the course site marked its files (the "
     "student's date is their late files'); not passed, the pass mark is 2\n"
     "== ortizben (late) (100002) ==\npoints: 1 of 2; not passed, the pass mark is 2\n",
     {"ortizben (late): DATES and the course site disagree: the file dates it "
      "2027-01-15T10:00Z, on or before the deadline (2027-01-15T22:59Z), the site marked its "
      "files late; the file's date is used: mend the file if the site is right"}},
    {"a date on time for the late files graded in place of the on-time ones",
     true,
     "use",
     R"({"ortizben": "2027-01-15T10:00Z", "doejohn": "2027-01-15T10:00Z"})",
     "== doejohn (33333) ==\npoints: 1 of 2; not passed, the pass mark is 2\n"
     "== ortizben (100002) ==\npoints: 2 of 2; passed, the pass mark is 2\n",
     {"ortizben: DATES and the course site disagree: the file dates it 2027-01-15T10:00Z, on or "
      "before the deadline (2027-01-15T22:59Z), the site marked its files late; the file's date "
      "is used: mend the file if the site is right"}},
    {"the late files' submission dated by its own name, and a late date for on-time files",
     true,
     "separate",
     R"x({"ortizben": "2027-01-15T10:00Z", "ortizben (late)": "2027-01-17T10:00Z",)x"
     R"( "doejohn": "2027-01-17T10:00Z"})",
     "== doejohn (33333) ==\npoints: 0 of 2; handed in 2 days late, 1 of 1 taken off; not "
     "passed, the pass mark is 2\n"
     "== ortizben (100002) ==\npoints: 1 of 2; not passed, the pass mark is 2\n"
     "== ortizben (late) (100002) ==\npoints: 0 of 2; handed in 2 days late, 1 of 1 taken off; "
     "not passed, the pass mark is 2\n",
     {"doejohn: DATES and the course site disagree: the file dates it 2027-01-17T10:00Z, after "
      "the deadline (2027-01-15T22:59Z), the site marked its files on time; the file's date is "
      "used: mend the file if the site is right"}},
    {"a folder of each student's, which no site marked",
     false,
     "",
     R"({"ortizben": "2027-01-17T10:00Z", "doejohn": "2027-01-15T10:00Z"})",
     "== doejohn ==\npoints: 1 of 2; not passed, the pass mark is 2\n"
     "== ortizben ==\npoints: 0 of 2; handed in 2 days late, 1 of 1 taken off; not passed, the "
     "pass mark is 2\n",
     {}},
};

// A student of a flat download has one date in the file of dates, their last hand-in's: it is
// their late files', and their on-time files are on time, as the site marks them. Where the
// file and the site's marks disagree, the file's date is used and a warning says so.
TEST(FlatDownloadDates, TheStudentsDateIsTheirLateFilesAndADisagreementIsAWarning)
{
    const std::string gcd_lcm = file_bytes(kGcdLcm);
    const std::string sum_two = file_bytes(kSumTwo);
    const Scratch scratch;
    const std::string flat = scratch.path() + "/flat";
    hand_in_file(flat + "/ortizben_100002_1_gcd-lcm.cpp", gcd_lcm, false);
    hand_in_file(flat + "/ortizben_100002_2_sum-two.cpp", kSilent, false);
    hand_in_file(flat + "/ortizben_LATE_100002_3_sum-two.cpp", sum_two, false);
    hand_in_file(flat + "/doejohn_33333_2_sum-two.cpp", sum_two, false);
    const std::string folders = scratch.path() + "/folders";
    hand_in_file(folders + "/ortizben/gcd-lcm.cpp", gcd_lcm, false);
    hand_in_file(folders + "/ortizben/sum-two.cpp", kSilent, false);
    hand_in_file(folders + "/doejohn/sum-two.cpp", sum_two, false);
    const std::string dates = scratch.path() + "/dates.json";
    std::ofstream(scratch.path() + "/week3.json")
        << R"({"version": 1, "programs": {"gcd-lcm": 1, "sum-two": 1},)"
           R"( "late": {"deadline": "2027-01-15T22:59Z", "per_day": 0.25, "dates": "dates.json"}})";
    const std::string results = scratch.path() + "/results.json";
    for (const DatedCase& c : kDated)
    {
        std::ofstream(dates) << c.dates;
        std::vector<std::string> args = {"--assignment", scratch.path() + "/week3.json", "--json",
                                         results, c.flat ? flat : folders};
        if (!c.late.empty())
            args.insert(args.begin(), {"--late", c.late});
        const RunResult run = checker(args);
        EXPECT_EQ(run.status.code, 1) << c.what << "\n" << said(run);
        std::string report;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("== ") || line.starts_with("points: "))
                report += line + "\n";
        EXPECT_TRUE(same_bytes(c.report, report)) << c.what;
        const nlohmann::json json = nlohmann::json::parse(file_bytes(results), nullptr, false);
        ASSERT_TRUE(json.is_object()) << c.what;
        std::vector<std::string> warnings;
        for (std::string w : c.warnings)
        {
            w.replace(w.find("DATES"), 5, dates);
            warnings.push_back(w);
            EXPECT_NE(run.out.find("warning: " + w + "\n"), std::string::npos)
                << c.what << ": not in the report:\n"
                << w << "\n"
                << run.out;
        }
        EXPECT_EQ(json["warnings"], nlohmann::json(warnings)) << c.what;
    }
}

// The report names the class's file graded and the late one that was not.
TEST_F(FlatDownload, TheReportNamesTheFileGraded)
{
    const RunResult run = checker({"--programs", "gcd-lcm,sum-two", folder()});
    for (const std::string& line : std::vector<std::string>{
             "Checking " + folder() + ", a class of 3 submissions\n",
             "== smithjane (12345) ==\ngraded from the on-time files\ngcd-lcm: match, 13 of 13 "
             "cases match; graded "
             "smithjane_12345_67890_gcd-lcm.cpp\nsum-two: match, 5 of 5 cases match; graded "
             "smithjane_12345_67891_sum-two.cpp\nnot graded:\n  "
             "smithjane_LATE_12345_67999_sum-two.cpp: handed in late, not graded "
             "(smithjane_12345_67891_sum-two.cpp, on time, was graded; --late use grades the late "
             "one)\n",
             "  müllerjürgen_LATE_22222_1_gcd-lcm.cpp: handed in late, not graded (--late use "
             "grades it)\n",
             "  doejohn_33333_4_sum-two.cpp: a second file of the same name "
             "(doejohn_33333_2_sum-two.cpp was taken)\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << "not in the report:\n"
                                                         << line << "\n"
                                                         << run.out;
}

struct NamesCase
{
    const char* what;
    LateFiles late;
    std::vector<std::string> files;
    std::vector<std::string> submissions; // their names, in order
};

const NamesCase kNames[] = {
    {"a site's name that is another student's name and id",
     LateFiles::ignore,
     {"smithjane 12345_99_1_sum-two.cpp", "smithjane_12345_1_sum-two.cpp",
      "smithjane_777_1_sum-two.cpp"},
     {"smithjane 12345", "smithjane 12345 (2)", "smithjane 777"}},
    {"a site's name that is another's late submission's",
     LateFiles::separate,
     {"lopezlea_LATE_1_1_sum-two.cpp", "lopezlea (late)_2_1_sum-two.cpp",
      "lopezlea (late) (2)_3_1_sum-two.cpp"},
     {"lopezlea (late)", "lopezlea (late) (2)", "lopezlea (late) (3)"}},
    {"two students of one name, each late, beside a third's",
     LateFiles::separate,
     {"doejohn_1_1_sum-two.cpp", "doejohn_LATE_1_2_sum-two.cpp", "doejohn_2_1_sum-two.cpp",
      "doejohn_LATE_2_2_sum-two.cpp", "doejohn 1 (late)_3_1_sum-two.cpp"},
     {"doejohn 1", "doejohn 1 (late)", "doejohn 1 (late) (2)", "doejohn 2", "doejohn 2 (late)"}},
};

// The submissions of a flat download have names of their own, which are their folders' too,
// whatever the students' names: a name made to tell two students apart, or a late submission's,
// never meets the name that a site gives another student. Each is laid out in a folder of its
// own.
TEST(FlatDownloadNames, NoTwoSubmissionsShareAName)
{
    for (const NamesCase& c : kNames)
    {
        const Scratch scratch;
        const std::string folder = scratch.path() + "/class";
        for (const std::string& name : c.files)
            hand_in_file(folder + "/" + name, "int main() {}\n", false);
        fs::create_directory(scratch.path() + "/laid");
        const Descriptor from(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const Descriptor into(
            open((scratch.path() + "/laid").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::vector<std::string> sorted = c.files;
        std::sort(sorted.begin(), sorted.end());
        FlatClass flat = read_flat_class(from.get(), sorted, kFlatPattern, c.late);
        std::vector<std::string> names;
        for (FlatSubmission& f : flat.submissions)
        {
            names.push_back(f.name);
            const Descriptor laid(lay_out(f, from.get(), into.get()));
            EXPECT_TRUE(laid.valid()) << c.what << ": " << f.name << ": " << std::strerror(errno);
        }
        EXPECT_EQ(names, c.submissions) << c.what;
    }
}

// Another site's names, read by the teacher's pattern, which also takes the folder for a class
// of files where nothing else would.
TEST(FlatDownloadPattern, TheTeachersPatternReadsAnotherSitesNames)
{
    const Scratch scratch;
    const std::string folder = scratch.path() + "/week3";
    hand_in_file(folder + "/week3-jane.smith-gcd-lcm.cpp", file_bytes(kGcdLcm), false);
    hand_in_file(folder + "/week3-jane.smith-sum-two.cpp", file_bytes(kSumTwo), false);
    hand_in_file(folder + "/week3-li.wei-sum-two.cpp", kSilent, false);
    const Scratch results;
    const std::string file = results.path() + "/results.json";
    const RunResult run = checker({"--programs", "gcd-lcm,sum-two", "--json", file, "--flat",
                                   "week3-(?<student>[a-z]+\\.[a-z]+)-(?<file>.+)", folder});
    EXPECT_EQ(run.status.code, 1) << said(run);
    const nlohmann::json json = nlohmann::json::parse(file_bytes(file), nullptr, false);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(submissions_in(json),
              (std::vector<std::string>{
                  "jane.smith | jane.smith , the on-time files | match "
                  "week3-jane.smith-gcd-lcm.cpp match week3-jane.smith-sum-two.cpp |",
                  "li.wei | li.wei , the on-time files | missing differs week3-li.wei-sum-two.cpp "
                  "|"}));
}

struct BadPattern
{
    std::string pattern;
    std::string said; // after "check-exercises: --flat: the pattern <pattern> "
};

const BadPattern kBadPatterns[] = {
    {"(?<student>[^_]+)_(.+)", "has no group (?<file>...)"},
    {"([^_]+)_(?<file>.+)", "has no group (?<student>...)"},
    {"(?<who>[^_]+)_(?<file>.+)", "names a group \"who\""},
    {"(?<student>[^_]+)_(?<student>[^_]+)_(?<file>.+)", "names the group student twice"},
    {"(?<student>[^_+)_(?<file>.+)", "is no regular expression: it has a [ that no ] closes"},
    {"(?<student>[^_]+)_(?<file>.+(?=\\.cpp))",
     "has a look-ahead ((?=...), which is not read: a name is matched in time linear in its "
     "length"},
    {"(?<student>[^_]+)_(?<file>(?<!x).+)",
     "has a look-behind ((?<!...), which is not read: a name is matched in time linear in its "
     "length"},
    {"(?<student>(.)[^_]*)_\\2_(?<file>.+)",
     "has a back-reference (\\2), which is not read: a name is matched in time linear in its "
     "length"},
    {"(?<student>[^_]+)_(?<file>.{1,2000})",
     "is no regular expression: it has a repetition of a bad count (at most 1000)"},
};

// A pattern whose groups repeat within a repetition takes no longer on a long name that fits
// it not: a matcher that backtracks takes twice as long for each letter more.
TEST(FlatDownloadPattern, ANestedRepetitionTakesNoLongerOnALongName)
{
    const Scratch scratch;
    const std::string name = "smithjane_abcdefghijklmnopqrstuvwxyzabcdefghijklm!";
    hand_in_file(scratch.path() + "/" + name, "x", false);
    hand_in_file(scratch.path() + "/smithjane_work-1.cpp", "x", false);
    const Descriptor folder(open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const auto start = std::chrono::steady_clock::now();
    const FlatClass flat =
        read_flat_class(folder.get(), {name, "smithjane_work-1.cpp"},
                        "(?<student>[^_]+)_(?<file>([\\w-]+\\.?)+)", LateFiles::ignore);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(flat.submissions.size(), 1U);
    EXPECT_EQ(flat.submissions.front().files, (std::vector<std::pair<std::string, std::string>>{
                                                  {"work-1.cpp", "smithjane_work-1.cpp"}}));
    ASSERT_EQ(flat.skipped.size(), 1U);
    EXPECT_EQ(flat.skipped.front().path, name);
}

// A pattern in RE2's own form of a named group, (?P<name>...), is read as the other.
TEST(FlatDownloadPattern, ANamedGroupMayBeWrittenEitherWay)
{
    const Scratch scratch;
    hand_in_file(scratch.path() + "/smithjane_12_sum-two.cpp", "x", false);
    const Descriptor folder(open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const FlatClass flat =
        read_flat_class(folder.get(), {"smithjane_12_sum-two.cpp"},
                        "(?P<student>[^_]+)_(?<id>\\d+)_(?P<file>.+)", LateFiles::ignore);
    ASSERT_EQ(flat.submissions.size(), 1U);
    EXPECT_EQ(flat.submissions.front().name, "smithjane");
    EXPECT_EQ(flat.submissions.front().provenance.id, "12");
    EXPECT_EQ(flat.submissions.front().files.front().first, "sum-two.cpp");
}

// A pattern that cannot read a student and a file is refused in one line, before anything is
// graded.
TEST(FlatDownloadPattern, APatternWithoutItsGroupsIsRefused)
{
    const Scratch scratch;
    for (const BadPattern& bad : kBadPatterns)
    {
        const RunResult run = checker({"--flat", bad.pattern, scratch.path()});
        EXPECT_EQ(run.status.code, 2) << bad.pattern;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "check-exercises: --flat: the pattern " + bad.pattern + " " + bad.said +
                               " (a pattern names (?<student>...) and (?<file>...), and may name "
                               "(?<id>...) and (?<late>...))\n")
            << bad.pattern;
    }
}

} // namespace
