// A class as a course hands it in, graded for one week's assignment: files named as students
// name them, a stale build beside its fixed source, a Windows executable, a stray file at the
// class's top, an archiver's leftovers, an empty submission, and a program that differs only
// where the exercise leaves the choice open. Everything is checked through the JSON.
#include "checking.hpp"
#include "output_check.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

// The programs lie under this folder as <subsystem>/<program>/main.cpp. It must stay defined above
// kHandedIn: within one file such constants are initialised in order of definition, and
// maximum_telling_of_the_end() reads it while that table is being built.
const std::string kSources = std::string(CASES_SOURCE_DIR) + "/..";
const std::string kAssignment = "gcd-lcm,prime-test,even-odd,sum-two,maximum-of-ten";

struct File
{
    std::string path;
    std::string from; // our source of that program, or the bytes themselves
    // When true, from is a folder such as number-theory/gcd-lcm, whose main.cpp is copied in; when
    // false, from is itself the file's content.
    bool ours = true;
    bool executable = false;
};

// Our maximum-of-ten, which says so when the input ended early: what it prints then is a choice
// that the exercise leaves open.
std::string maximum_telling_of_the_end()
{
    std::string text = file_bytes(kSources + "/grades/maximum-of-ten/main.cpp");
    // The indentation and the newline are part of the marker, so the text goes in as whole lines
    // just before the first return of that form.
    const std::string end = "    return 0;\n";
    const std::size_t at = text.find(end);
    // Without the marker the source comes back empty. It then has no main, so the tests that
    // expect alice's maximum-of-ten to match fail, rather than run on with an unchanged program.
    return at == std::string::npos
               ? ""
               : text.insert(at, "    if (!std::cin)\n        std::cout << '!';\n");
}

// One row for each file of the class, with its path from the class's folder. dave is not here,
// since a table of files cannot hold an empty folder; hand_in makes that one. The first folder in
// a path is the submission, and the last row has none, so it lies at the top.
const std::vector<File> kHandedIn = {
    {"alice/GCD-LCM.cpp", "number-theory/gcd-lcm"},
    {"alice/prime_test.cpp", "number-theory/prime-test"},
    {"alice/evenodd.cpp", "number-theory/even-odd"},
    {"alice/maximum-of-ten.cpp", maximum_telling_of_the_end(), false},
    {"bob/gcd-lcm/gcd-lcm.cpp", "number-theory/gcd-lcm"},
    {"bob/number-theory/prime-test.cpp", "number-theory/prime-test"},
    {"bob/src/even-odd.cpp", "number-theory/even-odd"},
    {"bob/a.out", "#!/bin/sh\n", false, true},
    {"bob/divisors.cpp", "number-theory/divisors"},
    {"carol/prime-test", "#!/bin/sh\necho stale\n", false, true},
    {"carol/prime-test.cpp", "number-theory/prime-test"},
    {"carol/sum-two", "MZ\x90", false, true},
    {"__MACOSX/alice/._GCD-LCM.cpp", "\x00\x05", false},
    {".git/HEAD", "ref: refs/heads/main\n", false},
    {"sum-two.cpp", "formulas/sum-two"},
};

// Writes the whole class under root. Rows marked as ours take their content from the collection at
// this moment, so a change to a program's main.cpp is graded here too.
void hand_in(const std::string& root)
{
    for (const File& f : kHandedIn)
        hand_in_file(fs::path(root) / f.path,
                     f.ours ? file_bytes(kSources + "/" + f.from + "/main.cpp") : f.from,
                     f.executable);
    // create_directory makes one level only and needs its parent, so it comes after the loop, when
    // root exists.
    fs::create_directory(fs::path(root) / "dave");
}

// Runs the checker for the assignment and returns its JSON. The exit status goes out through
// status, and args holds only what differs between tests: the folder and options such as --class
// or --strict.
nlohmann::json results_of(const Scratch& scratch, std::vector<std::string> args, int& status)
{
    const std::string file = scratch.path() + "/results.json";
    // Put in front, so that the folder a caller gives stays the last argument.
    args.insert(args.begin(), {"--programs", kAssignment, "--json", file});
    const RunResult run = checker(args);
    status = run.status.code;
    // With exceptions off, text that is no JSON gives a discarded value, for which is_object() is
    // false. That is why callers assert is_object() before they read a key.
    return nlohmann::json::parse(file_bytes(file), nullptr, false);
}

// The pointer leads into results and is good only as long as that value lives unchanged; it is
// null if no submission has the name. results must hold "submissions", since operator[] on a const
// json cannot add a missing key.
const nlohmann::json* submission_named(const nlohmann::json& results, const std::string& name)
{
    for (const auto& s : results["submissions"])
        if (s["name"] == name)
            return &s;
    return nullptr;
}

// What one program of one submission must come out as. found is the path within the submission, so
// bob's number-theory/prime-test.cpp keeps its folder.
struct Graded
{
    std::string submission;
    std::string program;
    std::string verdict;
    std::string found; // empty: none
    // Whether the file's own name is spelt otherwise than the program's. Lying in another folder
    // does not count: GCD-LCM.cpp differs from gcd-lcm, while src/even-odd.cpp does not differ
    // from even-odd.
    bool name_differs;
};

// A choice of pairs, not all of them: bob's missing sum-two, for one, is not checked. carol's
// prime-test must match through its source, although an executable of the same name that prints
// "stale" lies beside it.
const Graded kGraded[] = {
    {"alice", "gcd-lcm", "match", "GCD-LCM.cpp", true},
    {"alice", "prime-test", "match", "prime_test.cpp", true},
    {"alice", "even-odd", "match", "evenodd.cpp", true},
    {"alice", "maximum-of-ten", "match", "maximum-of-ten.cpp", false},
    {"alice", "sum-two", "missing", "", false},
    {"bob", "gcd-lcm", "match", "gcd-lcm/gcd-lcm.cpp", false},
    {"bob", "prime-test", "match", "number-theory/prime-test.cpp", false},
    {"bob", "even-odd", "match", "src/even-odd.cpp", false},
    {"carol", "prime-test", "match", "prime-test.cpp", false},
    {"carol", "sum-two", "not-executable", "sum-two", false},
    {"dave", "gcd-lcm", "missing", "", false},
};

struct Listed
{
    std::string submission;
    std::vector<std::string> not_graded; // "path: why", each why's start
};

// The entries are compared by position, so they stand in the order in which the checker lists the
// files. An empty list demands that nothing is listed, as for alice, whose files all became
// programs.
const Listed kListed[] = {
    {"alice", {}},
    {"bob", {"a.out: no program of that name", "divisors.cpp: divisors is not among"}},
    {"carol", {"prime-test: an executable shadowed by a source"}},
    {"dave", {}},
};

// Grades one class in several ways. The tree is written once for the whole suite and shared, so a
// test must leave it as it is; results go to a Scratch of the test's own.
class HandedIn : public ::testing::Test
{
  protected:
    // GoogleTest calls this once, before the first test of the suite, and TearDownTestSuite once
    // after the last.
    static void SetUpTestSuite()
    {
        scratch_ = new Scratch;
        hand_in(scratch_->path() + "/class");
    }

    static void TearDownTestSuite()
    {
        delete scratch_;
    }

    // The last part of the path matters: graded as one submission, the folder gives it its name,
    // and a test below looks for "class".
    static std::string folder()
    {
        return scratch_->path() + "/class";
    }

    // Static, because GoogleTest makes a new fixture object for each test. As a pointer it also
    // puts off making the folder until SetUpTestSuite runs.
    static Scratch* scratch_;
};

Scratch* HandedIn::scratch_ = nullptr;

TEST_F(HandedIn, AsAClassEveryProgramIsFoundAndEveryOtherFileListed)
{
    const Scratch results;
    int status = 0;
    // --class is needed here: with sum-two.cpp at its top the folder would otherwise be taken for
    // one submission.
    const nlohmann::json json = results_of(results, {"--class", folder()}, status);
    // Status 1 stands for a check that ran and found something that does not match, here the
    // missing and foreign programs among others.
    EXPECT_EQ(status, 1);
    ASSERT_TRUE(json.is_object());
    EXPECT_TRUE(json["class"].get<bool>());
    // Comparing the dumped text fixes the number of entries and their order as well.
    // nlohmann::json sorts an object's keys, so path comes before why.
    EXPECT_EQ(
        json["skipped"].dump(),
        R"([{"path":".git","why":"hidden"},{"path":"__MACOSX","why":"hidden"},)"
        R"({"path":"sum-two.cpp","why":"a file at the class's top, not a submission's folder"}])");
    for (const Graded& g : kGraded)
    {
        const nlohmann::json* program = find_program(json, g.submission, g.program);
        // ASSERT leaves the test when it fails, so the pointer is not null in the lines that
        // follow it.
        ASSERT_NE(program, nullptr) << g.submission << "/" << g.program;
        const std::string where = g.submission + "/" + g.program + ": " + program->dump();
        EXPECT_EQ((*program)["verdict"], g.verdict) << where;
        // No file found is null in the JSON, not an empty string: for alice's sum-two the table's
        // "" is turned into a null value.
        EXPECT_EQ((*program)["found"], g.found.empty() ? nlohmann::json() : nlohmann::json(g.found))
            << where;
        EXPECT_EQ((*program)["name_differs"], g.name_differs) << where;
    }
    for (const Listed& l : kListed)
    {
        const nlohmann::json* submission = submission_named(json, l.submission);
        ASSERT_NE(submission, nullptr) << l.submission;
        // Only the programs of the assignment are there.
        EXPECT_EQ((*submission)["programs"].size(), 5U);
        // Each entry is joined to the form the table uses, so a.out becomes "a.out: no program of
        // that name" and whatever text follows.
        std::vector<std::string> listed;
        for (const auto& n : (*submission)["not_graded"])
            listed.push_back(n["path"].get<std::string>() + ": " + n["why"].get<std::string>());
        // An assertion rather than an expectation, because the loop below uses the same index for
        // both lists.
        ASSERT_EQ(listed.size(), l.not_graded.size()) << (*submission)["not_graded"].dump();
        for (std::size_t i = 0; i < listed.size(); i++)
            EXPECT_TRUE(listed[i].starts_with(l.not_graded[i])) << listed[i];
        // Only dave is empty. carol is not, though one of her two programs cannot be run here.
        EXPECT_EQ((*submission)["empty"], l.submission == "dave");
    }
    // The file has no suffix and holds just three bytes, so its leading MZ is what tells that it
    // is a Windows program.
    const nlohmann::json* foreign = find_program(json, "carol", "sum-two");
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ((*foreign)["why"], "sum-two is a Windows program (PE), not one for this machine");
}

// A case beyond the exercise that differs is run and shown, but counts only with --strict.
TEST_F(HandedIn, WhatTheExerciseLeavesOpenCountsOnlyWhenStrict)
{
    // The same files are graded twice and only the option changes, so a different verdict can come
    // from nothing else.
    for (const bool strict : {false, true})
    {
        const Scratch results;
        int status = 0;
        std::vector<std::string> args = {"--class", folder()};
        if (strict)
            args.insert(args.begin(), "--strict");
        const nlohmann::json json = results_of(results, args, status);
        const nlohmann::json* program = find_program(json, "alice", "maximum-of-ten");
        ASSERT_NE(program, nullptr);
        EXPECT_EQ((*program)["verdict"], strict ? "differs" : "match") << program->dump(1);
        // Counts the failing cases and checks each: it must carry the note about the exercise's
        // own choice, and its counted flag must follow the option.
        std::size_t failed = 0;
        for (const auto& c : (*program)["cases"])
            if (!c["passed"].get<bool>())
            {
                failed++;
                EXPECT_EQ(c["counted"], strict) << c.dump();
                EXPECT_TRUE(c["note"].get<std::string>().find("own choice") != std::string::npos)
                    << c.dump();
            }
        // One case fails in both runs, since the added '!' is printed only where reading had
        // failed. Without --strict it is still reported as failed, but not counted, and the
        // verdict stays match.
        EXPECT_EQ(failed, 1U);
    }
}

// With a program's source at its top, the folder is one submission, and its folders that hold
// programs of their own are named in a warning.
TEST_F(HandedIn, AStrayFileAtTheTopMakesOneSubmissionWithAWarning)
{
    const Scratch results;
    int status = 0;
    // No --class here: the checker decides by itself, and sum-two.cpp at the top makes the whole
    // folder one submission.
    const nlohmann::json json = results_of(results, {folder()}, status);
    ASSERT_TRUE(json.is_object());
    EXPECT_FALSE(json["class"].get<bool>());
    ASSERT_EQ(json["warnings"].size(), 1U);
    EXPECT_NE(json["warnings"][0].get<std::string>().find("give --class"), std::string::npos);
    // The submission is named after the folder given, and its sum-two is the stray file that the
    // run with --class skipped.
    const nlohmann::json* sum_two = find_program(json, "class", "sum-two");
    ASSERT_NE(sum_two, nullptr);
    EXPECT_EQ((*sum_two)["verdict"], "match");
}

// A class unpacked into a folder of its own is a class of one submission that holds no program:
// a warning names the folder to give instead.
TEST(HandedInUnpacked, AClassOneLevelDownIsNamedInAWarning)
{
    // The folder given holds only week3, and the students lie one level below that. Taken as a
    // class, it has week3 as its one submission, without a program of its own.
    const Scratch scratch;
    const std::string source = file_bytes(kSources + "/formulas/sum-two/main.cpp");
    for (const char* student : {"alice", "bob"})
        hand_in_file(scratch.path() + "/unpacked/week3/" + student + "/sum-two.cpp", source, false);
    const Scratch results;
    int status = 0;
    const nlohmann::json json = results_of(results, {scratch.path() + "/unpacked"}, status);
    ASSERT_TRUE(json.is_object());
    EXPECT_TRUE(json["class"].get<bool>());
    ASSERT_EQ(json["warnings"].size(), 1U);
    // The whole text is compared, with the path to give built from this run's scratch folder.
    EXPECT_EQ(json["warnings"][0], "a class of one submission, week3, which holds no program, "
                                   "where its folders (alice, bob) do: to grade them as the class, "
                                   "give " +
                                       scratch.path() + "/unpacked/week3");
}

// A class unpacked one level down in every shape it comes in: the folder it lies in is named
// like a program or a subsystem, and so looks like one submission, or is given as a class. The
// warning names the folder to give; a submission's own folders of programs get none.
struct OneLevelDown
{
    // Names the shape in a failure's message, as the loop over the table is a single test.
    std::string what;
    std::vector<std::string> sources; // each holds our sum-two, from the folder given
    // Whether --class is given; otherwise the checker itself decides between a class and one
    // submission.
    bool as_class;
    std::string warning; // "X" stands for the folder given; empty: none
};

// The same two files under sum-two appear with and without --class, and each way has its own
// warning. Under Formulas only alice and carol are counted: bob's main.cpp does not carry a
// program's name, and neither does his folder. The last two rows look alike from outside but are
// ordinary layouts of one submission, so they must stay without a warning.
const OneLevelDown kOneLevelDown[] = {
    {"given as a class",
     {"week3/alice/sum-two.cpp", "week3/bob/sum-two.cpp"},
     true,
     "a class of one submission, week3, which holds no program, where its folders (alice, bob) "
     "do: to grade them as the class, give X/week3"},
    {"in a folder named like a program",
     {"sum-two/alice/sum-two.cpp", "sum-two/bob/sum-two.cpp"},
     false,
     "graded as one submission, for its folder sum-two is named like the program sum-two; yet 2 "
     "of the folders in it (alice, bob) hold programs of their own: to grade those as the class, "
     "give X/sum-two"},
    {"in a folder named like a subsystem",
     {"Formulas/alice/sum-two.cpp", "Formulas/bob/main.cpp", "Formulas/carol/sum-two.cpp"},
     false,
     "graded as one submission, for its folder Formulas is named like the subsystem formulas; yet "
     "2 of the folders in it (alice, carol) hold programs of their own: to grade those as the "
     "class, give X/Formulas"},
    {"in a folder named like a program, given as a class",
     {"sum-two/alice/sum-two.cpp", "sum-two/bob/sum-two.cpp"},
     true,
     "a class of one submission, sum-two, which holds no program, where its folders (alice, bob) "
     "do: to grade them as the class, give X/sum-two"},
    {"the collection's own layout", {"formulas/sum-two/main.cpp"}, false, ""},
    {"an IDE's project folder", {"sum-two/sum-two/sum-two.cpp"}, false, ""},
};

TEST(HandedInUnpacked, AClassOneLevelDownIsNamedInAWarningInEveryShape)
{
    const std::string source = file_bytes(kSources + "/formulas/sum-two/main.cpp");
    for (const OneLevelDown& shape : kOneLevelDown)
    {
        // A new folder for each shape, so that the files of one row are not there when the next is
        // graded.
        const Scratch scratch;
        const std::string given = scratch.path() + "/unpacked";
        for (const std::string& file : shape.sources)
            hand_in_file(given + "/" + file, source, false);
        std::vector<std::string> args = {given};
        if (shape.as_class)
            args.insert(args.begin(), "--class");
        const Scratch results;
        int status = 0;
        const nlohmann::json json = results_of(results, args, status);
        ASSERT_TRUE(json.is_object()) << shape.what;
        std::string warning = shape.warning;
        // Only the X is replaced and the slash stays: "give X/week3" becomes "give", the folder
        // given, and "/week3". A row without a warning has no X and is left alone.
        if (const std::size_t at = warning.find("X/"); at != std::string::npos)
            warning.replace(at, 1, given);
        // The whole array is compared, so a second warning fails the test just as a missing one
        // does.
        EXPECT_EQ(json["warnings"],
                  warning.empty() ? nlohmann::json::array() : nlohmann::json::array({warning}))
            << shape.what;
    }
}

// The report says which file was graded as what, and that an empty folder holds nothing, which
// graded alone is a failure too.
TEST_F(HandedIn, TheReportNamesEachFileGradedAndWhatWasNot)
{
    // dave's folder is given by itself, without --class, and an empty submission must still end in
    // status 1. The text must close the report, so nothing may follow it.
    const RunResult empty = checker({"--programs", kAssignment, folder() + "/dave"});
    EXPECT_EQ(empty.status.code, 1);
    EXPECT_TRUE(empty.out.ends_with("\nnothing handed in\n")) << empty.out;
    const RunResult run = checker({"--class", "--programs", kAssignment, folder()});
    // Each text is looked for on its own, so the order of the parts is not checked. The last shows
    // both counts: 5 of 5 cases match, while the one beyond the exercise differs without spoiling
    // the verdict.
    for (const std::string line :
         {"gcd-lcm: match, 13 of 13 cases match; graded GCD-LCM.cpp as gcd-lcm (the name "
          "differs)\n",
          "== dave ==\nnothing handed in\n",
          "not graded:\n  prime-test: an executable shadowed by a source, often a stale build "
          "(prime-test.cpp was graded)\n",
          "maximum-of-ten: match, 5 of 5 cases match; graded maximum-of-ten.cpp; beyond the "
          "exercise: 1 of 1 differs\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << "not in the report:\n"
                                                         << line << "\n"
                                                         << run.out;
}

} // namespace

namespace
{

// One program with the same fault in every case: a newline at the end where none belongs.
class OneFault : public ::testing::Test
{
  protected:
    // Makes a new submission for each test. The extra line goes in before the return, after the
    // program's own output. If the marker were gone, find would give npos and insert would throw,
    // which fails the test.
    void SetUp() override
    {
        std::string source = file_bytes(kSources + "/formulas/sum-two/main.cpp");
        const std::string end = "    return 0;";
        source.insert(source.find(end), "    std::cout << '\\n';\n");
        hand_in_file(scratch_.path() + "/alice/sum-two.cpp", source, false);
    }

    // Puts the options between the program's name and the folder: {"--first"} runs as --programs
    // sum-two --first, then alice's folder. variables are settings for the checker's environment,
    // such as NO_COLOR=1.
    RunResult grade(std::vector<std::string> args, std::vector<std::string> variables = {})
    {
        args.insert(args.begin(), {"--programs", "sum-two"});
        args.push_back(scratch_.path() + "/alice");
        return checker(args, variables);
    }

    Scratch scratch_;
};

// One way to ask for the report, with what must and must not be in it.
struct Style
{
    std::vector<std::string> args;
    std::vector<std::string> variables;
    std::vector<std::string> shown;     // lines the report holds
    std::vector<std::string> not_shown; // and lines it must not
};

// The escape sequence \x1b[ begins each colour code, so its absence shows that no colour was used.
// --color=always wins over NO_COLOR, while auto stays plain here, as the output is captured and
// not a terminal. With --first the remaining cases are counted in one line, so the line about a
// recurring difference must not appear.
const Style kStyles[] = {
    {{}, {}, {"    the same difference in 3 more cases:\n", "sum-two: differs"}, {"\x1b["}},
    {{"--first"},
     {},
     {"  and 4 more failing cases (shown without --first)\n"},
     {"the same difference"}},
    {{"--color=always"}, {"NO_COLOR=1"}, {"sum-two: \x1b[33mdiffers\x1b[0m"}, {}},
    {{"--color=auto"}, {}, {"sum-two: differs"}, {"\x1b["}},
};

TEST_F(OneFault, TheReportShowsARecurringDifferenceOnceAndColoursOnlyWhenAsked)
{
    // A wrong program gives status 1 in each style; the options change only how it is shown.
    for (const Style& style : kStyles)
    {
        const RunResult run = grade(style.args, style.variables);
        EXPECT_EQ(run.status.code, 1) << run.err;
        // Standard error is no terminal here: no progress line on it.
        EXPECT_EQ(run.err, "");
        for (const std::string& line : style.shown)
            EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
        for (const std::string& line : style.not_shown)
            EXPECT_EQ(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
}

// One run writes the feedback and the page, and alice's results are then read back from the
// feedback folder as text and as HTML. Checking the start and the end of the text shows that it
// was written whole.
TEST_F(OneFault, FeedbackIsAFilePerSubmissionAndTheVersionIsTheProjects)
{
    const std::string folder = scratch_.path() + "/feedback";
    const RunResult run = grade({"--feedback", folder, "--html", scratch_.path() + "/page.html"});
    EXPECT_EQ(run.status.code, 1) << run.err;
    const std::string text = file_bytes(folder + "/alice.txt");
    EXPECT_TRUE(text.starts_with("Results for alice\n\nsum-two: differs")) << text;
    EXPECT_TRUE(text.ends_with("\n0 of 1 programs match\n")) << text;
    const std::string page = file_bytes(folder + "/alice.html");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 100);
    EXPECT_NE(page.find("id=\"s0-sum-two\""), std::string::npos);
    // Needs no folder and ends with status 0. PROJECT_VERSION comes from the build, so the
    // expected text follows the project's version by itself.
    const RunResult version = checker({"--version"});
    EXPECT_EQ(version.status.code, 0);
    EXPECT_EQ(version.out, std::string("check-exercises ") + PROJECT_VERSION + "\n");
}

} // namespace

namespace
{

// A program missing where a file lies that is named like it: the program's line names the file
// and what it is, in the report, the page and the feedback alike.
struct NamedLike
{
    std::string submission;
    std::vector<std::string> files; // each holds our gcd-lcm
    std::string why;                // of gcd-lcm, after "no gcd-lcm.cpp, ... or other form of it"
};

// Where several files are near, one is named: gcd-lcm.txt has the exact name and is preferred to
// GCD_LCM.c, which is spelt otherwise. notes.txt is not like the program at all, so nothing is
// added to the usual text. The content is our own C++ source in each of them, so it is the name
// alone that decides.
const NamedLike kNamedLike[] = {
    {"cee", {"gcd-lcm.c"}, "; gcd-lcm.c is a C source, and the course's programs are C++ (.cpp)"},
    {"kept-as-text", {"gcd-lcm.cpp.txt"}, "; gcd-lcm.cpp.txt is named like it, but not .cpp"},
    {"misplaced",
     {"drills/gcd-lcm.cpp"},
     "; drills/gcd-lcm.cpp is named like it (see the files not graded)"},
    {"nearest-first", {"GCD_LCM.c", "gcd-lcm.txt"}, "; gcd-lcm.txt is named like it, but not .cpp"},
    {"none-near", {"notes.txt"}, ""},
};

TEST(HandedInNamedLike, TheMissingProgramsLineNamesTheFileThatIsNamedLikeIt)
{
    const Scratch scratch;
    const std::string source = file_bytes(kSources + "/number-theory/gcd-lcm/main.cpp");
    // Each row becomes a submission of one class, so a single run of the checker covers the whole
    // table.
    for (const NamedLike& n : kNamedLike)
        for (const std::string& file : n.files)
            hand_in_file(scratch.path() + "/class/" + n.submission + "/" + file, source, false);
    const std::string json_file = scratch.path() + "/results.json";
    const std::string feedback = scratch.path() + "/feedback";
    const RunResult run =
        checker({"--programs", "gcd-lcm", "--json", json_file, "--html",
                 scratch.path() + "/page.html", "--feedback", feedback, scratch.path() + "/class"});
    EXPECT_EQ(run.status.code, 1) << said(run);
    const nlohmann::json json = nlohmann::json::parse(file_bytes(json_file), nullptr, false);
    const std::string page = file_bytes(scratch.path() + "/page.html");
    for (const NamedLike& n : kNamedLike)
    {
        const nlohmann::json* program = find_program(json, n.submission, "gcd-lcm");
        ASSERT_NE(program, nullptr) << n.submission;
        // The fixed part is the same for each row and the row's own ending is added; for none-near
        // it stands alone.
        const std::string why =
            "no gcd-lcm.cpp, gcd-lcm/main.cpp, executable gcd-lcm or other form of it" + n.why;
        EXPECT_EQ((*program)["why"], why) << n.submission;
        const std::string line = "gcd-lcm: missing: " + why + "\n";
        // The heading is part of the text sought, so the line must belong to this submission and
        // come first under it.
        EXPECT_NE(run.out.find("== " + n.submission + " ==\n" + line), std::string::npos)
            << line << run.out;
        EXPECT_NE(file_bytes(feedback + "/" + n.submission + ".txt").find("\n" + line),
                  std::string::npos)
            << n.submission;
        // The page writes an apostrophe as &#39;, so "the course's programs" would not be found as
        // it stands. The replacement holds no apostrophe, so the search can go on from the same
        // place. No other character that HTML escapes occurs in these texts.
        std::string escaped = why;
        for (std::size_t at = escaped.find('\''); at != std::string::npos;
             at = escaped.find('\'', at))
            escaped.replace(at, 1, "&#39;");
        EXPECT_NE(page.find(escaped), std::string::npos) << escaped;
    }
}

} // namespace

namespace
{

// A class of students' repositories, each made from the course's template: its README.md in
// every one, and one that holds the template alone. What --ignore (or the assignment's "ignore")
// names is counted, not listed, and a repository of nothing else is nothing handed in.
const std::vector<File> kRepositories = {
    {"alice/README.md", "# Week 3\n", false},     {"alice/.gitignore", "*.o\n", false},
    {"alice/sum-two.cpp", "formulas/sum-two"},    {"bob/README.md", "# Week 3\n", false},
    {"bob/docs/report.pdf", "%PDF-1.4\n", false}, {"bob/gcd-lcm.c", "number-theory/gcd-lcm"},
    {"carol/README.md", "# Week 3\n", false},
};

// Unlike the shared class above, this one is written anew for each test, so a test may put its own
// files beside it.
class HandedInRepositories : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const File& f : kRepositories)
            hand_in_file(folder() + "/" + f.path,
                         f.ours ? file_bytes(kSources + "/" + f.from + "/main.cpp") : f.from,
                         false);
    }

    std::string folder() const
    {
        return scratch_.path() + "/class";
    }

    // The codes of each submission's files not graded, and whether it is empty.
    static std::string codes_of(const nlohmann::json& json)
    {
        // Puts the result in one text, a line for each submission, so that one comparison covers
        // it all: carol's line is "carol (empty): README.md ignored".
        std::string codes;
        for (const auto& s : json["submissions"])
        {
            codes += s["name"].get<std::string>() + (s["empty"].get<bool>() ? " (empty):" : ":");
            for (const auto& n : s["not_graded"])
                codes += " " + n["path"].get<std::string>() + " " + n["code"].get<std::string>();
            codes += "\n";
        }
        return codes;
    }

    Scratch scratch_;
};

TEST_F(HandedInRepositories, WhatIsIgnoredIsCountedAndTheTemplateAloneIsNothingHandedIn)
{
    const std::string json_file = scratch_.path() + "/results.json";
    const RunResult run =
        checker({"--programs", "sum-two,gcd-lcm", "--ignore", "README.md", "--ignore", "docs/*.pdf",
                 "--json", json_file, "--html", scratch_.path() + "/page.html", folder()});
    EXPECT_EQ(run.status.code, 1) << said(run);
    // Ignored files stay in the JSON with a code of their own. carol has nothing besides one, so
    // she counts as empty; alice's .gitignore was not named and keeps the code hidden.
    EXPECT_TRUE(same_bytes("alice: .gitignore hidden README.md ignored\n"
                           "bob: README.md ignored docs/report.pdf ignored gcd-lcm.c c_source\n"
                           "carol (empty): README.md ignored\n",
                           codes_of(nlohmann::json::parse(file_bytes(json_file)))));
    // In the report the ignored files are only counted, 1 for alice and 2 for bob, which also
    // checks "file" against "files".
    for (const std::string part :
         {"not graded:\n  .gitignore: hidden\n  and 1 file ignored, as the check was told\n1 of 2 "
          "programs match\n",
          "not graded:\n  gcd-lcm.c: a C source: the course's programs are C++ (.cpp)\n  and 2 "
          "files ignored, as the check was told\n0 of 2 programs match\n",
          "== carol ==\nnothing handed in\n"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;

    EXPECT_NE(file_bytes(scratch_.path() + "/page.html")
                  .find("<li><code>.gitignore</code>: hidden</li><li>and 1 file ignored, as the "
                        "check was told</li>"),
              std::string::npos);
    // Without it, the template's README.md is a file of no program, in every repository.
    const RunResult noisy = checker({"--programs", "sum-two,gcd-lcm", folder()});
    // Now README.md counts as something handed in, so carol gets a line for each missing program
    // instead of "nothing handed in".
    EXPECT_NE(noisy.out.find("== carol ==\ngcd-lcm: missing"), std::string::npos) << noisy.out;
    EXPECT_NE(noisy.out.find("  README.md: no program of that name\n"), std::string::npos);
}

TEST_F(HandedInRepositories, AnAssignmentIgnoresFilesAsTheCommandLineDoes)
{
    const std::string assignment = scratch_.path() + "/week3.json";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the checker reads it.
    std::ofstream(assignment) << R"({"version": 1, "programs": {"sum-two": 1, "gcd-lcm": 1},
                                     "ignore": ["README.md"]})";
    const std::string json_file = scratch_.path() + "/results.json";
    // The patterns of the two sources are joined: README.md comes from the assignment and *.pdf
    // from the command line. Having no slash, *.pdf also matches the report inside docs.
    const RunResult run =
        checker({"--assignment", assignment, "--ignore", "*.pdf", "--json", json_file, folder()});
    EXPECT_EQ(run.status.code, 1) << said(run);
    EXPECT_TRUE(same_bytes("alice: .gitignore hidden README.md ignored\n"
                           "bob: README.md ignored docs/report.pdf ignored gcd-lcm.c c_source\n"
                           "carol (empty): README.md ignored\n",
                           codes_of(nlohmann::json::parse(file_bytes(json_file)))));
    // A pattern that could match no path is refused with status 2, apart from the 1 of a check
    // that ran, and the reason goes to standard error.
    const RunResult unfit = checker({"--ignore", "/README.md", folder()});
    EXPECT_EQ(unfit.status.code, 2);
    EXPECT_TRUE(same_bytes("check-exercises: --ignore: /README.md starts with /, and the paths it "
                           "is matched against are within a submission (docs/*.pdf, README.md)\n",
                           unfit.err));
}

} // namespace
