// A class graded in parts, on as many machines, and merged: the same results as one grading of
// the whole class, times aside; parts that overlap or differ are refused with one line, and so
// is a part that no check could have written; what a part carries reaches every report escaped.
#include "checking.hpp"
#include "grade.hpp"
#include "judge.hpp"
#include "output_check.hpp"
#include "report.hpp"
#include "shards.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

const std::string kClass = std::string(FIXTURES_DIR) + "/class";

// What differs between two gradings of the same class: the times, and how many bytes a
// flooding program wrote before the bound stopped it. Each is taken out with the number that
// follows it.
std::string without_times(std::string text)
{
    for (const std::string& start : {std::string(" time=\""), std::string("\"seconds\": "),
                                     std::string("\"actual_size\": "), std::string("(")})
        for (std::size_t at = 0; (at = text.find(start, at)) != std::string::npos;)
        {
            std::size_t end = at + start.size();
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) != 0 ||
                                         text[end] == '.' || text[end] == 'e' || text[end] == '-'))
                end++;
            const bool number = end > at + start.size();
            if (number && start == "(" && text.compare(end, 14, " bytes in all)") == 0)
                text.erase(at, end + 14 - at);
            else if (number && start != "(")
                text.erase(at, end - at + (text.compare(end, 1, ",") == 0 ? 1 : 0) +
                                   (start == " time=\"" ? 1 : 0));
            else
                at++;
        }
    return text;
}

class Shards : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        scratch_ = new Scratch;
        whole_ = checker({"--json", path("whole.json"), "--junit", path("whole.xml"), "--csv",
                          path("whole.csv"), kClass});
        for (const char* k : {"1", "2", "3"})
            checker({"--shard", std::string(k) + "/3", "--json", path(std::string(k) + ".json"),
                     kClass});
        // Later, faults hands in square-cube again (layouts' source, which matches), and carol,
        // new to the class, hands in what layouts did: each graded from a folder of its own.
        namespace fs = std::filesystem;
        fs::create_directories(path("late"));
        fs::create_directories(path("new"));
        fs::copy(kClass + "/faults", path("late/faults"), fs::copy_options::recursive);
        fs::remove(path("late/faults/square-cube.cpp"));
        fs::copy(kClass + "/layouts/square-cube", path("late/faults/square-cube"));
        checker({"--class", "--json", path("late.json"), path("late")});
        fs::copy(kClass + "/layouts", path("new/carol"), fs::copy_options::recursive);
        checker({"--class", "--json", path("new.json"), path("new")});
    }

    static void TearDownTestSuite()
    {
        delete scratch_;
    }

    static std::string path(const std::string& name)
    {
        return scratch_->path() + "/" + name;
    }

    static Scratch* scratch_;
    static RunResult whole_;
};

Scratch* Shards::scratch_ = nullptr;
RunResult Shards::whole_;

TEST_F(Shards, MergedTheyAreTheWholeClassButForTheTimes)
{
    const RunResult merged =
        checker({"merge", path("1.json"), path("2.json"), path("3.json"), "--json",
                 path("merged.json"), "--junit", path("merged.xml"), "--csv", path("merged.csv")});
    EXPECT_EQ(merged.status.code, whole_.status.code) << merged.err;
    EXPECT_TRUE(same_bytes(without_times(whole_.out), without_times(merged.out)));
    for (const char* file : {".json", ".xml", ".csv"})
        EXPECT_TRUE(same_bytes(without_times(file_bytes(path(std::string("whole") + file))),
                               without_times(file_bytes(path(std::string("merged") + file)))))
            << file;
}

// A part of a checker that told no likeness by names (its programs have no names_digest) is
// merged, and what that merge writes is merged again as it stands: a field not known is left
// out, never written empty.
TEST_F(Shards, AMergeOfAPartWithoutNamesDigestsIsMergedAgain)
{
    nlohmann::json old = nlohmann::json::parse(file_bytes(path("1.json")));
    for (auto& s : old["submissions"])
        for (auto& p : s["programs"])
            p.erase("names_digest");
    std::ofstream(path("old.json")) << old.dump(1) << "\n";
    const RunResult once = checker(
        {"merge", path("old.json"), path("2.json"), path("3.json"), "--json", path("once.json")});
    EXPECT_EQ(once.status.code, whole_.status.code) << once.err;
    EXPECT_EQ(file_bytes(path("once.json")).find("\"names_digest\": \"\""), std::string::npos);
    const RunResult twice = checker({"merge", path("once.json"), "--json", path("twice.json")});
    EXPECT_EQ(twice.status.code, whole_.status.code) << twice.err;
    EXPECT_TRUE(same_bytes(without_times(file_bytes(path("once.json"))),
                           without_times(file_bytes(path("twice.json")))));
}

struct Refused
{
    std::string what;
    std::vector<std::string> parts; // the files merged, by name within the scratch folder
    std::string said;               // the one line, after the scratch folder's path is taken out
};

TEST_F(Shards, PartsThatOverlapOrDifferAreRefused)
{
    // A part graded for other programs, and one graded strictly.
    checker({"--shard", "3/3", "--programs", "sum-two", "--json", path("other.json"), kClass});
    checker({"--shard", "3/3", "--strict", "--json", path("strict.json"), kClass});
    // And a part graded with a teacher's case too.
    std::filesystem::create_directory(path("more-cases"));
    std::ofstream(path("more-cases/sum-two.json"))
        << R"({"program": "sum-two", "cases": [{"name": "one and one", "input": "1 1", "output": "2"}]})";
    checker({"--shard", "3/3", "--cases", path("more-cases"), "--json", path("more.json"), kClass});
    // And a file cut short, a pipe, a link to a device that never ends and a file of a terabyte
    // of zeros, as an archive of a CI job's files may hold them.
    std::ofstream(path("cut.json")) << file_bytes(path("1.json")).substr(0, 100);
    mkfifo(path("pipe.json").c_str(), 0600);
    std::filesystem::create_symlink("/dev/zero", path("zero.json"));
    std::ofstream(path("huge.json")).close();
    std::filesystem::resize_file(path("huge.json"), std::uintmax_t{1} << 40);
    // And faults graded again as one submission, not as a class.
    checker({"--submission", "--json", path("one.json"), path("late/faults")});
    const Refused refused[] = {
        {"the same part twice", {"1.json", "1.json"}, "are both part 1 of 3"},
        {"a part of another selection", {"1.json", "other.json"}, "graded other programs than"},
        {"a part graded strictly", {"1.json", "strict.json"}, "was graded with --strict"},
        {"a part graded with more cases", {"1.json", "more.json"}, "was graded with other cases"},
        {"a whole class and a part", {"whole.json", "1.json"}, "is a part of 3"},
        {"a file cut short", {"1.json", "cut.json"}, "cut.json: not JSON (at byte 101)"},
        {"a pipe", {"pipe.json"}, "pipe.json: not a plain file"},
        {"a link to a device", {"zero.json"}, "zero.json: not a plain file"},
        {"a file of a terabyte, sparse", {"huge.json"}, "huge.json: not JSON (at byte 1)"},
        {"a submission graded again", {"whole.json", "late.json"}, "late.json: faults is in "},
        {"a class graded apart from a class in parts",
         {"1.json", "late.json"},
         "late.json: is a part of 0, "},
        // What --replace lets differ is the submissions and the parts; nothing else.
        {"graded again for other programs",
         {"--replace", "whole.json", "other.json"},
         "graded other programs than"},
        {"graded again strictly",
         {"--replace", "1.json", "strict.json"},
         "was graded with --strict"},
        {"graded again with more cases",
         {"--replace", "whole.json", "more.json"},
         "was graded with other cases"},
        {"graded again as one submission",
         {"--replace", "whole.json", "one.json"},
         "one.json: is the check of one submission, "},
    };
    for (const Refused& r : refused)
    {
        std::vector<std::string> args = {"merge"};
        for (const std::string& part : r.parts)
            args.push_back(part.starts_with("--") ? part : path(part));
        const RunResult run = checker(args);
        EXPECT_EQ(run.status.code, 2) << r.what;
        EXPECT_NE(run.err.find(r.said), std::string::npos) << r.what << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << r.what;
    }
}

// A submission graded again after the class, from a folder of its own, and merged with
// --replace: its results are those of the part given later, and nothing of the earlier is left
// (the identical sources included); one warning says so. A submission new to the class is added
// as any other, with no warning.
TEST_F(Shards, ASubmissionGradedAgainTakesThePlaceOfTheEarlierWithReplace)
{
    using nlohmann::json;
    const std::string faults_part = std::to_string(shard_of("faults", 3)) + ".json";
    const auto again = [](const std::string& later, const std::string& earlier)
    {
        return "faults: graded again in " + path(later) + ", whose results take the place of " +
               "those in " + path(earlier);
    };
    const json square_cube = json::parse(R"([{"program": "square-cube", "alike": "byte_for_byte",
                         "submissions": ["faults", "layouts"]}])");
    // faults' own square-cube differs from layouts' in its words alone.
    const json faults_renamed = json::parse(R"([{"program": "square-cube", "alike": "but_for_names",
                         "submissions": ["faults", "layouts"]}])");
    const json carol_shares = json::parse(R"([
        {"program": "countdown", "alike": "byte_for_byte", "submissions": ["carol", "layouts"]},
        {"program": "square-cube", "alike": "byte_for_byte", "submissions": ["carol", "layouts"]},
        {"program": "square-cube", "alike": "but_for_names",
         "submissions": ["carol", "faults", "layouts"]},
        {"program": "sum-two", "alike": "byte_for_byte", "submissions": ["carol", "layouts"]}])");
    const struct
    {
        std::string what;
        std::vector<std::string> parts;
        // Where each submission of the merged class comes from: the file, and the name.
        std::vector<std::pair<std::string, std::string>> from;
        std::vector<std::string> warnings;
        json identical;
    } merges[] = {
        {"the class, then faults graded again",
         {"whole.json", "late.json"},
         {{"late.json", "faults"}, {"whole.json", "layouts"}},
         {again("late.json", "whole.json")},
         square_cube},
        {"faults graded again, then the class: the later is kept",
         {"late.json", "whole.json"},
         {{"whole.json", "faults"}, {"whole.json", "layouts"}},
         {again("whole.json", "late.json")},
         faults_renamed},
        {"the class in its three parts, then faults graded again",
         {"1.json", "2.json", "3.json", "late.json"},
         {{"late.json", "faults"}, {faults_part, "layouts"}},
         {again("late.json", faults_part)},
         square_cube},
        {"the class, then carol, who is new to it",
         {"whole.json", "new.json"},
         {{"new.json", "carol"}, {"whole.json", "faults"}, {"whole.json", "layouts"}},
         {},
         carol_shares},
    };
    for (const auto& m : merges)
    {
        std::vector<std::string> args = {"merge", "--replace"};
        for (const std::string& part : m.parts)
            args.push_back(path(part));
        const std::string out = path("replaced.json");
        args.insert(args.end(), {"--json", out});
        const RunResult run = checker(args);
        ASSERT_EQ(run.status.code, 1) << m.what << ": " << run.err;
        const json merged = json::parse(file_bytes(out));
        json submissions = json::array();
        for (const auto& [file, name] : m.from)
        {
            const json part = json::parse(file_bytes(path(file)));
            for (const json& s : part["submissions"])
                if (s["name"] == name)
                    submissions.push_back(s);
        }
        EXPECT_EQ(merged["submissions"], submissions) << m.what;
        EXPECT_EQ(merged["warnings"], json(m.warnings)) << m.what;
        EXPECT_EQ(merged["identical"], m.identical) << m.what;
        EXPECT_EQ(merged["folder"], json::parse(file_bytes(path(m.parts[0])))["folder"]) << m.what;
        // The report says it as the first of its warnings.
        const std::size_t at = run.out.find("\nwarning: ");
        const std::string first =
            at == std::string::npos ? "" : run.out.substr(at + 1, run.out.find('\n', at + 1) - at);
        EXPECT_TRUE(same_bytes(m.warnings.empty() ? "" : "warning: " + m.warnings[0] + "\n", first))
            << m.what;
    }
}

// A part as a CI job that students can touch may hand it in: an honest part with one field
// changed.
struct Forged
{
    std::string what;
    std::function<void(nlohmann::json&)> change;
    std::string said; // what is wrong, as the line says it after the file's name
};

// A case as the checker judges it, after a run that printed `printed` and exited with 0.
CaseResult judged(const std::string& name, const std::string& expected, const std::string& printed)
{
    Case c;
    c.name = name;
    c.input = "3";
    c.output = expected;
    RunResult run;
    run.out = printed;
    run.out_size = printed.size();
    run.status = ExitStatus::exited(0);
    return judge(c, run, Limits{}, true);
}

// An honest part, as a check writes it: a class of two graded for three programs. ann's gcd-lcm
// matches, her square-cube differs in its first case (21 bytes expected, 20 came) and her sum-two
// does not compile; ben hands in sum-two alone, which matches.
ProgramResult program(const std::string& name, Verdict verdict, const std::string& found,
                      const std::string& why, std::vector<CaseResult> cases)
{
    ProgramResult p;
    p.program = name;
    p.verdict = verdict;
    p.found = found;
    p.why = why;
    p.cases = std::move(cases);
    return p;
}

nlohmann::json honest_part()
{
    const std::string square = "moraba  9\nmoka'ab  27";
    ProgramResult broken = program("sum-two", Verdict::compile_error, "sum-two.cpp",
                                   "sum-two.cpp: the compiler stopped with errors", {});
    broken.compiler = {"sum-two.cpp:3:5: error: expected ';' before 'std'"};
    CheckResult part;
    part.folder = "students";
    part.cases_identity = sha256("the cases");
    part.is_class = true;
    part.programs = {"gcd-lcm", "square-cube", "sum-two"};
    part.submissions = {{"ann",
                         {program("gcd-lcm", Verdict::match, "gcd-lcm.cpp", "",
                                  {judged("worked example", "6 36\n", "6 36\n")}),
                          program("square-cube", Verdict::differs, "square-cube.cpp", "",
                                  {judged("worked example", square, "moraba 9\nmoka'ab  27"),
                                   judged("again", square, square)}),
                          broken},
                         {},
                         false},
                        {"ben",
                         {program("gcd-lcm", Verdict::missing, "", "no gcd-lcm.cpp", {}),
                          program("square-cube", Verdict::missing, "", "no square-cube.cpp", {}),
                          program("sum-two", Verdict::match, "sum-two.cpp", "",
                                  {judged("worked example", "7", "7")})},
                         {},
                         false}};
    return nlohmann::json::parse(json_results(part));
}

TEST_F(Shards, APartThatNoCheckCouldHaveWrittenIsRefusedAndNothingIsWritten)
{
    using nlohmann::json;
    const auto first_case = [](json& part) -> json&
    { return part["submissions"][0]["programs"][1]["cases"][0]; };
    const std::string cube = "submissions[0].programs[1]";
    const std::string case_at = cube + ".cases[0]";
    const std::size_t falls_in = shard_of("ann", 2);
    const Forged forged[] = {
        {"a submission with a program more than the part grades",
         [](json& part) { part["submissions"][0]["programs"].push_back(part["programs"][0]); },
         "submissions[0].programs: 4 programs, where the part grades 3"},
        {"a submission with no program",
         [](json& part) { part["submissions"][0]["programs"] = json::array(); },
         "submissions[0].programs: 0 programs, where the part grades 3"},
        {"a submission's programs out of order",
         [](json& part) {
             std::swap(part["submissions"][0]["programs"][0],
                       part["submissions"][0]["programs"][1]);
         },
         "submissions[0].programs[0].program: \"square-cube\", where the part grades \"gcd-lcm\""},
        {"no program graded",
         [](json& part)
         {
             part["programs"] = json::array();
             for (json& s : part["submissions"])
                 s["programs"] = json::array();
         },
         "programs: none graded"},
        {"a program that is none of the collection's, with an escape sequence",
         [](json& part) { part["programs"][0] = "\x1b]0;owned\x07"; },
         "programs[0]: \"\\x1b]0;owned\\x07\" is no program of the collection"},
        {"a program twice", [](json& part) { part["programs"][1] = part["programs"][0]; },
         "programs[1]: \"gcd-lcm\" twice, or out of the collection's order"},
        {"2^62 parts",
         [](json& part) {
             part["shard"] = {{"part", 1}, {"of", std::size_t{1} << 62}};
         },
         "shard: part 1 of 4611686018427387904, where 1 <= part <= of <= 100000"},
        {"a count of parts past any whole number",
         [](json& part) {
             part["shard"] = {{"part", 1}, {"of", 1e300}};
         },
         "shard.of: not a whole number from 0 up"},
        {"a submission that falls in another part",
         [&](json& part) {
             part["shard"] = {{"part", 3 - falls_in}, {"of", 2}};
         },
         "submissions[0].name: \"ann\" falls in part " + std::to_string(falls_in) +
             " of 2, not in part " + std::to_string(3 - falls_in)},
        {"a submission that is no folder of a class",
         [](json& part) { part["submissions"][0]["name"] = "../.."; },
         "submissions[0].name: \"../..\" is not the name of a submission's folder"},
        {"a submission's name longer than a folder's",
         [](json& part) { part["submissions"][0]["name"] = std::string(256, 'a'); },
         "submissions[0].name: \"" + std::string(60, 'a') +
             "...\", 256 bytes, longer than a folder's name can be (255)"},
        {"a student's name longer than a folder's",
         [](json& part) {
             part["submissions"][0]["provenance"] = {{"student", std::string(256, 's')}};
         },
         "submissions[0].provenance.student: 256 bytes, more than a check writes (255)"},
        {"the late files of a submission whose name is longer than a folder's",
         [](json& part) {
             part["submissions"][0]["provenance"] = {{"late_of", std::string(256, 's')}};
         },
         "submissions[0].provenance.late_of: 256 bytes, more than a check writes (255)"},
        {"a submission marked both late and on time",
         [](json& part) {
             part["submissions"][0]["provenance"] = {{"marked_late", true},
                                                     {"marked_on_time", true}};
         },
         "submissions[0].provenance: a submission marked late is not marked on time too"},
        {"a commit that is no commit's id",
         [](json& part)
         {
             part["submissions"][0]["provenance"] = {{"commit", "HEAD~1"},
                                                     {"committed", "2027-01-15T23:59:00+01:00"}};
         },
         "submissions[0].provenance.commit: \"HEAD~1\" is no commit's id"},
        {"a commit with no time",
         [](json& part)
         {
             part["submissions"][0]["provenance"] = {
                 {"commit", "0123456789abcdef0123456789abcdef01234567"}};
         },
         "submissions[0].provenance: a commit and the time it was committed go together"},
        {"a commit's time that is none",
         [](json& part)
         {
             part["submissions"][0]["provenance"] = {
                 {"commit", "0123456789abcdef0123456789abcdef01234567"},
                 {"committed", "2027-02-30T10:00Z"}};
         },
         "submissions[0].provenance.committed: \"2027-02-30T10:00Z\" is no date and time"},
        {"dated by a commit it does not have",
         [](json& part)
         {
             part["submissions"][0]["handed_in"] = "2027-01-15T23:59:00+01:00";
             part["submissions"][0]["dated_by_commit"] = true;
         },
         "submissions[0].dated_by_commit: handed in at \"2027-01-15T23:59:00+01:00\", not at its "
         "commit's time"},
        {"a folder longer than a path", [](json& part) { part["folder"] = std::string(4097, 'f'); },
         "folder: 4097 bytes, longer than a path can be (4096)"},
        {"lines on weaker bounds longer than a check writes",
         [](json& part) {
             part["weaker"] = {std::string(4000, 'w'), std::string(97, 'w')};
         },
         "weaker: 4097 bytes in all, more than a check writes (4096 at most)"},
        {"a submission twice",
         [](json& part) { part["submissions"].push_back(part["submissions"][1]); },
         "submissions[2].name: \"ben\" is in the part twice"},
        {"two submissions in a check of one", [](json& part) { part["class"] = false; },
         "submissions: 2, where a check of one submission holds one at most"},
        {"a verdict that is none",
         [](json& part) { part["submissions"][0]["programs"][1]["verdict"] = "passed"; },
         cube + ".verdict: \"passed\" is no verdict"},
        {"a match with a case that counts and failed",
         [](json& part) { part["submissions"][0]["programs"][1]["verdict"] = "match"; },
         cube + ".verdict: match, yet a case that counts failed"},
        {"a case the checker failed on, in a program that differs",
         [&](json& part) { first_case(part)["reason"] = "checker"; },
         cube + ".verdict: differs, yet the checker failed on a case"},
        {"a program not graded for the checker's failure on none of its cases",
         [](json& part) { part["submissions"][0]["programs"][1]["verdict"] = "incomplete"; },
         cube + ".verdict: incomplete, yet the checker failed on no case"},
        {"a reason that is none, with an escape sequence",
         [&](json& part) { first_case(part)["reason"] = "\x1b[2J"; },
         case_at + ".reason: \"\\x1b[2J\" is no reason for a failure"},
        {"a failure without a reason", [&](json& part) { first_case(part)["reason"] = ""; },
         case_at + ".reason: \"\" is no reason for a failure"},
        {"a first difference past an output's end",
         [&](json& part) { first_case(part)["differs_at"] = 1000000; },
         case_at + ".differs_at: 1000000, past the end of an output of 20 bytes"},
        {"more bytes kept than the output has",
         [&](json& part) { first_case(part)["expected_size"] = 0; },
         case_at + ".expected: 21 bytes kept of an output of 0"},
        {"bytes in digits that are not hexadecimal",
         [&](json& part)
         {
             first_case(part).erase("actual");
             first_case(part)["actual_hex"] = "6g";
         },
         case_at + ".actual_hex: not hexadecimal digits in pairs"},
        {"seconds below 0", [&](json& part) { first_case(part)["seconds"] = -1; },
         case_at + ".seconds: not a number of seconds from 0 to 86400"},
        {"an uncounted case in a strict part",
         [&](json& part)
         {
             part["strict"] = true;
             first_case(part)["counted"] = false;
         },
         case_at + ".counted: false, in a part graded with --strict"},
        {"an empty submission with programs found",
         [](json& part) { part["submissions"][1]["empty"] = true; },
         "submissions[1].empty: nothing handed in, yet sum-two is match"},
        {"a file not graded with a code that is none",
         [](json& part)
         {
             part["submissions"][0]["not_graded"] = {
                 {{"path", "notes.txt"}, {"why", "no program of that name"}, {"code", "nope"}}};
         },
         "submissions[0].not_graded[0].code: \"nope\" is no code of a file not graded"},
        {"why a program ran no case, of another verdict",
         [](json& part) { part["submissions"][0]["programs"][2]["code"] = "too_large"; },
         "submissions[0].programs[2].code: too_large, of a program that is compile-error"},
        {"a box's sharing that is no code",
         [](json& part) { part["submissions"][0]["programs"][0]["shared"] = "everything"; },
         "submissions[0].programs[0].shared: \"everything\" is no code of a program whose box "
         "showed the machine's folders"},
        {"a box's sharing, of a program that ran no case",
         [](json& part) { part["submissions"][0]["programs"][2]["shared"] = "handed_in"; },
         "submissions[0].programs[2].shared: handed_in, of a program that ran no case"},
        {"why a program ran no case, of one that ran its cases",
         [](json& part) { part["submissions"][0]["programs"][0]["code"] = "missing"; },
         "submissions[0].programs[0].code: missing, of a program that is match"},
        {"a first difference on another line than its bytes say",
         [&](json& part) { first_case(part)["differs_line"] = 2; },
         case_at + ".differs_line: 2, where the first difference is on line 1"},
        {"an exit status of 0 for one that failed",
         [&](json& part) { first_case(part)["exit_code"] = 0; },
         case_at + ".exit_code: 0, where an exit status is 1 to 255"},
        {"a signal of a case whose output differs",
         [&](json& part) { first_case(part)["signal"] = 9; },
         case_at + ".signal: 9, of a case whose reason is \"output\""},
        {"more of standard error kept than it had",
         [&](json& part)
         {
             first_case(part)["stderr"] = "oops";
             first_case(part)["stderr_size"] = 2;
         },
         case_at + ".stderr: 4 bytes kept of an output of 2"},
        {"a digest that is none", [](json& part) { part["cases"] = "\x1b[0m"; },
         "cases: not a SHA-256 digest"},
        {"a source's digest of its names that is none",
         [](json& part)
         {
             json& p = part["submissions"][0]["programs"][0];
             p["source_digest"] = p["shape_digest"] = sha256("int main() {}");
             p["names_digest"] = "int main";
         },
         "submissions[0].programs[0].names_digest: not a SHA-256 digest"},
        {"a field of another type", [](json& part) { part["class"] = "yes"; },
         "class: not true or false"},
        {"a field missing", [](json& part) { part.erase("submissions"); }, "submissions: missing"},
    };
    const json honest = honest_part();
    // The honest part itself is merged.
    std::ofstream(path("honest.json")) << honest.dump();
    EXPECT_EQ(checker({"merge", path("honest.json")}).status.code, 1);
    for (std::size_t i = 0; i < std::size(forged); i++)
    {
        const Forged& f = forged[i];
        json part = honest;
        f.change(part);
        const std::string file = path("forged-" + std::to_string(i) + ".json");
        std::ofstream(file) << part.dump();
        const std::string out = path("out-" + std::to_string(i));
        const RunResult run =
            checker({"merge", file, "--json", out + ".json", "--junit", out + ".xml", "--csv",
                     out + ".csv", "--html", out + ".html", "--feedback", out});
        EXPECT_EQ(run.status.code, 2) << f.what;
        EXPECT_TRUE(same_bytes("check-exercises merge: " + file + ": " + f.said + "\n", run.err))
            << f.what;
        EXPECT_TRUE(same_bytes("", run.out.substr(0, 200))) << f.what;
        for (const char* made : {".json", ".xml", ".csv", ".html", ""})
            EXPECT_FALSE(std::filesystem::exists(out + made)) << f.what << ": " << out + made;
    }
}

// The class skipped ben's entry (a link, not a folder) and graded ann, whose name holds an
// escape sequence; a later part grades ben from a folder and ann again. ben is no longer
// skipped, and the warning on ann is one line, her name escaped.
TEST_F(Shards, AnEntrySkippedAndGradedLaterIsNoLongerSkipped)
{
    using nlohmann::json;
    json later = honest_part();
    later["submissions"][0]["name"] = "ann\x1b[2J";
    json class_part = later;
    class_part["submissions"].erase(1);
    class_part["skipped"] = {{{"path", "ben"}, {"why", "not a folder"}},
                             {{"path", "notes.txt"}, {"why", "not a folder"}}};
    std::ofstream(path("skipped-ben.json")) << class_part.dump();
    std::ofstream(path("ben-later.json")) << later.dump();
    const RunResult run = checker({"merge", "--replace", path("skipped-ben.json"),
                                   path("ben-later.json"), "--json", path("ben-graded.json")});
    ASSERT_EQ(run.status.code, 1) << run.err;
    const json merged = json::parse(file_bytes(path("ben-graded.json")));
    json names = json::array();
    for (const json& s : merged["submissions"])
        names.push_back(s["name"]);
    EXPECT_EQ(names, json::parse(R"(["ann\\x1b[2J", "ben"])"));
    EXPECT_EQ(merged["submissions"][1], later["submissions"][1]);
    EXPECT_EQ(merged["skipped"], json::parse(R"([{"path": "notes.txt", "why": "not a folder"}])"));
    const std::string warning = "ann\\x1b[2J: graded again in " + path("ben-later.json") +
                                ", whose results take the place of those in " +
                                path("skipped-ben.json");
    EXPECT_EQ(merged["warnings"], json::array({warning}));
    EXPECT_NE(run.out.find("\nwarning: " + warning + "\n"), std::string::npos) << run.out;
}

TEST_F(Shards, ThePartsNotMergedAreNamedInOneWarning)
{
    // Part 5 of 100000, which no submission of the class falls in.
    nlohmann::json lone = nlohmann::json::parse(file_bytes(path("1.json")));
    lone["shard"] = {{"part", 5}, {"of", 100000}};
    lone["submissions"] = nlohmann::json::array();
    std::ofstream(path("lone.json")) << lone.dump();
    const struct
    {
        std::vector<std::string> parts;
        std::string warning;
    } merges[] = {
        {{"2.json"},
         "warning: parts 1 and 3 of 3 are not among the parts merged: their "
         "submissions are missing\n"},
        {{"1.json", "3.json"},
         "warning: part 2 of 3 is not among the parts merged: its "
         "submissions are missing\n"},
        {{"lone.json"},
         "warning: parts 1-4 and 6-100000 of 100000 are not among the parts "
         "merged: their submissions are missing\n"},
    };
    for (const auto& m : merges)
    {
        std::vector<std::string> args = {"merge"};
        for (const std::string& part : m.parts)
            args.push_back(path(part));
        const RunResult run = checker(args);
        // The first warning is that one: the class itself gives none.
        const std::size_t at = run.out.find("\nwarning: ") + 1;
        EXPECT_TRUE(same_bytes(m.warning, run.out.substr(at, run.out.find('\n', at) + 1 - at)));
    }
}

// A part's lines are put together in a time that grows with their number, not with its
// square: 200000 warnings and as many files skipped, each different.
TEST_F(Shards, APartOfManyLinesIsMergedInSeconds)
{
    nlohmann::json many = honest_part();
    for (int i = 0; i < 200000; i++)
    {
        many["warnings"].push_back("w" + std::to_string(i));
        many["skipped"].push_back({{"path", "s" + std::to_string(i)}, {"why", "hidden"}});
    }
    std::ofstream(path("many.json")) << many.dump();
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = checker({"merge", path("many.json")});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status.code, 1) << run.err;
    EXPECT_LT(took.count(), 20) << "seconds";
}

// Whether every string of the JSON, as a reader decodes it, is fit text; the bytes of inputs
// and outputs are data, held exactly.
::testing::AssertionResult fit_strings(const nlohmann::json& value, const std::string& at = "")
{
    if (value.is_string())
        return fit_text(value.get<std::string>()) << " in " << at;
    if (!value.is_structured())
        return ::testing::AssertionSuccess();
    std::size_t index = 0;
    for (auto it = value.begin(); it != value.end(); ++it, index++)
    {
        const std::string key = value.is_object() ? it.key() : std::to_string(index);
        if (key == "input" || key == "expected" || key == "actual")
            continue;
        const ::testing::AssertionResult fit = fit_strings(*it, at + "/" + key);
        if (!fit)
            return fit;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(Shards, WhatAPartCarriesReachesNoTerminalPageOrFileRaw)
{
    // A title set, the screen cleared, a CSI of C1 and a right-to-left override.
    const std::string evil = "evil\x1b]0;owned\x07\x1b[2J\xc2\x9b"
                             "31m\xe2\x80\xae!";
    nlohmann::json part = honest_part();
    part["weaker"] = {"No box " + evil};
    part["warnings"] = {evil};
    part["skipped"] = {{{"path", evil}, {"why", evil}}};
    nlohmann::json& ann = part["submissions"][0];
    ann["name"] = evil;
    ann["provenance"] = {{"student", evil}, {"id", evil}, {"from", evil}, {"marked_late", true}};
    ann["not_graded"] = {{{"path", evil}, {"why", evil}}};
    ann["programs"][2]["compiler"] = {evil};
    ann["programs"][2]["why"] = evil;
    nlohmann::json& differs = ann["programs"][1];
    differs["found"] = evil;
    for (const char* key : {"name", "note", "summary", "input"})
        differs["cases"][0][key] = evil;
    differs["cases"][0]["detail"] = {evil, "expected: " + evil};
    std::ofstream(path("evil.json")) << part.dump();

    const std::string out = path("evil");
    const RunResult run = checker({"merge", path("evil.json"), "--json", out + ".json", "--junit",
                                   out + ".xml", "--html", out + ".html", "--feedback", out});
    ASSERT_EQ(run.status.code, 1) << run.err;
    const std::string first =
        "No box evil\\x1b]0;owned\\x07\\x1b[2J\\xc2\\x9b31m\\xe2\\x80\\xae!\n\n";
    EXPECT_TRUE(same_bytes(first, run.out.substr(0, first.size())));
    EXPECT_TRUE(fit_text(run.out));
    for (const std::string& file : {out + ".xml", out + ".html"})
        EXPECT_TRUE(fit_text(file_bytes(file))) << file;
    // The feedback files, one .txt and one .html for each submission.
    for (const auto& entry : std::filesystem::directory_iterator(out))
        EXPECT_TRUE(fit_text(file_bytes(entry.path()))) << entry.path();
    EXPECT_TRUE(fit_strings(nlohmann::json::parse(file_bytes(out + ".json"))));
    // The line on weaker bounds stands in the page and the JUnit file, and stays out of what is
    // handed back to a student.
    const std::string weaker = first.substr(0, first.size() - 2);
    const std::string handed_back = "Results for ben\n\n";
    EXPECT_TRUE(
        same_bytes(handed_back, file_bytes(out + "/ben.txt").substr(0, handed_back.size())));
    EXPECT_NE(file_bytes(out + ".html").find("<div class=\"weaker\"><p>" + weaker + "</p></div>"),
              std::string::npos);
    for (const std::string& file : {out + "/ben.txt", out + "/ben.html"})
        EXPECT_EQ(file_bytes(file).find("No box"), std::string::npos) << file;
    EXPECT_NE(file_bytes(out + ".xml")
                  .find("<property name=\"weaker-bounds\" value=\"" + weaker + "\"/>"),
              std::string::npos);
}

} // namespace
