// Assignment files read and checked, the points they give, and the schema that documents them,
// which must take exactly the files that the reader takes.
#include "assignment.hpp"
#include "assignment_setup.hpp"
#include "checking.hpp"
#include "output_check.hpp"
#include "run_program.hpp"
#include "scores.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{

// What the schema says of each file: 0 where it takes it, 1 where it does not.
std::vector<int> schema_verdicts(const std::vector<std::string>& paths)
{
    // Python puts "-c" itself in sys.argv[0], so the schema's path, which follows the script text,
    // is argv[1] and the files start at argv[2].
    RunOptions options;
    options.args = {"-c",
                    "import json, sys, jsonschema\n"
                    "schema = json.load(open(sys.argv[1]))\n"
                    "for path in sys.argv[2:]:\n"
                    "    try:\n"
                    "        jsonschema.validate(json.load(open(path)), schema,\n"
                    "                            cls=jsonschema.Draft202012Validator)\n"
                    "        print(0)\n"
                    "    except jsonschema.ValidationError:\n"
                    "        print(1)\n",
                    EXAMPLES_DIR "/assignment.schema.json"};
    // The paths go after the schema and keep their order, so verdict i belongs to paths[i].
    options.args.insert(options.args.end(), paths.begin(), paths.end());
    // The script catches ValidationError alone. Any other Python error, such as a file that is not
    // JSON or a module not found, stops it early and leaves fewer verdicts than paths. Callers
    // therefore have to compare the number of verdicts, or the whole vector, before trusting a
    // position in it.
    const RunResult run = run_program("/usr/bin/python3", "", options);
    std::vector<int> verdicts;
    // Keeps the digits and skips the newlines that print adds: "0\n1\n" becomes {0, 1}.
    for (const char ch : run.out)
        if (ch == '0' || ch == '1')
            verdicts.push_back(ch - '0');
    return verdicts;
}

// One assignment file that must be refused, with the message the reader has to give for it.
struct Mistake
{
    // Only labels a failure of the test; it is not compared with anything.
    std::string what;
    // The whole JSON text, written to disk as it stands.
    std::string file;
    std::string said;        // after "<path>: "
    // False means that the schema's verdict on the file is not checked at all. It is so for 30
    // February, which has the form of a date, and for a key written twice, since Python's
    // json.load keeps just the last value and the schema is never shown the first.
    bool schema_sees = true; // a rule the schema can state
};

// Each file breaks one rule and is otherwise in order, so that the message can only come from that
// rule; keep to this when adding a row. The messages name the place as a path through the JSON,
// with list positions in brackets, as hidden[0], and a key with a space in quotes, as
// case_points."worked example". A share of 50 is refused because shares run from 0 to 1, so half
// is written 0.5.
const Mistake kMistakes[] = {
    {"no version", R"({"programs": {"sum-two": 1}})",
     "version: must be 1, the version of assignment files this checker reads"},
    {"another version", R"({"version": 2, "programs": {"sum-two": 1}})",
     "version: must be 1, the version of assignment files this checker reads"},
    {"an unknown key at the top", R"({"version": 1, "programs": {"sum-two": 1}, "titel": "x"})",
     "titel: unknown key; an assignment file has $schema, version, title, programs, "
     "earn, cases, hidden_cases, standard_error, open, pass, late and ignore"},
    {"no program", R"({"version": 1, "programs": {}})",
     "programs: must be an object that names at least one program"},
    {"points of 0", R"({"version": 1, "programs": {"sum-two": 0}})",
     "programs.sum-two: must be a number above 0 and at most 1000000"},
    {"points as text", R"({"version": 1, "programs": {"sum-two": "2"}})",
     "programs.sum-two: must be the program's points, or an object with points, earn, "
     "case_points and hidden"},
    {"an unknown key of a program", R"({"version": 1, "programs": {"sum-two": {"point": 2}}})",
     "programs.sum-two.point: unknown key; programs.sum-two has points, earn, case_points and "
     "hidden"},
    {"a way of earning not known",
     R"({"version": 1, "programs": {"sum-two": {"points": 2, "earn": "all"}}})",
     "programs.sum-two.earn: must be \"proportional\" or \"all-or-nothing\""},
    {"negative case points",
     R"({"version": 1, "programs": {"sum-two": {"case_points": {"worked example": -1}}}})",
     "programs.sum-two.case_points.\"worked example\": must be a number at least 0 and at most "
     "1000000"},
    {"a hidden case that is not a name",
     R"({"version": 1, "programs": {"sum-two": {"hidden": [3]}}})",
     "programs.sum-two.hidden[0]: must be a string, not empty"},
    {"stderr neither fails nor is shown",
     R"({"version": 1, "programs": {"sum-two": 1}, "standard_error": "ignored"})",
     "standard_error: must be \"fails\" or \"shown\""},
    {"both kinds of pass mark",
     R"({"version": 1, "programs": {"sum-two": 1}, "pass": {"points": 1, "share": 0.5}})",
     "pass: must hold one of points and share"},
    {"a share above the whole",
     R"({"version": 1, "programs": {"sum-two": 1}, "pass": {"share": 50}})",
     "pass.share: must be a number at least 0 and at most 1"},
    {"a deadline with no offset from UTC",
     R"({"version": 1, "programs": {"sum-two": 1},
         "late": {"deadline": "2027-01-15T23:59:00", "dates": "d.json"}})",
     "late.deadline: must be a date and time that exist, with their offset from UTC, as "
     "2027-01-15T23:59:00+01:00 or 2027-01-15T22:59Z"},
    {"a deadline on a day no month has",
     R"({"version": 1, "programs": {"sum-two": 1},
         "late": {"deadline": "2027-02-30T12:00Z", "dates": "d.json"}})",
     "late.deadline: must be a date and time that exist, with their offset from UTC, as "
     "2027-01-15T23:59:00+01:00 or 2027-01-15T22:59Z",
     false},
    {"a late rule without its dates",
     R"({"version": 1, "programs": {"sum-two": 1}, "late": {"deadline": "2027-01-15T22:59Z"}})",
     "late.dates: missing; a late rule needs the file that says when each submission was "
     "handed in"},
    {"a pattern of files ignored that is no string",
     R"({"version": 1, "programs": {"sum-two": 1}, "ignore": ["README.md", ""]})",
     "ignore[1]: must be a string, not empty"},
    {"a pattern of files ignored from the root",
     R"({"version": 1, "programs": {"sum-two": 1}, "ignore": ["/README.md"]})",
     "ignore[0]: /README.md starts with /, and the paths it is matched against are within a "
     "submission (docs/*.pdf, README.md)"},
    {"a key written twice", R"({"version": 1, "programs": {"sum-two": 1, "sum-two": 2}})",
     "programs.sum-two: written twice in one object", false},
};

// Puts the files of a test into a scratch directory that it owns. Keep the object alive for as
// long as the paths it returned are in use.
class Files
{
  public:
    // Returns the full path of the file written. A name used twice overwrites the first file, so
    // names must differ within one object.
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = scratch_.path() + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller can open the path. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

  private:
    Scratch scratch_;
};

} // namespace

// Runs in two stages: the reader is tried on one file after another while their paths are
// gathered, then the schema judges all the paths in a single run of Python. The index i ties a row
// of kMistakes to its file and to its verdict.
TEST(Assignment, EachMistakeIsOneLineNamingTheFileAndTheKeyAndTheSchemaRefusesItToo)
{
    Files files;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < std::size(kMistakes); i++)
    {
        const Mistake& m = kMistakes[i];
        // The index keeps the file names apart, so no mistake overwrites another before the schema
        // has seen it.
        const std::string path = files.write("mistake-" + std::to_string(i) + ".json", m.file);
        paths.push_back(path);
        try
        {
            // Has to throw. ADD_FAILURE after it records the failure without leaving the loop, so
            // the remaining mistakes are still tried and paths still gets an entry for each row.
            read_assignment(path);
            ADD_FAILURE() << m.what << ": read without a word";
        }
        catch (const std::runtime_error& e)
        {
            // The whole message is compared, path first, so an added line or a trailing newline
            // fails as well.
            EXPECT_TRUE(same_bytes(path + ": " + m.said, e.what())) << m.what;
        }
    }
    const std::vector<int> verdicts = schema_verdicts(paths);
    // An assertion that ends the test, because the loop below indexes verdicts by the rows of
    // kMistakes.
    ASSERT_EQ(verdicts.size(), std::size(kMistakes));
    for (std::size_t i = 0; i < std::size(kMistakes); i++)
    {
        if (kMistakes[i].schema_sees)
        {
            EXPECT_EQ(verdicts[i], 1) << kMistakes[i].what << ": the schema takes it";
        }
    }
}

// The shortest file checks what is assumed when keys are left out, the example file checks that
// written values arrive. Both go through the schema first, so the two readings are compared on the
// same files.
TEST(Assignment, TheExampleAndTheShortestFormReadAsTheSchemaTakesThem)
{
    Files files;
    // Shows both short ways to name a program: a bare number for its points, and an empty object
    // that sets nothing. They are written out of name order on purpose of the order check below.
    const std::string shortest = files.write(
        "shortest.json", R"({"version": 1, "programs": {"sum-two": 1, "gcd-lcm": {}}})");
    const std::string example = EXAMPLES_DIR "/assignment.json";
    EXPECT_EQ(schema_verdicts({shortest, example}), (std::vector<int>{0, 0}));

    const Assignment a = read_assignment(shortest);
    // Stops the test here if the count is wrong, since the next lines index the programs.
    ASSERT_EQ(a.programs.size(), 2u);
    EXPECT_EQ(a.programs[0].name, "gcd-lcm"); // in the order of their names
    EXPECT_FALSE(a.programs[0].points);       // its cases' points together
    EXPECT_EQ(a.programs[1].points, 1);
    // From here on come the values taken when their keys are absent: error output fails a case,
    // and there is no late rule.
    EXPECT_TRUE(a.error_output_fails);
    EXPECT_FALSE(a.open_run);
    EXPECT_FALSE(a.late);

    const Assignment e = read_assignment(example);
    EXPECT_EQ(e.title, "Week 3: loops and divisors");
    EXPECT_EQ(e.hidden_cases, std::vector<std::string>{"hidden-cases"});
    EXPECT_EQ(e.open_run, false);
    EXPECT_EQ(e.pass_share, 0.5);
    EXPECT_TRUE(e.late);
    EXPECT_EQ(e.deadline_at, 1800053940); // 2027-01-15 22:59:00 UTC
    EXPECT_EQ(e.per_day, 0.1);
    EXPECT_EQ(e.cap, 0.7);
    // Looks the program up by name, so adding programs to the example does not break the test.
    const auto divisors =
        std::find_if(e.programs.begin(), e.programs.end(),
                     [](const AssignedProgram& p) { return p.name == "divisors"; });
    // Must come before the iterator is used, as end() cannot be dereferenced.
    ASSERT_NE(divisors, e.programs.end());
    EXPECT_TRUE(divisors->all_or_nothing);
}

// Times become seconds since 1970 in UTC, and a text that is refused gives nullopt.
TEST(Assignment, TimesAreReadWithTheirOffsetFromUtc)
{
    // The offset is subtracted from the written time: 23:59:59-00:30 on 29 February 2024 is
    // 00:29:59 UTC on 1 March. A space may stand in for the T. Refused are a 29 February in a
    // common year, hour 24, a missing offset, an offset or month of one digit, and an empty text.
    const struct
    {
        std::string written;
        std::optional<std::int64_t> at;
    } times[] = {
        {"1970-01-01T00:00Z", 0},
        {"1970-01-01T01:00:00+01:00", 0},
        {"2024-02-29T23:59:59-00:30", 1709252999},
        {"2027-01-15 23:59+01:00", 1800053940},
        {"2023-02-29T12:00Z", std::nullopt},
        {"2027-01-15T24:00Z", std::nullopt},
        {"2027-01-15T23:59", std::nullopt},
        {"2027-01-15T23:59+1:00", std::nullopt},
        {"2027-1-15T23:59Z", std::nullopt},
        {"", std::nullopt},
    };
    // Compares optionals, so the valid time 0 is not confused with a refusal.
    for (const auto& t : times)
        EXPECT_EQ(time_of(t.written), t.at) << t.written;
}

namespace
{

// By default a case is worth one point and counts; all cases share one name.
CaseResult a_case(bool passed, double points = 1, bool counted = true)
{
    CaseResult c;
    c.name = "c";
    c.passed = passed;
    c.points = points;
    c.counted = counted;
    return c;
}

// The last argument fills counting_points, which is not worked out from the cases. It is given
// below for a missing program, which has no cases to add up.
ProgramResult a_program(const std::string& name, Verdict verdict, std::vector<CaseResult> cases,
                        double out_of = 0)
{
    ProgramResult p;
    p.program = name;
    p.verdict = verdict;
    p.cases = std::move(cases);
    p.counting_points = out_of;
    return p;
}

} // namespace

// Follows one submission through changes of its results and of the rules. Both s and grading are
// altered in place, so each block starts from what the one before it left, and moving a block
// changes the expected numbers.
TEST(Scores, ProgramsEarnTheirPointsAndTheLateRuleAndPassMarkApply)
{
    Grading grading;
    grading.programs = {{.program = "a", .points = 4, .all_or_nothing = false},
                        {.program = "b", .points = 3, .all_or_nothing = true},
                        {.program = "c", .points = 3, .all_or_nothing = false}};
    // A mark in points, to be set against a maximum of 4 + 3 + 3 = 10.
    grading.pass = 5;
    grading.pass_is_share = false;
    SubmissionResult s;
    // a: the cases' own points weigh them (3 of 4 points pass), an open case not counted aside.
    s.programs.push_back(a_program("a", Verdict::differs,
                                   {a_case(true, 3), a_case(false, 1), a_case(false, 5, false)}));
    // b: all or nothing, one case short.
    s.programs.push_back(a_program("b", Verdict::differs, {a_case(true), a_case(false)}));
    // c: missing, out of what its cases would have been.
    s.programs.push_back(a_program("c", Verdict::missing, {}, 6));

    // Program a earns 4 * 3 / 4 = 3, b loses all its points for one failed case, and c has nothing
    // to earn from. The total of 3 is below the mark of 5.
    SubmissionScore score = submission_score(s, grading);
    ASSERT_EQ(score.programs.size(), 3u);
    EXPECT_EQ(score.programs[0].points, 3);
    EXPECT_EQ(score.programs[1].points, 0);
    EXPECT_EQ(score.programs[2].points, 0);
    // A missing program still adds its 3 points to the maximum, which keeps the total at 10.
    EXPECT_EQ(score.programs[2].most, 3);
    EXPECT_EQ(score.most, 10);
    EXPECT_EQ(score.points, 3);
    EXPECT_FALSE(score.passed);

    // With both cases passing, b earns its full 3, and 3 + 3 = 6 reaches the mark.
    s.programs[1] = a_program("b", Verdict::match, {a_case(true), a_case(true)});
    score = submission_score(s, grading);
    EXPECT_EQ(score.points, 6);
    EXPECT_TRUE(score.passed);

    // Two days and a minute late: three days of 0.1 of the maximum each, at most 0.5 of it.
    grading.late = true;
    grading.late_rule = {.deadline = "2027-01-15T22:59Z",
                         .deadline_at = 1800053940,
                         .per_day = 0.1,
                         .cap = 0.5,
                         .dates = "d.json"};
    s.handed_in = "2027-01-17T23:00Z";
    // A day that has begun counts as a whole one, so the extra 60 seconds turn two days into
    // three.
    s.handed_in_at = 1800053940 + 2 * 86400 + 60;
    score = submission_score(s, grading);
    EXPECT_EQ(score.late_days, 3);
    // The points earned stay at 6 beside the reduced ones: 3 days * 0.1 * 10 takes off 3 and
    // leaves 3, which no longer passes.
    EXPECT_EQ(score.earned, 6);
    EXPECT_EQ(score.points, 3);
    EXPECT_EQ(score.penalty, 3);
    EXPECT_FALSE(score.passed);
    // On the minute of the deadline is on time.
    s.handed_in_at = 1800053940;
    // The text in handed_in still gives the late date, so this also shows that lateness is counted
    // from handed_in_at.
    EXPECT_EQ(submission_score(s, grading).late_days, 0);
    EXPECT_EQ(submission_score(s, grading).points, 6);
    // The cap alone: a day late keeps 0.9 of 10 less one, but no more than 5.
    grading.late_rule.per_day = 0;
    s.handed_in_at = 1800053940 + 1;
    // One second late is enough for the cap, which limits the points kept to 0.5 * 10 = 5,
    // although nothing is taken off per day. The deduction comes before the cap: the other order
    // would have given 5 - 3 = 2 in the three-day case above, not 3.
    EXPECT_EQ(submission_score(s, grading).points, 5);

    // A share of the maximum as the pass mark, and points shown to hundredths.
    grading.pass_is_share = true;
    grading.pass = 0.5;
    // The share is turned into points against the maximum passed in: 0.5 * 10 = 5.
    EXPECT_EQ(pass_mark(grading, 10), 5);
    // Rounds to two decimals and drops zeros at the end, so 10 has no decimal point.
    EXPECT_EQ(points_text(2.0 / 3), "0.67");
    EXPECT_EQ(points_text(7.5), "7.5");
    EXPECT_EQ(points_text(10), "10");
}

TEST(Assignment, DatesOfHandInsAreReadStrictlyAndPutOnTheSubmissions)
{
    Files files;
    const std::string bad = files.write("bad.json", R"({"ann": "yesterday"})");
    try
    {
        read_dates(bad);
        ADD_FAILURE() << "a date that is none read without a word";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_TRUE(
            same_bytes(bad + ": \"ann\": must be a date and time that exist, with their "
                             "offset from UTC, as 2027-01-15T23:59:00+01:00 or 2027-01-15T22:59Z",
                       e.what()));
    }
    const Dates dates = read_dates(
        files.write("dates.json", R"({"ann": "2027-01-16T10:00Z", "zed": "2027-01-14T10:00Z"})"));
    CheckResult result;
    result.is_class = true;
    result.submissions.resize(2);
    result.submissions[0].name = "ann";
    result.submissions[1].name = "bob";
    LateRule rule;
    rule.dates = "dates.json";
    date_submissions(result, dates, rule);
    EXPECT_EQ(result.submissions[0].handed_in, "2027-01-16T10:00Z");
    EXPECT_EQ(result.submissions[0].handed_in_at, 1800093600);
    EXPECT_EQ(result.submissions[1].handed_in, "");
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{
                  "bob: no date in dates.json, so the late rule takes it as on time"}));
}
