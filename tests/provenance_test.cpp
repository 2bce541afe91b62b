// Who handed a submission in, and when: a course site's folder names give the student and the
// id, a git repository its commit and when it was made, which is the hand-in time where the
// teacher's file of dates does not name the submission. The classes are made here, from our own
// sources; the repositories with the git command, which the checker itself never runs.
#include "checking.hpp"
#include "output_check.hpp"
#include "provenance.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const std::string kSumTwo = std::string(CASES_SOURCE_DIR) + "/../formulas/sum-two/main.cpp";

struct SiteName
{
    std::string folder;
    std::string student; // empty: the name is not a site's
    std::string id;
};

const SiteName kSiteNames[] = {
    {"Ann Lee_123456_assignsubmission_file_", "Ann Lee", "123456"},
    {"Zoë Ångström_7_assignsubmission_onlinetext_", "Zoë Ångström", "7"},
    {"王小明_654321_assignsubmission_file", "王小明", "654321"},
    {"Ann_Lee_99_assignsubmission_file_", "Ann_Lee", "99"},
    {"ann_2", "", ""},
    {"Ann Lee_12a_assignsubmission_file_", "", ""},
    {"_123_assignsubmission_file_", "", ""},
    {" _123_assignsubmission_file_", "", ""},
    {"Ann Lee_123_assignsubmission_", "", ""},
    {"Ann Lee_123_assignsubmission_File_", "", ""},
    {"Ann Lee_assignsubmission_file_", "", ""},
    {"Ann Lee_123_assignsubmission_file_.zip", "", ""},
};

TEST(Provenance, ACourseSitesFolderNameGivesTheStudentAndTheIdAndNoOtherNameDoes)
{
    for (const SiteName& n : kSiteNames)
    {
        Provenance p;
        read_site_name(n.folder, p);
        EXPECT_EQ(p.student, n.student) << n.folder;
        EXPECT_EQ(p.id, n.id) << n.folder;
    }
}

const nlohmann::json* submission_named(const nlohmann::json& results, const std::string& name)
{
    for (const auto& s : results["submissions"])
        if (s["name"] == name)
            return &s;
    return nullptr;
}

// A course site's download: a folder a student, named by the site; and one named otherwise.
TEST(SiteDownload, EachSubmissionIsShownByItsStudentAndIdAndKeyedByItsFolder)
{
    const Scratch scratch;
    const std::string folder = scratch.path() + "/class";
    for (const char* student :
         {"Zoë Ångström_123456_assignsubmission_file_", "王小明_654321_assignsubmission_file_"})
        hand_in_file(folder + "/" + student + "/sum-two.cpp", file_bytes(kSumTwo), false);
    fs::create_directories(folder + "/ann_2");
    const RunResult run =
        checker({"--programs", "sum-two", "--json", scratch.path() + "/r.json", "--csv",
                 scratch.path() + "/r.csv", "--html", scratch.path() + "/r.html", "--feedback",
                 scratch.path() + "/feedback", folder});
    ASSERT_TRUE(exited_with(run, 1)) << said(run);
    for (const std::string line :
         {"\n== Zoë Ångström (123456) ==\nsum-two: match", "\n== ann_2 ==\nnothing handed in\n",
          "\nsubmission             sum-two  total\n"
          "Zoë Ångström (123456)  ok       1/1\n"
          "ann_2                  none     0/1\n"
          "王小明 (654321)        ok       1/1\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    EXPECT_TRUE(same_bytes("submission,name,id,matching,selected,sum-two,sum-two:passed,"
                           "sum-two:counted,commit,committed,marked_late\r\n"
                           "Zoë Ångström_123456_assignsubmission_file_,Zoë Ångström,123456,1,1,"
                           "match,5,5,,,no\r\n"
                           "ann_2,ann_2,,0,1,nothing-handed-in,0,5,,,no\r\n"
                           "王小明_654321_assignsubmission_file_,王小明,654321,1,1,match,5,5,,,"
                           "no\r\n",
                           file_bytes(scratch.path() + "/r.csv")));
    const nlohmann::json json = nlohmann::json::parse(file_bytes(scratch.path() + "/r.json"));
    const nlohmann::json* cjk = submission_named(json, "王小明_654321_assignsubmission_file_");
    ASSERT_NE(cjk, nullptr);
    EXPECT_EQ((*cjk)["provenance"].dump(), R"({"id":"654321","student":"王小明"})");
    const nlohmann::json* plain = submission_named(json, "ann_2");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->contains("provenance"));
    EXPECT_NE(file_bytes(scratch.path() + "/r.html").find("<h2>王小明 (654321)</h2>"),
              std::string::npos);
    // The feedback is the folder's, and names its student.
    EXPECT_TRUE(
        file_bytes(scratch.path() + "/feedback/Zoë Ångström_123456_assignsubmission_file_.txt")
            .starts_with("Results for Zoë Ångström (123456)\n\n"));
}

// One student's folders of two kinds of hand-in are one submission, their files together: a
// program in both is graded from the first and the other listed, and an archive in one is
// unpacked as a submission's one archive is.
TEST(SiteDownload, OneStudentsFoldersOfTwoKindsAreOneSubmission)
{
    const Scratch scratch;
    const std::string folder = scratch.path() + "/class";
    const std::string file = "Jane Doe_123456_assignsubmission_file_";
    const std::string text = "Jane Doe_123456_assignsubmission_onlinetext_";
    hand_in_file(folder + "/" + file + "/sum-two.cpp", file_bytes(kSumTwo), false);
    hand_in_file(folder + "/" + text + "/onlinetext.html", "<p>done</p>\n", false);
    hand_in_file(folder + "/" + text + "/sum-two.cpp", "int main() {}\n", false);
    hand_in_file(folder + "/Ann Lee_7_assignsubmission_onlinetext_/onlinetext.html",
                 "<p>in the archive</p>\n", false);
    hand_in_file(scratch.path() + "/work/sum-two.cpp", file_bytes(kSumTwo), false);
    fs::create_directories(folder + "/Ann Lee_7_assignsubmission_file_");
    ASSERT_TRUE(exited_with(
        run_in(folder + "/Ann Lee_7_assignsubmission_file_",
               {"tar", "czf", "work.tar.gz", "-C", scratch.path() + "/work", "sum-two.cpp"}),
        0));
    const RunResult run = checker({"--programs", "sum-two", "--json", scratch.path() + "/r.json",
                                   "--csv", scratch.path() + "/r.csv", folder});
    ASSERT_TRUE(exited_with(run, 0)) << said(run);
    EXPECT_TRUE(same_bytes("submission,name,id,matching,selected,sum-two,sum-two:passed,"
                           "sum-two:counted,commit,committed,marked_late\r\n"
                           "Ann Lee_7_assignsubmission_file_,Ann Lee,7,1,1,match,5,5,,,no\r\n"
                           "Jane Doe_123456_assignsubmission_file_,Jane Doe,123456,1,1,match,5,5,"
                           ",,no\r\n",
                           file_bytes(scratch.path() + "/r.csv")));
    const nlohmann::json json = nlohmann::json::parse(file_bytes(scratch.path() + "/r.json"));
    ASSERT_EQ(json["submissions"].size(), 2U) << json["submissions"].dump(1);
    const nlohmann::json* jane = submission_named(json, file);
    ASSERT_NE(jane, nullptr);
    EXPECT_EQ((*jane)["programs"][0]["found"], file + "/sum-two.cpp");
    const nlohmann::json not_graded = {
        {{"code", "no_program"},
         {"path", text + "/onlinetext.html"},
         {"why", "no program of that name"}},
        {{"code", "second_source"},
         {"path", text + "/sum-two.cpp"},
         {"why", "another source of sum-two (" + file + "/sum-two.cpp was graded)"}}};
    EXPECT_EQ((*jane)["not_graded"], not_graded) << (*jane)["not_graded"].dump(1);
    EXPECT_NE(run.out.find("\n== Jane Doe (123456) ==\nsum-two: match"), std::string::npos)
        << run.out;
    const nlohmann::json* ann = submission_named(json, "Ann Lee_7_assignsubmission_file_");
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ((*ann)["provenance"]["from"], "Ann Lee_7_assignsubmission_file_/work.tar.gz");
}

// A git command as the tests make repositories: no configuration of the machine's, fixed
// names and dates.
RunResult git(const std::string& folder, const std::vector<std::string>& args,
              const std::string& date = "2027-01-10T12:00:00+01:00")
{
    std::vector<std::string> command = {"git",
                                        "-c",
                                        "init.defaultBranch=main",
                                        "-c",
                                        "user.name=Student",
                                        "-c",
                                        "user.email=student@example.org",
                                        "-c",
                                        "commit.gpgsign=false"};
    command.insert(command.end(), args.begin(), args.end());
    return run_in(folder, command,
                  {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null",
                   "GIT_AUTHOR_DATE=" + date, "GIT_COMMITTER_DATE=" + date});
}

// A repository of our sum-two, committed at `date`: its commit's id.
std::string repository(const std::string& folder, const std::string& date)
{
    hand_in_file(folder + "/sum-two.cpp", file_bytes(kSumTwo), false);
    if (!exited_with(git(folder, {"init", "-q"}), 0) ||
        !exited_with(git(folder, {"add", "sum-two.cpp"}), 0) ||
        !exited_with(git(folder, {"commit", "-q", "-m", "sum-two"}, date), 0))
        return "";
    const RunResult head = git(folder, {"rev-parse", "HEAD"});
    return head.out.substr(0, head.out.find('\n'));
}

// A repository whose configuration runs a command wherever a git command would read it: a file
// system monitor, hooks, and a filter on every file. Each command leaves the marker.
void make_hostile(const std::string& folder, const std::string& marker)
{
    const std::string touch = "\"touch " + marker + "\"";
    std::ofstream(folder + "/.git/config", std::ios::app)
        << "[core]\n\tfsmonitor = " << touch << "\n\thooksPath = " << folder
        << "/hooks\n[filter \"mark\"]\n\tclean = " << touch << "\n\tsmudge = " << touch
        << "\n\tprocess = " << touch << "\n";
    std::ofstream(folder + "/.gitattributes") << "* filter=mark\n";
    for (const char* hook : {"post-checkout", "pre-commit", "post-index-change"})
        hand_in_file(folder + "/hooks/" + hook, "#!/bin/sh\ntouch " + marker + "\n", true);
}

// Students' repositories, graded by an assignment whose deadline is the 15th at 23:59 (+01:00):
// one committed before it, one after, one after it whose date in the teacher's file is before
// it, one hostile, one broken and one whose .git is a file pointing elsewhere.
class Repositories : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        scratch_ = new Scratch;
        const std::string c = path("class/");
        commits_["early"] = repository(c + "early", "2027-01-15T12:00:00+01:00");
        commits_["late"] = repository(c + "late", "2027-01-17T09:30:00+01:00");
        commits_["dated"] = repository(c + "dated", "2027-01-20T10:00:00+02:00");
        commits_["hostile"] = repository(c + "hostile", "2027-01-14T08:00:00-05:00");
        make_hostile(c + "hostile", path("marker"));
        repository(c + "broken", "2027-01-14T08:00:00Z");
        std::ofstream(c + "broken/.git/refs/heads/main")
            << "0123456789abcdef0123456789abcdef01234567\n";
        hand_in_file(c + "elsewhere/sum-two.cpp", file_bytes(kSumTwo), false);
        std::ofstream(c + "elsewhere/.git") << "gitdir: " << c << "early/.git\n";
        hand_in_file(c + "linked/sum-two.cpp", file_bytes(kSumTwo), false);
        fs::create_directory_symlink(c + "early/.git", c + "linked/.git");
        repository(c + "borrowed", "2027-01-14T08:00:00Z");
        std::ofstream(c + "borrowed/.git/objects/info/alternates") << c << "early/.git/objects\n";
        // The work handed in as an archive that the repository holds, committed two days late.
        hand_in_file(path("work/sum-two.cpp"), file_bytes(kSumTwo), false);
        hand_in_file(c + "archived/README", "sum-two\n", false);
        const std::string late = "2027-01-17T09:30:00+01:00";
        if (exited_with(run_in(c + "archived",
                               {"tar", "czf", "work.tar.gz", "-C", path("work"), "sum-two.cpp"}),
                        0) &&
            exited_with(git(c + "archived", {"init", "-q"}), 0) &&
            exited_with(git(c + "archived", {"add", "work.tar.gz"}), 0) &&
            exited_with(git(c + "archived", {"commit", "-q", "-m", "sum-two"}, late), 0))
            commits_["archived"] = git(c + "archived", {"rev-parse", "HEAD"}).out.substr(0, 40);
        fs::remove(c + "archived/README");
        std::ofstream(path("week.json"))
            << R"({"version": 1, "programs": {"sum-two": 1}, "late": {"deadline":)"
               R"( "2027-01-15T23:59:00+01:00", "per_day": 0.1, "dates": "dates.json"}})";
        std::ofstream(path("dates.json")) << R"({"dated": "2027-01-15T20:00:00+01:00"})";
        whole_ = grade({});
    }

    static void TearDownTestSuite()
    {
        delete scratch_;
    }

    static std::string path(const std::string& name)
    {
        return scratch_->path() + "/" + name;
    }

    // The class graded by the assignment, its results in files named after `as`.
    static RunResult grade(std::vector<std::string> args, const std::string& as = "whole")
    {
        args.insert(args.end(), {"--assignment", path("week.json"), "--json", path(as + ".json"),
                                 "--csv", path(as + ".csv"), "--class", path("class")});
        return checker(args);
    }

    static Scratch* scratch_;
    static std::map<std::string, std::string> commits_;
    static RunResult whole_;
};

Scratch* Repositories::scratch_ = nullptr;
std::map<std::string, std::string> Repositories::commits_;
RunResult Repositories::whole_;

struct Dated
{
    std::string submission;
    std::string committed;
    std::string handed_in; // empty: none
    bool by_commit;
    int late_days;
    std::string points; // the report's line
};

const Dated kDated[] = {
    {"early", "2027-01-15T12:00:00+01:00", "2027-01-15T12:00:00+01:00", true, 0,
     "points: 1 of 1; on time by its commit date; passed, the pass mark is 1"},
    {"late", "2027-01-17T09:30:00+01:00", "2027-01-17T09:30:00+01:00", true, 2,
     "points: 0.8 of 1; handed in 2 days late by its commit date, 0.2 of 1 taken off; not passed, "
     "the pass mark is 1"},
    {"dated", "2027-01-20T10:00:00+02:00", "2027-01-15T20:00:00+01:00", false, 0,
     "points: 1 of 1; passed, the pass mark is 1"},
    {"hostile", "2027-01-14T08:00:00-05:00", "2027-01-14T08:00:00-05:00", true, 0,
     "points: 1 of 1; on time by its commit date; passed, the pass mark is 1"},
};

TEST_F(Repositories, TheCommitAndItsDateAreRecordedAndTheDateIsTheHandInTimeUnlessTheFileSaysSo)
{
    ASSERT_TRUE(exited_with(whole_, 1)) << said(whole_);
    const nlohmann::json json = nlohmann::json::parse(file_bytes(path("whole.json")));
    for (const Dated& d : kDated)
    {
        const nlohmann::json* s = submission_named(json, d.submission);
        ASSERT_NE(s, nullptr) << d.submission;
        ASSERT_EQ(commits_[d.submission].size(), 40U) << d.submission;
        EXPECT_EQ((*s)["provenance"]["commit"], commits_[d.submission]) << s->dump();
        EXPECT_EQ((*s)["provenance"]["committed"], d.committed) << s->dump();
        EXPECT_EQ((*s)["handed_in"], d.handed_in) << s->dump();
        EXPECT_EQ(s->value("dated_by_commit", false), d.by_commit) << s->dump();
        EXPECT_EQ((*s)["late_days"], d.late_days) << s->dump();
        // What is graded is the working tree as it was handed in.
        EXPECT_EQ((*s)["programs"][0]["verdict"], "match") << s->dump();
        const std::string heading = "== " + d.submission + " ==\ncommit " +
                                    commits_[d.submission].substr(0, 12) + ", committed " +
                                    d.committed + "\nsum-two: match";
        EXPECT_NE(whole_.out.find(heading), std::string::npos) << heading << "\n" << whole_.out;
        EXPECT_NE(whole_.out.find("\n" + d.points + "\n"), std::string::npos) << d.points << "\n"
                                                                              << whole_.out;
    }
    const std::string csv = file_bytes(path("whole.csv"));
    EXPECT_NE(csv.find("\r\nlate,late,,1,1,match,5,5,1,0.8,1,0.8,no,2,0.2," + commits_["late"] +
                       ",2027-01-17T09:30:00+01:00,no\r\n"),
              std::string::npos)
        << csv;
}

// Work graded from the archive that a repository holds is dated by the repository's commit.
TEST_F(Repositories, WorkGradedFromAnArchiveItsRepositoryHoldsHasTheCommitsDate)
{
    ASSERT_TRUE(exited_with(whole_, 1)) << said(whole_);
    const nlohmann::json json = nlohmann::json::parse(file_bytes(path("whole.json")));
    const nlohmann::json* s = submission_named(json, "archived");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(commits_["archived"].size(), 40U);
    EXPECT_EQ((*s)["provenance"]["from"], "work.tar.gz") << s->dump();
    EXPECT_EQ((*s)["provenance"]["commit"], commits_["archived"]) << s->dump();
    EXPECT_EQ((*s)["provenance"]["committed"], "2027-01-17T09:30:00+01:00") << s->dump();
    EXPECT_TRUE(s->value("dated_by_commit", false)) << s->dump();
    EXPECT_EQ((*s)["late_days"], 2) << s->dump();
    EXPECT_EQ((*s)["programs"][0]["verdict"], "match") << s->dump();
}

// No command of the repository's ran while it was graded; and git itself, run on a copy of it,
// runs one.
TEST_F(Repositories, AHostileRepositorysCommandsNeverRun)
{
    ASSERT_TRUE(exited_with(whole_, 1)) << said(whole_);
    EXPECT_FALSE(fs::exists(path("marker")));
    fs::copy(path("class/hostile"), path("hostile"), fs::copy_options::recursive);
    git(path("hostile"), {"status"});
    EXPECT_TRUE(fs::exists(path("marker")));
}

TEST_F(Repositories, ARepositoryThatCannotBeReadOrPointsElsewhereIsAWarningAndStillGraded)
{
    const nlohmann::json json = nlohmann::json::parse(file_bytes(path("whole.json")));
    const std::string graded = ", which is not followed: no commit is recorded, and its files are "
                               "graded as they are";
    const std::string undated =
        ": no date in " + path("dates.json") + ", so the late rule takes it as on time";
    const std::vector<std::string> expected = {
        "borrowed: its .git reaches outside it (a link, objects borrowed or a common folder)" +
            graded,
        "broken: its repository cannot be read (",
        "elsewhere: its .git is a file or a link" + graded,
        "linked: its .git is a file or a link" + graded,
        "borrowed" + undated,
        "broken" + undated,
        "elsewhere" + undated,
        "linked" + undated};
    ASSERT_EQ(json["warnings"].size(), expected.size()) << json["warnings"].dump(1);
    for (std::size_t i = 0; i < expected.size(); i++)
        if (i == 1)
            EXPECT_TRUE(json["warnings"][i].get<std::string>().starts_with(expected[i]) &&
                        json["warnings"][i].get<std::string>().ends_with(
                            "): no commit is recorded, and its files are graded as they are"))
                << json["warnings"][i];
        else
            EXPECT_EQ(json["warnings"][i], expected[i]);
    for (const char* name : {"borrowed", "broken", "elsewhere", "linked"})
    {
        const nlohmann::json* s = submission_named(json, name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_FALSE(s->contains("provenance")) << s->dump();
        EXPECT_EQ((*s)["programs"][0]["verdict"], "match") << s->dump();
    }
}

// Graded in two parts and merged, the class has every commit, date and late day of the whole.
TEST_F(Repositories, MergedPartsCarryTheCommitsAndTheDatesOfTheWhole)
{
    const auto without_seconds = [](nlohmann::json submissions)
    {
        for (auto& s : submissions)
            for (auto& p : s["programs"])
                for (auto& c : p["cases"])
                    c.erase("seconds");
        return submissions.dump(1);
    };
    grade({"--shard", "1/2"}, "1");
    grade({"--shard", "2/2"}, "2");
    const RunResult merged = checker({"merge", path("1.json"), path("2.json"), "--json",
                                      path("merged.json"), "--csv", path("merged.csv")});
    ASSERT_TRUE(exited_with(merged, 1)) << said(merged);
    EXPECT_TRUE(same_bytes(file_bytes(path("whole.csv")), file_bytes(path("merged.csv"))));
    const nlohmann::json whole = nlohmann::json::parse(file_bytes(path("whole.json")));
    const nlohmann::json parts = nlohmann::json::parse(file_bytes(path("merged.json")));
    EXPECT_TRUE(
        same_bytes(without_seconds(whole["submissions"]), without_seconds(parts["submissions"])));
}

// Repositories that point libgit2 at what is not theirs: FIFOs where it would block, a sparse
// configuration and packed refs of 2 GiB that it would read whole, links below .git to another
// repository, and includes of files elsewhere. Each is read from its plain files alone, or not at
// all.
class RepositoryAttacks : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        scratch_ = new Scratch;
        const std::string c = path("class/");
        const std::string other = repository(path("other"), "2027-01-25T10:00:00Z");
        const std::string objects = other.substr(0, 2);
        ASSERT_EQ(mkfifo(path("fifo").c_str(), 0666), 0);
        int minute = 10;
        for (const char* name : {"fifo-config", "sparse-config", "fifo-include", "shadow-include",
                                 "fifo-ref", "linked-ref", "linked-objects", "sparse-refs"})
            commits_[name] =
                repository(c + name, "2027-01-14T08:" + std::to_string(minute++) + ":00Z");
        fs::remove(c + "fifo-config/.git/config");
        ASSERT_EQ(mkfifo((c + "fifo-config/.git/config").c_str(), 0666), 0);
        fs::resize_file(c + "sparse-config/.git/config", std::uintmax_t{2} << 30);
        std::ofstream(c + "fifo-include/.git/config", std::ios::app)
            << "[include]\n\tpath = " << path("fifo") << "\n";
        std::ofstream(c + "shadow-include/.git/config", std::ios::app)
            << "[include]\n\tpath = /etc/shadow\n";
        std::ofstream(c + "sparse-refs/.git/packed-refs") << "# pack-refs with: peeled\n";
        fs::resize_file(c + "sparse-refs/.git/packed-refs", std::uintmax_t{2} << 30);
        fs::remove(c + "fifo-ref/.git/refs/heads/main");
        ASSERT_EQ(mkfifo((c + "fifo-ref/.git/refs/heads/main").c_str(), 0666), 0);
        // Another repository's branch and commit, reached through links.
        fs::remove_all(c + "linked-ref/.git/refs/heads");
        fs::create_directory_symlink(path("other/.git/refs/heads"),
                                     c + "linked-ref/.git/refs/heads");
        for (const char* name : {"linked-ref", "linked-objects"})
        {
            fs::remove_all(c + name + "/.git/objects/" + objects);
            fs::create_directory_symlink(path("other/.git/objects/" + objects),
                                         c + name + "/.git/objects/" + objects);
        }
        std::ofstream(c + "linked-objects/.git/refs/heads/main") << other << "\n";
    }

    static void TearDownTestSuite()
    {
        delete scratch_;
    }

    static std::string path(const std::string& name)
    {
        return scratch_->path() + "/" + name;
    }

    // The class graded within a bound, as `prefix` runs it: each submission's recorded commit
    // ("" where none is) and the warnings.
    static void expect_read_safely(const std::vector<std::string>& prefix, const std::string& as)
    {
        std::vector<std::string> bounded = {"/usr/bin/timeout", "60"};
        bounded.insert(bounded.end(), prefix.begin(), prefix.end());
        const RunResult run =
            checker({"--no-cache", "--json", path(as), "--class", path("class")}, {}, bounded);
        // The other programs are missing.
        ASSERT_TRUE(exited_with(run, 1)) << said(run);
        const nlohmann::json json = nlohmann::json::parse(file_bytes(path(as)));
        const std::string graded = "): no commit is recorded, and its files are graded as they are";
        const std::map<std::string, std::string> refused = {
            {"fifo-ref", ".git/refs/heads/main is not a plain file"},
            {"linked-ref", ".git/refs/heads is a link"},
            {"sparse-refs", ".git/packed-refs is larger than what is read of a repository"},
            {"linked-objects",
             ".git/objects/" +
                 file_bytes(path("class/linked-objects/.git/refs/heads/main")).substr(0, 2) +
                 " is a link"}};
        std::vector<std::string> expected;
        for (const auto& [name, why] : refused)
            expected.push_back(name + ": its repository cannot be read (" + why + graded);
        EXPECT_EQ(json["warnings"], nlohmann::json(expected)) << json["warnings"].dump(1);
        for (const auto& [name, commit] : commits_)
        {
            const nlohmann::json* s = submission_named(json, name);
            ASSERT_NE(s, nullptr) << name;
            ASSERT_EQ(commit.size(), 40U) << name;
            EXPECT_EQ(find_program(json, name, "sum-two")->value("verdict", ""), "match") << name;
            const std::string recorded = s->value("/provenance/commit"_json_pointer, "");
            EXPECT_EQ(recorded, refused.contains(name) ? "" : commit) << name;
        }
    }

    static Scratch* scratch_;
    static std::map<std::string, std::string> commits_;
};

Scratch* RepositoryAttacks::scratch_ = nullptr;
std::map<std::string, std::string> RepositoryAttacks::commits_;

TEST_F(RepositoryAttacks, AreReadFromTheirPlainFilesAloneAndNeverBlockTheCheck)
{
    expect_read_safely({}, "own.json");
}

// As an ordinary user, whom the system stops at less than the links and FIFOs: alike.
TEST_F(RepositoryAttacks, AreReadAlikeByAnOrdinaryUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the checker as another user";
    for (const auto& entry : fs::recursive_directory_iterator(scratch_->path()))
        (void)!lchown(entry.path().c_str(), 61234, 61234);
    (void)!chown(scratch_->path().c_str(), 61234, 61234);
    expect_read_safely(
        {"/usr/bin/setpriv", "--reuid=61234", "--regid=61234", "--clear-groups", "--inh-caps=-all"},
        "user.json");
}

} // namespace
