// Locating a program among the files a student hands in, and which cases count: tables of the
// shapes real classes hand in, each with what must be graded and what must be listed as not.
#include "checking.hpp"
#include "ignore.hpp"
#include "judge.hpp"
#include "locate.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{

// Two programs of the collection, and two whose names fit the same file.
const Catalogue kCatalogue{{{"gcd-lcm", "number-theory"},
                            {"even-odd", "number-theory"},
                            {"ab-c", "drills"},
                            {"a-bc", "drills"}},
                           {"number-theory", "drills"},
                           {{"gcd-lcm", "number-theory"}, {"ab-c", "drills"}, {"a-bc", "drills"}}};

// What a file holds: a source, an executable of this machine, a Windows program, a file with
// no run permission, nothing at all; or it is a named pipe.
enum Content
{
    // A short C++ text in mode 0644, whatever the path is called: notes.txt and
    // .vscode/settings.json get the same bytes as a .cpp file.
    source,
    // The first line of a shell script in mode 0755, which is enough for a file to count as an
    // executable in the rows below.
    executable,
    // Begins with MZ, the mark of a Windows program, and gets mode 0755, so it is the bytes and
    // not the permission that rule it out.
    windows,
    // The same bytes and mode as source; it stands for a program that cannot be run only because
    // its path has no extension.
    no_permission,
    empty_executable,
    pipe
};

// One entry of a submission, which hand_in makes on disk along with the folders above it.
struct Handed
{
    // Relative to the folder handed in, with '/' between its parts. An absolute path would replace
    // that folder when the two are joined.
    std::string path;
    Content content;
};

// One submission and what take_inventory must say of it. Only the entry for gcd-lcm is checked;
// the other graded programs are left out of account.
struct Shape
{
    // Names the row in the message of a failed check, as all rows run within one test.
    std::string what;
    std::vector<Handed> files;
    std::string found; // what is graded as gcd-lcm; empty: missing
    Located::Kind kind;
    // True where the spelling or the extension departs from the program's name and .cpp, as in
    // gcd_lcm.cc or gcd-lcm/gcd-lcm.cxx. The spelling of a subsystem's folder does not count:
    // Number_Theory/gcd-lcm.cpp gives false.
    bool name_differs;
    // The whole list expected, in its order. The rows fill in path and why alone, since the test
    // compares just these two; code, program and other are checked through kCoded.
    std::vector<NotGraded> not_graded;
};

// Where several files fit gcd-lcm, the rows fix which one wins: a source before an executable, and
// the exact name before a near one, so gcd-lcm/main.cpp is graded and GCD-LCM.cpp is listed. The
// list goes by path and not by the order of handing in: the last row hands in a.out, notes.txt,
// .vscode and even-odd.cpp, and expects .vscode, a.out, even-odd.cpp, notes.txt.
const Shape kShapes[] = {
    {"the exact name", {{"gcd-lcm.cpp", source}}, "gcd-lcm.cpp", Located::source, false, {}},
    {"the name in capitals", {{"GCD-LCM.cpp", source}}, "GCD-LCM.cpp", Located::source, true, {}},
    {"underscores and .cc", {{"gcd_lcm.cc", source}}, "gcd_lcm.cc", Located::source, true, {}},
    {"a blank and .C", {{"Gcd Lcm.C", source}}, "Gcd Lcm.C", Located::source, true, {}},
    {"no hyphen and .c++", {{"gcdlcm.c++", source}}, "gcdlcm.c++", Located::source, true, {}},
    {"a folder with main.cpp",
     {{"gcd-lcm/main.cpp", source}},
     "gcd-lcm/main.cpp",
     Located::source,
     false,
     {}},
    {"main.cpp in a folder of a near name",
     {{"GCD_LCM/main.cpp", source}},
     "GCD_LCM/main.cpp",
     Located::source,
     true,
     {}},
    {"a folder named like its source",
     {{"gcd-lcm/gcd-lcm.cxx", source}},
     "gcd-lcm/gcd-lcm.cxx",
     Located::source,
     true,
     {}},
    {"an IDE's project folder",
     {{"gcd-lcm/gcd-lcm/gcd-lcm.cpp", source}, {"gcd-lcm/gcd-lcm.sln", source}},
     "gcd-lcm/gcd-lcm/gcd-lcm.cpp",
     Located::source,
     false,
     {{"gcd-lcm/gcd-lcm.sln", "named like gcd-lcm, but not .cpp"}}},
    {"the collection's layout",
     {{"number-theory/gcd-lcm/main.cpp", source}},
     "number-theory/gcd-lcm/main.cpp",
     Located::source,
     false,
     {}},
    {"a subsystem's folder",
     {{"Number_Theory/gcd-lcm.cpp", source}},
     "Number_Theory/gcd-lcm.cpp",
     Located::source,
     false,
     {}},
    {"a src folder", {{"src/gcd-lcm.cpp", source}}, "src/gcd-lcm.cpp", Located::source, false, {}},
    {"the wrong subsystem's folder",
     {{"drills/gcd-lcm.cpp", source}},
     "",
     Located::missing,
     false,
     {{"drills/gcd-lcm.cpp", "named like gcd-lcm, but not where gcd-lcm is looked for (see the "
                             "forms in the README)"}}},
    {"a C source, and a C++ source kept under another extension",
     {{"gcd-lcm.c", source}, {"gcd-lcm.cpp.txt", source}},
     "",
     Located::missing,
     false,
     {{"gcd-lcm.c", "a C source: the course's programs are C++ (.cpp)"},
      {"gcd-lcm.cpp.txt", "named like gcd-lcm, but not .cpp"}}},
    {"an executable alone", {{"gcd-lcm", executable}}, "gcd-lcm", Located::executable, false, {}},
    {"a stale build beside its source",
     {{"gcd-lcm", executable}, {"gcd-lcm.cpp", source}},
     "gcd-lcm.cpp",
     Located::source,
     false,
     {{"gcd-lcm", "an executable shadowed by a source, often a stale build (gcd-lcm.cpp was "
                  "graded)"}}},
    {"two sources, the exact name first",
     {{"GCD-LCM.cpp", source}, {"gcd-lcm/main.cpp", source}},
     "gcd-lcm/main.cpp",
     Located::source,
     false,
     {{"GCD-LCM.cpp", "another source of gcd-lcm (gcd-lcm/main.cpp was graded)"}}},
    {"a Windows program",
     {{"gcd-lcm.exe", windows}},
     "gcd-lcm.exe",
     Located::not_executable,
     true,
     {}},
    {"a Windows program beside the source",
     {{"gcd-lcm.exe", windows}, {"gcd-lcm.cpp", source}},
     "gcd-lcm.cpp",
     Located::source,
     false,
     {{"gcd-lcm.exe",
       "a Windows program (PE), not one for this machine (gcd-lcm.cpp was graded)"}}},
    {"no run permission",
     {{"gcd-lcm", no_permission}},
     "gcd-lcm",
     Located::not_executable,
     false,
     {}},
    {"a name that fits two programs",
     {{"gcd-lcm.cpp", source}, {"ABC.cpp", source}},
     "gcd-lcm.cpp",
     Located::source,
     false,
     {{"ABC.cpp", "its name fits ab-c and a-bc; it is graded as neither"}}},
    {"files of no program, hidden ones and a program not graded",
     {{"gcd-lcm.cpp", source},
      {"a.out", executable},
      {"notes.txt", source},
      {".vscode/settings.json", source},
      {"even-odd.cpp", source}},
     "gcd-lcm.cpp",
     Located::source,
     false,
     {{".vscode", "hidden"},
      {"a.out", "no program of that name"},
      {"even-odd.cpp", "even-odd is not among the programs graded"},
      {"notes.txt", "no program of that name"}}},
};

// Makes one file of a submission below folder, with the bytes and the permissions its content
// calls for. Tests call it once for each file, and files may share a folder.
void hand_in(const std::string& folder, const Handed& file)
{
    const fs::path path = fs::path(folder) / file.path;
    // Does nothing where the folders exist already, so a second file in the same folder is no
    // error.
    fs::create_directories(path.parent_path());
    if (file.content == pipe)
    {
        // A pipe has to be made and left before the stream below: opening a pipe for writing waits
        // until some reader opens it, and the test would hang.
        mkfifo(path.c_str(), 0644);
        return;
    }
    std::ofstream out(path, std::ios::binary);
    if (file.content == windows)
        out << "MZ\x90";
    else if (file.content == executable)
        out << "#!/bin/sh\n";
    else if (file.content != empty_executable)
        out << "int main() {}\n";
    // Closing writes out the buffered bytes, so the file is complete before its mode is set and
    // the inventory reads it.
    out.close();
    // A new file gets no run permission from the stream, so it is given here; chmod also sets the
    // mode exactly, whatever the umask.
    chmod(path.c_str(), file.content == no_permission || file.content == source ? 0644 : 0755);
}

// Each row is laid out on disk, inventoried and compared in full: the file taken for gcd-lcm, how
// it was taken, and the list of files not graded.
TEST(Locate, FindsEachShapeAndListsWhatItDoesNotGrade)
{
    for (const Shape& shape : kShapes)
    {
        // Made anew for each row, so that files of one shape are not found in the next.
        const Scratch scratch;
        for (const Handed& file : shape.files)
            hand_in(scratch.path(), file);
        const Inventory inventory = take_inventory(fs::canonical(scratch.path()), kCatalogue);
        // One entry is due for each graded program, a missing one included. The check stops the
        // test on failure, so front() below is not called on an empty list.
        ASSERT_EQ(inventory.programs.size(), kCatalogue.graded.size());
        // gcd-lcm stands first among the graded programs of kCatalogue. Each use of front() on
        // programs in these tests rests on that order.
        const Located& gcd_lcm = inventory.programs.front();
        EXPECT_EQ(gcd_lcm.shown, shape.found) << shape.what;
        EXPECT_EQ(gcd_lcm.kind, shape.kind) << shape.what;
        EXPECT_EQ(gcd_lcm.name_differs, shape.name_differs) << shape.what;
        // Stops the test where the lengths differ, for the loop below indexes both lists by the
        // length of the expected one.
        ASSERT_EQ(inventory.not_graded.size(), shape.not_graded.size()) << shape.what;
        for (std::size_t i = 0; i < shape.not_graded.size(); i++)
        {
            EXPECT_EQ(inventory.not_graded[i].path, shape.not_graded[i].path) << shape.what;
            EXPECT_EQ(inventory.not_graded[i].why, shape.not_graded[i].why) << shape.what;
        }
        // Holds for the rows with a missing program too: a file that cannot be graded still makes
        // the submission more than empty.
        EXPECT_FALSE(inventory.empty) << shape.what;
    }
}

// What the rules read of a file not graded, whatever the words: its code, the program it
// concerns, and the other file or program.
struct Coded
{
    std::string what;
    std::vector<Handed> files;
    // The entry of the list that the row is about; other entries may stand beside it unchecked.
    std::string path;
    Unlisted code;
    // Empty where the file fits no program. Where its name fits two, this is the first of them, as
    // ab-c for ABC.cpp.
    std::string program;
    // What it holds depends on the code: the file graded instead for shadowed, second_source,
    // second_form and the pipe beside a source, the second program for ambiguous, and otherwise
    // nothing.
    std::string other;
};

// Pairs of rows mark where one code gives way to another: helper.c fits no program and is
// no_program, while GCD_LCM.c is c_source. In the row of two executables the last two fields look
// alike but differ in sense: the first gcd-lcm is the program, the second the path of the file
// graded.
const Coded kCoded[] = {
    {"named like a program, in the wrong subsystem's folder",
     {{"drills/gcd-lcm.cpp", source}},
     "drills/gcd-lcm.cpp",
     Unlisted::named_like,
     "gcd-lcm",
     ""},
    {"a name that fits two programs",
     {{"ABC.cpp", source}},
     "ABC.cpp",
     Unlisted::ambiguous,
     "ab-c",
     "a-bc"},
    {"a stale build",
     {{"gcd-lcm", executable}, {"gcd-lcm.cpp", source}},
     "gcd-lcm",
     Unlisted::shadowed,
     "gcd-lcm",
     "gcd-lcm.cpp"},
    {"a Windows program beside the source",
     {{"gcd-lcm.exe", windows}, {"gcd-lcm.cpp", source}},
     "gcd-lcm.exe",
     Unlisted::shadowed,
     "gcd-lcm",
     "gcd-lcm.cpp"},
    {"a second source",
     {{"GCD-LCM.cpp", source}, {"gcd-lcm/main.cpp", source}},
     "GCD-LCM.cpp",
     Unlisted::second_source,
     "gcd-lcm",
     "gcd-lcm/main.cpp"},
    {"a second executable",
     {{"gcd-lcm", executable}, {"gcd-lcm.exe", executable}},
     "gcd-lcm.exe",
     Unlisted::second_form,
     "gcd-lcm",
     "gcd-lcm"},
    {"a pipe in a program's place, beside its source",
     {{"gcd-lcm.cpp", source}, {"gcd-lcm/main.cpp", pipe}},
     "gcd-lcm/main.cpp",
     Unlisted::special,
     "gcd-lcm",
     "gcd-lcm.cpp"},
    {"a pipe of no program", {{"fifo", pipe}}, "fifo", Unlisted::special, "", ""},
    {"a program not graded",
     {{"even-odd.cpp", source}},
     "even-odd.cpp",
     Unlisted::not_selected,
     "even-odd",
     ""},
    {"a hidden folder", {{".vscode/settings.json", source}}, ".vscode", Unlisted::hidden, "", ""},
    {"a file of no program", {{"notes.txt", source}}, "notes.txt", Unlisted::no_program, "", ""},
    {"a C source of no program", {{"helper.c", source}}, "helper.c", Unlisted::no_program, "", ""},
    {"a C source named like a program",
     {{"GCD_LCM.c", source}},
     "GCD_LCM.c",
     Unlisted::c_source,
     "gcd-lcm",
     ""},
    {"a C main in a program's folder",
     {{"gcd-lcm/main.c", source}},
     "gcd-lcm/main.c",
     Unlisted::c_source,
     "gcd-lcm",
     ""},
    {"a program's name with another extension",
     {{"gcd-lcm.txt", source}},
     "gcd-lcm.txt",
     Unlisted::other_extension,
     "gcd-lcm",
     ""},
};

// Checks the codes apart from the wording, so a sentence reworded in why breaks kShapes and not
// this test.
TEST(Locate, EachFileNotGradedCarriesItsCodeAndWhatItConcerns)
{
    for (const Coded& coded : kCoded)
    {
        const Scratch scratch;
        for (const Handed& file : coded.files)
            hand_in(scratch.path(), file);
        const Inventory inventory = take_inventory(fs::canonical(scratch.path()), kCatalogue);
        // Looked up by path and not by position, since a row states one entry and not the whole
        // list.
        const auto found = std::find_if(inventory.not_graded.begin(), inventory.not_graded.end(),
                                        [&](const NotGraded& n) { return n.path == coded.path; });
        // Has to stop the test, as found is dereferenced in the lines below.
        ASSERT_NE(found, inventory.not_graded.end()) << coded.what;
        // Compared by name so that a failure prints words; std::string on one side makes it a
        // comparison of characters and not of pointers.
        EXPECT_EQ(name_of(found->code), std::string(name_of(coded.code))) << coded.what;
        EXPECT_EQ(found->program, coded.program) << coded.what;
        EXPECT_EQ(found->other, coded.other) << coded.what;
    }
}

// One folder is filled step by step and inventoried after each: with nothing and then with a
// hidden file it is empty, and readme.txt, though of no program, ends that.
TEST(Locate, AFolderOfHiddenFilesAloneIsEmpty)
{
    const Scratch scratch;
    EXPECT_TRUE(take_inventory(scratch.path(), kCatalogue).empty);
    hand_in(scratch.path(), {".DS_Store", source});
    EXPECT_TRUE(take_inventory(scratch.path(), kCatalogue).empty);
    hand_in(scratch.path(), {"readme.txt", source});
    EXPECT_FALSE(take_inventory(scratch.path(), kCatalogue).empty);
}

// The submission is alice, and the file both links lead to lies beside it. The link named like a
// program takes that program's place as outside; the other is listed with its reason.
TEST(Locate, ALinkOutOfTheSubmissionIsNotFollowed)
{
    const Scratch scratch;
    fs::create_directory(scratch.path() + "/alice");
    // The target exists and is a source, so the links are refused for where they lead and not for
    // being broken.
    hand_in(scratch.path(), {"elsewhere.cpp", source});
    // A relative target is read from the link's own folder: alice/../elsewhere.cpp is
    // elsewhere.cpp at the top of the scratch folder.
    fs::create_symlink("../elsewhere.cpp", scratch.path() + "/alice/gcd-lcm.cpp");
    fs::create_symlink("../elsewhere.cpp", scratch.path() + "/alice/notes");
    // Only alice is inventoried. Were it the whole scratch folder, the target would lie within and
    // the test would show nothing.
    const Inventory inventory =
        take_inventory(fs::canonical(scratch.path() + "/alice"), kCatalogue);
    EXPECT_EQ(inventory.programs.front().kind, Located::outside);
    // The entry is for notes; the link gcd-lcm.cpp is reported through programs and is not listed
    // a second time.
    ASSERT_EQ(inventory.not_graded.size(), 1U);
    EXPECT_EQ(inventory.not_graded.front().why, "a link out of the folder");
}

// A folder of a build's many files beside the source is not looked into, and the source is
// still found; a link to a folder within the submission is looked into under its own name.
TEST(Locate, ALargeFolderHidesNothingAndALinkedFolderIsFollowedWithin)
{
    const Scratch scratch;
    hand_in(scratch.path(), {"gcd-lcm.cpp", source});
    // All 501 files must come back as one entry, the folder with a closing slash, and not as 501.
    for (int i = 0; i < 501; i++)
        hand_in(scratch.path(), {"build/" + std::to_string(i) + ".o", source});
    Inventory inventory = take_inventory(fs::canonical(scratch.path()), kCatalogue);
    EXPECT_EQ(inventory.programs.front().shown, "gcd-lcm.cpp");
    ASSERT_EQ(inventory.not_graded.size(), 1U);
    EXPECT_EQ(inventory.not_graded.front().path, "build/");

    const Scratch linked;
    hand_in(linked.path(), {"mine/main.cpp", source});
    // The target is relative to the folder the link lies in, so it is mine beside it and stays
    // within the submission.
    fs::create_directory_symlink("mine", linked.path() + "/gcd-lcm");
    inventory = take_inventory(fs::canonical(linked.path()), kCatalogue);
    // The path shown goes through the link, and not by mine/main.cpp, where the file really lies;
    // the name of the link is what makes it gcd-lcm.
    EXPECT_EQ(inventory.programs.front().shown, "gcd-lcm/main.cpp");
    EXPECT_EQ(inventory.programs.front().kind, Located::source);
}

// A folder and whether looks_like_submission must take it for one student's work and not for a
// class of students' folders.
struct Top
{
    std::string what;
    std::vector<Handed> files;
    bool submission;
};

// One fitting entry at the top is enough, whatever lies beside it, as Gcd_Lcm.cpp beside bob
// shows. A program inside a folder of some other name, as in alice, does not count, but a src
// folder is looked into. even-odd counts though kCatalogue does not grade it, so the question is
// put to all its programs.
const Top kTops[] = {
    {"students' folders", {{"alice/gcd-lcm.cpp", source}, {"bob/main.cpp", source}}, false},
    {"a program's source at the top", {{"Gcd_Lcm.cpp", source}, {"bob/x.cpp", source}}, true},
    {"a program's folder", {{"gcd-lcm/main.cpp", source}}, true},
    {"a subsystem's folder", {{"number-theory/x.txt", source}}, true},
    {"a src folder with a program", {{"src/even-odd.cpp", source}}, true},
    {"a src folder without one", {{"src/notes.cpp", source}}, false},
    {"an executable", {{"even-odd", executable}}, true},
    {"hidden entries only", {{".gcd-lcm.cpp", source}, {"__MACOSX/gcd-lcm.cpp", source}}, false},
};

TEST(Locate, TellsASubmissionFromAClassByWhatLiesAtTheTop)
{
    for (const Top& top : kTops)
    {
        const Scratch scratch;
        for (const Handed& file : top.files)
            hand_in(scratch.path(), file);
        EXPECT_EQ(looks_like_submission(scratch.path(), kCatalogue), top.submission) << top.what;
    }
}

// Which pattern, if any, a file or folder of a submission is ignored by.
struct Ignored
{
    // Relative to the submission. Nothing is made on disk for these rows: ignored_by gets the path
    // and the folder flag alone.
    std::string path;
    bool folder;
    std::string by; // empty: none
};

const std::vector<std::string> kPatterns = {"README.md", "*.o",       "docs/*.pdf",
                                            "build/",    "./LICENSE", "./grading/"};

const Ignored kIgnored[] = {
    {"README.md", false, "README.md"},
    {"week3/README.md", false, "README.md"}, // a base name, at any depth
    {"readme.md", false, ""},                // as the shell matches it: in its letter case
    {"gcd-lcm/main.o", false, "*.o"},
    {"docs/manual.pdf", false, "docs/*.pdf"},
    {"docs/old/manual.pdf", false, ""}, // '*' stands for no '/'
    {"week3/docs/manual.pdf", false, ""},
    {"build", true, "build/"},
    {"gcd-lcm/build", true, "build/"},
    {"build", false, ""}, // a file named like a folder's pattern
    {"LICENSE", false, "./LICENSE"},
    {"week3/LICENSE", false, ""}, // "./" is the submission's own folder alone
    {"grading", true, "./grading/"},
    {"week3/grading", true, ""},
    {"gcd-lcm.cpp", false, ""},
};

TEST(Ignore, MatchesTheBaseNameOrWithASlashThePathAsTheShellDoes)
{
    for (const Ignored& i : kIgnored)
        EXPECT_EQ(ignored_by(kPatterns, i.path, i.folder), i.by) << i.path;
    // An empty answer means that the pattern can be used; otherwise the answer is not empty, and
    // its wording is left open here.
    for (const std::string fit : {"README.md", "docs/*.pdf", "build/", "./x"})
        EXPECT_EQ(unfit_pattern(fit), "") << fit;
    // Nothing at all, a path from the root, a prefix with no name after it, and a path with an
    // empty part.
    for (const std::string unfit : {"", "/README.md", "./", "docs//x"})
        EXPECT_NE(unfit_pattern(unfit), "") << unfit;
}

// What is ignored is listed as such and not looked into; a submission of nothing else is empty.
TEST(Ignore, AnInventoryOfIgnoredFilesAloneIsEmpty)
{
    const Scratch scratch;
    hand_in(scratch.path(), {"README.md", source});
    hand_in(scratch.path(), {"src/gcd-lcm.cpp", source});
    hand_in(scratch.path(), {".gitignore", source});
    // src/ covers the folder that holds the only source, so gcd-lcm must come out as missing.
    Inventory inventory = take_inventory(scratch.path(), kCatalogue, "", {"README.md", "src/"});
    EXPECT_TRUE(inventory.empty);
    EXPECT_EQ(inventory.programs.front().kind, Located::missing);
    // Sorted by path these are .gitignore, README.md and src, so the two ignored ones are at 1 and
    // 2.
    ASSERT_EQ(inventory.not_graded.size(), 3U);
    EXPECT_EQ(inventory.not_graded[1].path, "README.md");
    EXPECT_EQ(inventory.not_graded[1].why, "ignored, for it matches README.md");
    EXPECT_EQ(inventory.not_graded[2].path, "src");
    EXPECT_EQ(name_of(inventory.not_graded[2].code), std::string("ignored"));
    // The same files without the pattern for src: the source is found again, and the submission is
    // no longer empty.
    inventory = take_inventory(scratch.path(), kCatalogue, "", {"README.md"});
    EXPECT_FALSE(inventory.empty);
    EXPECT_EQ(inventory.programs.front().shown, "src/gcd-lcm.cpp");
}

// The cases of one program by whether they are open, and which of them count; both lists run in
// step, case by case.
struct Counting
{
    std::vector<bool> open;
    bool strict;
    std::vector<bool> counted;
};

// The first two rows differ in strict alone: with the middle case open, it is left out of a
// grading that is not strict and counted in a strict one.
const Counting kCounting[] = {
    {{false, true, false}, false, {true, false, true}},
    {{false, true, false}, true, {true, true, true}},
    // A program whose cases are all open has nothing else to be judged by.
    {{true, true}, false, {true, true}},
    {{}, false, {}},
};

TEST(OpenCases, CountOnlyInAStrictGradingOrWhereNoOtherCaseIs)
{
    for (const Counting& c : kCounting)
    {
        // Made at its full size before any address is taken; growing it later could move the cases
        // and leave the pointers dangling.
        std::vector<Case> cases(c.open.size());
        std::vector<const Case*> pointers;
        for (std::size_t i = 0; i < cases.size(); i++)
        {
            cases[i].open = c.open[i];
            pointers.push_back(&cases[i]);
        }
        EXPECT_EQ(counted_cases(pointers, c.strict), c.counted);
    }
}

} // namespace
