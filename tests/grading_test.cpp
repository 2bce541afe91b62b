// A class graded by the example assignment, as a teacher grades it: the points, the pass marks,
// the late penalty and the hidden cases in every result file; the autograder's file in the shape
// it claims; and the mistakes of an assignment that stop a check before anything is graded.
#include "checking.hpp"
#include "judge.hpp"
#include "output_check.hpp"
#include "scores.hpp"
#include "wording.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{

// The class has two submissions, faults and layouts, and the tests rely on that order in the
// result files as well as on the count. Adding a submission here changes the expected CSV, the
// table and the message that calls it a class of 2.
const std::string kClass = std::string(FIXTURES_DIR) + "/class";
// Worth 8 points: countdown 2, divisors 3, square-cube 2 and sum-two 1. The expected figures of
// the tests below follow from these weights, so a change to the example assignment has to be
// carried into them.
const std::string kAssignment = std::string(EXAMPLES_DIR) + "/assignment.json";

// Contents are kept here rather than paths, because the Scratch object that owns the folder is
// destroyed before any test reads a result.
struct Graded
{
    // The run over the whole class; the outcome of the separate autograder run is not kept.
    RunResult run;
    std::string csv;
    nlohmann::json json;
    // Kept as text rather than parsed, so that the schema validator gets the very bytes the
    // checker wrote.
    std::string autograder;
};

// The class graded once, and its one submission `layouts` once with the autograder's file.
const Graded& graded()
{
    // A local static is initialised on the first call only, so tests in the same process share one
    // grading and whichever runs first pays for it. They get it as const, which keeps one test
    // from changing what another sees.
    static const Graded once = []
    {
        Scratch scratch;
        const std::string csv = scratch.path() + "/grades.csv";
        const std::string json = scratch.path() + "/results.json";
        Graded g;
        // One run writes both files, so the CSV, the JSON and the printed report describe the same
        // grading.
        g.run = checker({"--assignment", kAssignment, "--csv", csv, "--json", json, kClass});
        g.csv = file_bytes(csv);
        // With the last argument false, text that does not parse gives a discarded value instead
        // of an exception. A test has to look at is_discarded() before it indexes the value.
        g.json = nlohmann::json::parse(file_bytes(json), nullptr, false);
        const std::string autograder = scratch.path() + "/results-of-one.json";
        // The path names one submission, as an autograder file holds the points of one only. The
        // run's result is dropped: a failure here shows up in the test that reads the file.
        checker(
            {"--assignment", kAssignment, "--autograder-json", autograder, kClass + "/layouts"});
        g.autograder = file_bytes(autograder);
        return g;
    }();
    return once;
}

// After -c and the script, Python puts the further arguments into sys.argv from index 1, so the
// first of args is sys.argv[1]. The absolute path keeps PATH from choosing another interpreter;
// modules the script imports have to be installed for this one.
RunResult python(const std::string& script, const std::vector<std::string>& args)
{
    RunOptions options;
    options.args = {"-c", script};
    options.args.insert(options.args.end(), args.begin(), args.end());
    return run_program("/usr/bin/python3", "", options);
}

} // namespace

// The whole file is compared byte for byte, including the CRLF line ends and the empty fields. The
// grade of faults comes from its rounded points: 1.67 / 8 gives 0.2087, where 5/3 over 8 would
// give 0.2083. For layouts the programs earn 2 + 0 + 2 + 1 = 5, the late rule takes 2 * 0.1 * 8 =
// 1.6, and 3.4 / 8 is 0.425.
TEST(Grading, TheCsvHoldsEachProgramsPointsAndTheGradeAfterTheLateRule)
{
    const Graded& g = graded();
    // Exit status 1: neither reaches the pass mark of 4 of 8 points.
    ASSERT_TRUE(exited_with(g.run, 1)) << said(g.run);
    // faults: countdown earns 5 of its 6 cases' share of 2 points; the hidden case of square-cube
    // weighs 2 of its 7 points; divisors does not compile, and is counted out of its 7 cases.
    // layouts: 5 points, handed in 2 days late (0.1 of 8 a day) and so 3.4.
    EXPECT_TRUE(same_bytes(
        "submission,name,id,matching,selected,countdown,countdown:passed,countdown:counted,"
        "countdown:points,divisors,divisors:passed,divisors:counted,divisors:points,square-cube,"
        "square-cube:passed,square-cube:counted,square-cube:points,sum-two,sum-two:passed,"
        "sum-two:counted,sum-two:points,points,max_points,grade,passed,late_days,penalty,commit,"
        "committed,marked_late\r\n"
        "faults,faults,,0,4,differs,5,6,1.67,compile-error,0,7,0,differs,0,6,0,missing,0,5,0,1.67,"
        "8,0.2087,no,0,0,,,no\r\n"
        "layouts,layouts,,3,4,match,6,6,2,missing,0,7,0,match,6,6,2,match,5,5,1,3.4,8,0.425,no,2,"
        "1.6,,,no\r\n",
        g.csv));
}

// The late part of a points line says where the cap, not the days, decided the points.
TEST(Grading, ALateHandInSaysWhenTheCapDecidedItsPoints)
{
    struct Row
    {
        double earned;
        std::int64_t days;
        std::string late;
    };
    // The cap is 7 of 10 points. In the first row the day leaves 9, so the cap decides and 3 are
    // taken off. In the second the day leaves 5 and in the third the four days leave 6, both under
    // the cap, so the remark in brackets must not appear.
    const Row rows[] = {
        {10, 1, "; handed in 1 day late, 3 of 10 taken off (a late hand-in earns 7 at most)"},
        {6, 1, "; handed in 1 day late, 1 of 6 taken off"},
        {10, 4, "; handed in 4 days late, 4 of 10 taken off"},
    };
    Grading grading;
    grading.late = true;
    grading.late_rule.per_day = 0.1;
    grading.late_rule.cap = 0.7;
    for (const Row& row : rows)
    {
        SubmissionScore score;
        score.earned = row.earned;
        score.most = 10;
        score.dated = true;
        score.late_days = row.days;
        // Subtracting the days themselves works only because a day costs 0.1 of 10, which is 1
        // point, and 7.0 is the cap of 0.7 of 10. Changing the rates or the maximum means changing
        // this line too.
        score.points = std::min(std::max(row.earned - row.days, 0.0), 7.0);
        score.penalty = row.earned - score.points;
        const std::string line = points_line(score, grading);
        // The "; " after the late part makes an unwanted remark about the cap fail the row, since
        // that remark would stand before the separator. What follows it is left open.
        EXPECT_TRUE(
            line.starts_with("points: " + points_text(score.points) + " of 10" + row.late + "; "))
            << line;
    }
}

// A submission of nothing is graded too: its points line says what it earns.
TEST(Grading, NothingHandedInEarnsItsPointsLine)
{
    // Both submissions are folders without a single file, so nothing gets compiled or run, and the
    // points line has to come from the assignment alone.
    Scratch scratch;
    fs::create_directories(scratch.path() + "/class/erin");
    fs::create_directories(scratch.path() + "/class/fay");
    const RunResult run =
        checker({"--assignment", kAssignment, "--class", scratch.path() + "/class"});
    EXPECT_NE(run.out.find("== erin ==\nnothing handed in\npoints: 0 of 8; "), std::string::npos)
        << run.out;
}

TEST(Grading, TheReportAndTheJsonSayThePointsAndTheRules)
{
    const Graded& g = graded();
    EXPECT_NE(
        g.run.out.find(
            "graded by " + kAssignment +
            " (Week 3: loops and divisors): 8 points, pass mark 4 (0.5 of them)\n"
            "late after 2027-01-15T23:59:00+01:00: 0.1 of the points off a day, "
            "part of a day as one; a late hand-in earns at most 0.7 of the points (dates from " +
            std::string(EXAMPLES_DIR) +
            "/handed-in.json)\nthe cases beyond the exercise are not run\n"),
        std::string::npos)
        << g.run.out;
    // The points by program are those before the late rule: they add up to the 5 in "1.6 of 5
    // taken off", not to 3.4.
    EXPECT_NE(g.run.out.find("points: 3.4 of 8; handed in 2 days late, 1.6 of 5 taken off; not "
                             "passed, the pass mark is 4\n"
                             "  by program: countdown 2/2, divisors 0/3, square-cube 2/2, sum-two "
                             "1/1\n"),
              std::string::npos)
        << g.run.out;
    // The last row counts submissions for each program, not cases: countdown is 1/2 because only
    // layouts matches it. "build" marks a program that did not compile and "-" one that was not
    // handed in.
    EXPECT_NE(g.run.out.find("submission  countdown  divisors  square-cube  sum-two  total  points "
                             " passed\n"
                             "faults      5/6        build     0/6          -        0/4    1.67/8 "
                             " no\n"
                             "layouts     ok         -         ok           ok       3/4    3.4/8  "
                             " no\n"
                             "passing     1/2        0/2       1/2          1/2                    "
                             " 0/2\n"),
              std::string::npos)
        << g.run.out;
    EXPECT_NE(g.run.out.find("\n0 of 2 submissions reach the pass mark\n"), std::string::npos);

    // This has to be an ASSERT: the lines below use the const operator[], which requires the key
    // or index to exist and does not report a missing one as a test failure.
    ASSERT_FALSE(g.json.is_discarded());
    const nlohmann::json& rules = g.json["assignment"];
    // Comparing the whole object also shows that no second key, such as a number of points, stands
    // beside the share.
    EXPECT_EQ(rules["pass"], nlohmann::json({{"share", 0.5}}));
    EXPECT_EQ(rules["open"], "skip");
    // The deadline as seconds since the epoch: 23:59 at +01:00 is 22:59 UTC on the same day.
    EXPECT_EQ(rules["late"]["deadline_at"], 1800053940);
    const nlohmann::json& layouts = g.json["submissions"][1];
    EXPECT_EQ(layouts["handed_in"], "2027-01-17T09:30:00+01:00");
    // Comparing exactly works because the text 3.4 in the file parses to the same double as the
    // literal; a value written without rounding could differ in its last bits.
    EXPECT_EQ(layouts["points"], 3.4);
    EXPECT_EQ(layouts["max_points"], 8);
    // From 23:59 on the 15th to 09:30 on the 17th is one day and nine and a half hours, and a day
    // begun counts as a whole one.
    EXPECT_EQ(layouts["late_days"], 2);
    EXPECT_EQ(layouts["penalty"], 1.6);
    EXPECT_EQ(layouts["passed"], false);
    const nlohmann::json* divisors = find_program(g.json, "faults", "divisors");
    ASSERT_NE(divisors, nullptr);
    // A program that does not compile still counts all its cases, so its points are 0 out of 3
    // rather than being left out.
    EXPECT_EQ((*divisors)["counting"], 7);
    EXPECT_EQ((*divisors)["points"], 0);
    EXPECT_EQ((*divisors)["max_points"], 3);
    const nlohmann::json* square_cube = find_program(g.json, "faults", "square-cube");
    ASSERT_NE(square_cube, nullptr);
    // The hidden case is the last of the six. It weighs 2 against 1 for each of the other five,
    // which makes the 7 that the program's points are divided by.
    const nlohmann::json& hidden = (*square_cube)["cases"].back();
    EXPECT_EQ(hidden["name"], "a larger number");
    EXPECT_EQ(hidden["hidden"], true);
    EXPECT_EQ(hidden["points"], 2);
}

TEST(Grading, TheAutograderFileHasTheShapeItClaimsAndHidesTheHiddenCases)
{
    const Graded& g = graded();
    Scratch scratch;
    const std::string file = scratch.path() + "/results.json";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before Python opens it.
    std::ofstream(file, std::ios::binary) << g.autograder;
    // validate() raises an exception on a mismatch, so "valid" is printed only if the file fits
    // the schema. The schema is the first argument and the results are the second.
    const RunResult valid =
        python("import json, sys, jsonschema\n"
               "jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])))\n"
               "print('valid')\n",
               {std::string(FIXTURES_DIR) + "/grading/autograder.schema.json", file});
    EXPECT_TRUE(same_bytes("valid\n", valid.out)) << valid.err;

    const nlohmann::json results = nlohmann::json::parse(g.autograder, nullptr, false);
    ASSERT_FALSE(results.is_discarded()) << g.autograder;
    EXPECT_EQ(results["score"], 3.4);
    EXPECT_EQ(results["max_score"], 8);
    double most = 0;
    std::size_t hidden = 0;
    for (const nlohmann::json& test : results["tests"])
    {
        most += test["max_score"].get<double>();
        if (test["visibility"] == "hidden")
        {
            hidden++;
            // layouts passes both hidden cases, and even then the output gives the verdict alone,
            // without the input or the expected text.
            EXPECT_EQ(test["output"], "hidden case: passed") << test["name"];
        }
    }
    // The cases' shares add up to the maximum, all or nothing counted by the program.
    EXPECT_NEAR(most, 8, 0.001);
    EXPECT_EQ(hidden, 2u); // countdown's "zero" and square-cube's "a larger number"
    // countdown's six cases take the indices 0 to 5. divisors was not handed in and stands as one
    // entry that carries its whole 3 points, which keeps the sum of the maxima at 8.
    EXPECT_EQ(results["tests"][6]["name"], "divisors");
    EXPECT_EQ(results["tests"][6]["max_score"], 3);

    // A class has no one score.
    const RunResult of_class = checker(
        {"--assignment", kAssignment, "--autograder-json", scratch.path() + "/no.json", kClass});
    // Status 2 means that nothing was graded, as opposed to 1, where grading ran and the pass mark
    // was not reached.
    EXPECT_TRUE(exited_with(of_class, 2)) << said(of_class);
    EXPECT_TRUE(same_bytes("check-exercises: --autograder-json: the file holds one submission's "
                           "points, and " +
                               kClass + " is a class of 2; grade each submission on its own\n",
                           of_class.err));
}

TEST(Grading, AnAssignmentThatCannotApplyStopsTheCheckInOneLine)
{
    Scratch scratch;
    // Returns the full path, so that the same string goes into the arguments and into the expected
    // message. The folder part of the name has to exist already.
    const auto write = [&](const std::string& name, const std::string& text)
    {
        const std::string path = scratch.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const std::string unknown = write("unknown.json", R"({"version": 1, "programs": {"gcd": 1}})");
    const std::string no_case = write(
        "no-case.json", R"({"version": 1, "programs": {"sum-two": {"hidden": ["the seventh"]}}})");
    const std::string high =
        write("high.json", R"({"version": 1, "programs": {"sum-two": 2}, "pass": {"points": 3}})");
    const std::string skip =
        write("skip.json", R"({"version": 1, "programs": {"sum-two": 2}, "open": "skip"})");
    // The relative name in "dates" is looked up beside the assignment file, not in the working
    // directory, which is why the expected message has the scratch folder in front of it.
    const std::string no_dates =
        write("no-dates.json", R"({"version": 1, "programs": {"sum-two": 2},
        "late": {"deadline": "2027-01-15T22:59Z", "dates": "nowhere.json"}})");
    const std::string misspelt =
        write("misspelt.json", R"({"version": 1, "programs": {"sum-two": 2},
        "hidden_cases": ["my-hiden"]})");
    // The folder exists and its case file names a program outside the assignment, so this gets
    // past the missing-folder error of the file above and reaches the next one.
    fs::create_directory(scratch.path() + "/kept");
    write("kept/prime-test.json", R"({"program": "prime-test", "cases": []})");
    const std::string outside = write(
        "outside.json", R"({"version": 1, "programs": {"sum-two": 2}, "hidden_cases": ["kept"]})");
    // Each row is the arguments and the message without its prefix and newline. high.json appears
    // twice: with --programs added, the clash of options is what gets reported, not the pass mark
    // of 3 over 2 points, so that clash has to be found first.
    const struct
    {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--assignment", unknown, kClass},
         unknown + ": programs.gcd: no program of that name in the collection"},
        {{"--assignment", no_case, kClass},
         no_case + ": programs.sum-two.hidden: sum-two has no case \"the seventh\""},
        {{"--assignment", high, kClass},
         high + ": pass.points: 3 is more than the 2 points the assignment's programs are worth"},
        {{"--assignment", skip, "--strict", kClass},
         "--strict counts the cases beyond the exercise, which " + skip +
             " skips (\"open\": \"skip\"; --open run runs them)"},
        {{"--assignment", high, "--programs", "sum-two", kClass},
         "--programs: the assignment " + high + " names the programs graded"},
        {{"--assignment", no_dates, kClass},
         no_dates + ": late.dates: no such file: " + scratch.path() + "/nowhere.json"},
        {{"--assignment", misspelt, kClass},
         misspelt + ": hidden_cases[0]: no such folder: " + scratch.path() + "/my-hiden"},
        {{"--assignment", outside, kClass},
         scratch.path() + "/kept/prime-test.json: cases of prime-test, which " + outside +
             " does not grade"},
        {{"--open", "skip", "--strict", kClass},
         "--strict counts the cases beyond the exercise, which --open skip leaves out"},
    };
    for (const auto& c : cases)
    {
        const RunResult run = checker(c.args);
        EXPECT_TRUE(exited_with(run, 2)) << said(run);
        // Comparing all of standard error makes a second message fail the row, and the empty
        // standard output shows that no report was begun.
        EXPECT_TRUE(same_bytes("check-exercises: " + c.said + "\n", run.err));
        EXPECT_EQ(run.out, "");
    }
}

TEST(Grading, StandardErrorFailsACaseUnlessTheAssignmentOnlyShowsIt)
{
    Case c;
    c.name = "worked example";
    c.input = "3 4";
    c.output = "7";
    c.hidden = true;
    c.points = 2;
    RunResult run;
    run.out = "7";
    // The result is built by hand, so the sizes have to be set to agree with the texts: "press a
    // key" and its newline are 12 bytes.
    run.out_size = 1;
    run.err = "press a key\n";
    run.err_size = 12;
    run.status = ExitStatus::exited(0);
    const CaseResult fails = judge(c, run, Limits{}, true);
    EXPECT_FALSE(fails.passed);
    EXPECT_EQ(fails.reason, Reason::stderr_output);
    // The added last argument is the only difference from the call above: false turns text on
    // standard error from a failure into something shown. Left out, it fails the case even though
    // the output and exit status are right.
    const CaseResult shown = judge(c, run, Limits{}, true, false);
    EXPECT_TRUE(shown.passed);
    EXPECT_EQ(shown.error_output, "press a key\n");
    EXPECT_EQ(shown.error_size, 12u);
    // What the case file says of it reaches its result.
    EXPECT_TRUE(shown.hidden);
    EXPECT_EQ(shown.points, 2);
}

TEST(Grading, PartsGradedByTheAssignmentMergeIntoThePointsOfOneCheck)
{
    Scratch scratch;
    const std::string part = scratch.path() + "/part-";
    // Two shards of the same class under the same assignment, each leaving its results in a file
    // of its own.
    for (const char* k : {"1", "2"})
        checker({"--assignment", kAssignment, "--shard", std::string(k) + "/2", "--json",
                 part + k + ".json", kClass});
    // This part is the complement of part 1 but was made without an assignment, so the grading
    // rules are what the second merge has to refuse.
    checker({"--json", part + "none.json", "--shard", "2/2", kClass});
    const std::string csv = scratch.path() + "/grades.csv";
    const RunResult merged = checker({"merge", part + "1.json", part + "2.json", "--csv", csv});
    EXPECT_TRUE(exited_with(merged, 1)) << said(merged);
    // The merged CSV has to equal that of the undivided run byte for byte, so points, late penalty
    // and grade cannot depend on how the cases were split.
    EXPECT_TRUE(same_bytes(graded().csv, file_bytes(csv)));

    const RunResult other = checker({"merge", part + "1.json", part + "none.json"});
    EXPECT_TRUE(exited_with(other, 2)) << said(other);
    EXPECT_TRUE(same_bytes("check-exercises merge: " + part +
                               "none.json: was graded by no assignment, " + part +
                               "1.json by "
                               "other rules\n",
                           other.err));
}

TEST(Grading, WhereStandardErrorIsOnlyShownAPauseLineFailsNoCaseNorAnyScreen)
{
    Scratch scratch;
    // The program adds through unsigned because overflow of a signed sum is undefined, while
    // unsigned arithmetic wraps. Its answers are right, so the line on standard error is the only
    // thing that could fail a case.
    hand_in_file(scratch.path() + "/zoe/sum-two.cpp",
                 "#include <iostream>\nint main()\n{\n    int a = 0, b = 0;\n"
                 "    std::cin >> a >> b;\n"
                 "    std::cout << static_cast<int>(static_cast<unsigned>(a) + "
                 "static_cast<unsigned>(b));\n"
                 "    std::cerr << \"Press any key to continue . . .\\n\";\n}\n",
                 false);
    const std::string shown = scratch.path() + "/shown.json";
    std::ofstream(shown)
        << R"({"version": 1, "programs": {"sum-two": 1}, "standard_error": "shown"})";
    const RunResult run = checker({"--assignment", shown, scratch.path() + "/zoe"});
    EXPECT_TRUE(exited_with(run, 0)) << said(run);
    // All five cases write the line, but only the first is quoted. The doubled backslash expects
    // the newline to be shown as the two characters \n, followed by the real end of the line.
    EXPECT_NE(run.out.find("sum-two: match, 5 of 5 cases match; graded sum-two.cpp\n"
                           "  wrote to standard error in 5 passing cases, which fails none; the "
                           "first, worked example:\n"
                           "    standard error: Press any key to continue . . .\\n\n"),
              std::string::npos)
        << run.out;
}
