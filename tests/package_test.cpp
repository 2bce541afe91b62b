// The Debian package, made by CPack from this build as `make package` makes it from a build of
// its own: its control fields, its files, its checker run where it is unpacked and as it lies
// once installed in /usr, its manual pages, and lintian.
#include "checking.hpp"
#include "programs.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const std::string kBuild = fs::weakly_canonical(fs::path(EXERCISE_BIN_DIR) / "..").string();

std::string first_line(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

struct Package
{
    RunResult cpack;
    std::string path; // where the package must be, by its Debian name
};

// The package, made once in each test process, into a folder of its own. CPack first brings
// the build up to date (it runs make in the build folder), so the test processes that make it
// take turns, on a lock in the build folder.
const Package& package()
{
    static const Scratch folder;
    static const Package made = []
    {
        Package p;
        p.cpack =
            run_in(folder.path(), {"flock", kBuild + "/packaging/cpack.lock", "cpack", "--config",
                                   kBuild + "/CPackConfig.cmake", "-B", folder.path()});
        const std::string arch = first_line(run_in("/", {"dpkg", "--print-architecture"}).out);
        p.path = folder.path() + "/course-exercises_" + PROJECT_VERSION + "_" + arch + ".deb";
        return p;
    }();
    return made;
}

// The package, or a failure that says why there is none.
::testing::AssertionResult made(const Package& p)
{
    if (!exited_with(p.cpack, 0))
        return ::testing::AssertionFailure() << "cpack: " << said(p.cpack);
    if (fs::is_regular_file(p.path))
        return ::testing::AssertionSuccess();
    std::string there;
    for (const auto& entry : fs::directory_iterator(fs::path(p.path).parent_path()))
        there += " " + entry.path().filename().string();
    return ::testing::AssertionFailure() << "no " << p.path << "; made:" << there;
}

// The package unpacked into `folder`; the folder, or "" where dpkg-deb failed.
std::string unpack_into(const Scratch& folder)
{
    const RunResult unpack = run_in("/", {"dpkg-deb", "-x", package().path, folder.path()});
    EXPECT_TRUE(exited_with(unpack, 0)) << said(unpack);
    return exited_with(unpack, 0) ? folder.path() : "";
}

// The package unpacked once in each test process, for the tests that only read it.
const std::string& unpacked()
{
    static const Scratch root;
    static const std::string folder = unpack_into(root);
    return folder;
}

// The options that a --help of the checker lists: the names that start each entry's line,
// after two blanks.
std::set<std::string> options_in_help(const std::string& help)
{
    std::set<std::string> options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);)
    {
        if (!line.starts_with("  -"))
            continue;
        std::istringstream names(line.substr(2, line.find(' ', 2) - 2));
        for (std::string name; std::getline(names, name, ',');)
            if (name.starts_with("--"))
                options.insert(name);
    }
    return options;
}

// The words that the entries of a manual page's section start with: the line after each .TP,
// with roff's fonts and escapes taken out, split at blanks and commas.
std::set<std::string> entry_names(const std::string& section)
{
    std::set<std::string> names;
    for (std::size_t at = section.find("\n.TP\n"); at != std::string::npos;
         at = section.find("\n.TP\n", at + 1))
    {
        const std::string roff = section.substr(at + 5, section.find('\n', at + 5) - at - 5);
        std::string tag;
        for (std::size_t i = 0; i < roff.size(); i++)
            if (roff[i] != '\\' || i + 1 == roff.size())
                tag += roff[i] == ',' ? ' ' : roff[i];
            else if (roff[i + 1] == 'f') // a font: \fB, \fR, ...
                i += 2;
            else if (roff[i + 1] == '-')
                tag += roff[++i];
            else // a spacing escape: \, or \/
                i++;
        std::istringstream words(tag);
        for (std::string word; words >> word;)
            names.insert(word);
    }
    return names;
}

// A manual page's roff source, where a minus sign is written \-.
std::string roff_of(const std::string& page)
{
    const RunResult gunzip = run_in("/", {"gzip", "-dc", page});
    EXPECT_TRUE(exited_with(gunzip, 0)) << page << ": " << said(gunzip);
    return gunzip.out;
}

std::string in_roff(const std::string& name)
{
    std::string escaped;
    for (const char ch : name)
        escaped += ch == '-' ? std::string("\\-") : std::string(1, ch);
    return escaped;
}

// The command that grades the fixture's sum-two with a checker of the package, with a cache of the
// test's own.
std::vector<std::string> grade_sum_two(const std::string& checker, const Scratch& cache)
{
    return {"XDG_CACHE_HOME=" + cache.path(), checker, "--programs", "sum-two",
            std::string(FIXTURES_DIR) + "/class/layouts"};
}

} // namespace

TEST(Package, IsNamedAfterItsVersionAndDependsOnBubblewrapAndItsLibraries)
{
    const Package& p = package();
    ASSERT_TRUE(made(p));
    const RunResult fields = run_in("/", {"dpkg-deb", "--field", p.path});
    ASSERT_TRUE(exited_with(fields, 0)) << said(fields);
    // Each field on its line; a continued line (the long description) starts with a blank.
    std::map<std::string, std::string> control;
    std::istringstream lines(fields.out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != ' ')
            control[line.substr(0, line.find(':'))] = line.substr(line.find(':') + 2);
    EXPECT_EQ(control["Package"], "course-exercises");
    EXPECT_EQ(control["Version"], PROJECT_VERSION);
    EXPECT_EQ("course-exercises_" + control["Version"] + "_" + control["Architecture"] + ".deb",
              fs::path(p.path).filename().string());
    for (const char* field : {"Maintainer", "Section", "Priority", "Description"})
        EXPECT_FALSE(control[field].empty()) << field << " is missing:\n" << fields.out;

    // The box's bubblewrap, and what dpkg-shlibdeps finds the checker and the programs linked
    // to, each with the least version that has the symbols they use.
    std::map<std::string, std::string> depends;
    std::istringstream list(control["Depends"]);
    std::string entry;
    while (std::getline(list, entry, ','))
    {
        const std::size_t name = entry.find_first_not_of(' ');
        const std::size_t end = entry.find(' ', name);
        depends[entry.substr(name, end - name)] = end == std::string::npos ? "" : entry.substr(end);
    }
    EXPECT_TRUE(depends.contains("bubblewrap")) << control["Depends"];
    for (const char* library : {"libc6", "libstdc++6", "libseccomp2", "libarchive13"})
        EXPECT_TRUE(depends[library].starts_with(" (>= ")) << library << ": " << control["Depends"];
}

TEST(Package, HoldsTheProgramsCasesManualsDocumentationAndCompletionUnderUsrAlone)
{
    const Package& p = package();
    ASSERT_TRUE(made(p));
    const RunResult listing = run_in("/", {"dpkg-deb", "--contents", p.path});
    ASSERT_TRUE(exited_with(listing, 0)) << said(listing);

    std::set<std::string> wanted = {
        "./usr/bin/check-exercises",
        "./usr/libexec/course-exercises/box-init",
        "./usr/share/man/man1/check-exercises.1.gz",
        "./usr/share/man/man7/course-exercises.7.gz",
        "./usr/share/doc/course-exercises/README.md",
        "./usr/share/doc/course-exercises/copyright",
        "./usr/share/doc/course-exercises/changelog.gz",
        "./usr/share/doc/course-exercises/examples/assignment.json",
        "./usr/share/doc/course-exercises/examples/assignment.schema.json",
        "./usr/share/doc/course-exercises/examples/handed-in.json",
        "./usr/share/doc/course-exercises/examples/hidden-cases/square-cube.json",
        "./usr/share/bash-completion/completions/check-exercises",
    };
    for (const ProgramInfo& program : kPrograms)
    {
        wanted.insert("./usr/bin/" + program.name);
        wanted.insert("./usr/share/man/man1/" + program.name + ".1.gz");
        wanted.insert("./usr/share/course-exercises/cases/" + program.name + ".json");
    }

    // Each line: mode, owner/group, size, date, time, path.
    std::set<std::string> files;
    std::istringstream lines(listing.out);
    std::string mode, owner, size, date, time, path;
    while (lines >> mode >> owner >> size >> date >> time >> path)
    {
        EXPECT_EQ(owner, "root/root") << path;
        EXPECT_TRUE(path.starts_with("./usr/")) << path;
        if (mode[0] == 'd')
        {
            EXPECT_EQ(mode, "drwxr-xr-x") << path;
            continue;
        }
        files.insert(path);
        const bool executable =
            path.starts_with("./usr/bin/") || path.starts_with("./usr/libexec/");
        EXPECT_EQ(mode, executable ? "-rwxr-xr-x" : "-rw-r--r--") << path;
    }
    std::set<std::string> missing, extra;
    std::set_difference(wanted.begin(), wanted.end(), files.begin(), files.end(),
                        std::inserter(missing, missing.end()));
    std::set_difference(files.begin(), files.end(), wanted.begin(), wanted.end(),
                        std::inserter(extra, extra.end()));
    EXPECT_EQ(missing, std::set<std::string>{}) << "not in the package";
    EXPECT_EQ(extra, std::set<std::string>{}) << "in the package, but not wanted there";
}

// The checker run from where it is unpacked must take the cases that lie beside it, not those
// of the source tree that this build also knows: a case planted in the unpacked cases fails.
TEST(Package, UnpackedCheckerGradesWithTheCasesBesideIt)
{
    ASSERT_TRUE(made(package()));
    const Scratch root;
    ASSERT_NE(unpack_into(root), "");
    const Scratch cache;
    const std::vector<std::string> grade =
        grade_sum_two(root.path() + "/usr/bin/check-exercises", cache);
    RunResult run = run_in("/", grade);
    ASSERT_TRUE(exited_with(run, 0)) << said(run);
    EXPECT_NE(run.out.find("\n1 of 1 programs match\n"), std::string::npos) << run.out;

    const std::string cases = root.path() + "/usr/share/course-exercises/cases/sum-two.json";
    ASSERT_TRUE(fs::is_regular_file(cases)) << cases << " is not in the package";
    nlohmann::json file = nlohmann::json::parse(file_bytes(cases));
    file["cases"].push_back(
        {{"name", "planted in the unpacked cases"}, {"input", "1 1"}, {"output", "3"}});
    std::ofstream(cases) << file.dump();
    run = run_in("/", grade);
    EXPECT_TRUE(exited_with(run, 1)) << said(run);
    EXPECT_NE(run.out.find("planted in the unpacked cases"), std::string::npos) << run.out;
}

// Installed, the package lies in /usr, which the box shows read-only, with our programs and
// cases covered in it. The test lays the unpacked package over /usr, in a mount namespace of
// its own, so that the machine's /usr stays as it is.
TEST(Package, CheckerInstalledInUsrGradesInItsBox)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can lay the package over /usr in a mount namespace";
    ASSERT_TRUE(made(package()));
    ASSERT_NE(unpacked(), "");
    const std::vector<std::string> over_usr = {
        "unshare",
        "--mount",
        "--propagation",
        "private",
        "sh",
        "-c",
        "mount -t overlay overlay -o \"lowerdir=$1/usr:/usr\" /usr && shift && exec env \"$@\"",
        "sh",
        unpacked()};
    std::vector<std::string> probe = over_usr;
    probe.push_back("true");
    const RunResult laid = run_in("/", probe);
    if (!exited_with(laid, 0))
        GTEST_SKIP() << "this machine cannot lay a folder over /usr: " << said(laid);

    const Scratch cache;
    std::vector<std::string> command = over_usr;
    const std::vector<std::string> grade = grade_sum_two("/usr/bin/check-exercises", cache);
    command.insert(command.end(), grade.begin(), grade.end());
    const RunResult run = run_in("/", command);
    EXPECT_TRUE(exited_with(run, 0)) << said(run);
    EXPECT_NE(run.out.find("\n1 of 1 programs match\n"), std::string::npos) << run.out;
}

// check-exercises(1) is made from the checker's --help, so its options name every option that
// the checker lists, and its merge command's every option of merge --help; course-exercises(7)
// names every program.
TEST(Package, ManualPagesNameEveryOptionAndEveryProgram)
{
    ASSERT_TRUE(made(package()));
    const std::string checker = unpacked() + "/usr/bin/check-exercises";
    const std::string manual = roff_of(unpacked() + "/usr/share/man/man1/check-exercises.1.gz");
    const struct
    {
        std::vector<std::string> args;
        std::string section;
    } commands[] = {
        {{"--help"}, "OPTIONS"},
        {{"merge", "--help"}, "\"THE MERGE COMMAND\""},
    };
    for (const auto& command : commands)
    {
        const std::size_t start = manual.find("\n.SH " + command.section + "\n");
        ASSERT_NE(start, std::string::npos) << command.section << " is missing:\n" << manual;
        const std::string section = manual.substr(start, manual.find("\n.SH ", start + 1) - start);
        const std::set<std::string> entries = entry_names(section);
        std::vector<std::string> args = {checker};
        args.insert(args.end(), command.args.begin(), command.args.end());
        const RunResult help = run_in("/", args);
        ASSERT_TRUE(exited_with(help, 0)) << said(help);
        const std::set<std::string> options = options_in_help(help.out);
        EXPECT_GT(options.size(), 5u) << help.out;
        for (const std::string& option : options)
            EXPECT_TRUE(entries.contains(option))
                << option << " is not an entry of " << command.section << ":\n"
                << section;
    }

    const std::string collection =
        roff_of(unpacked() + "/usr/share/man/man7/course-exercises.7.gz");
    for (const ProgramInfo& program : kPrograms)
        EXPECT_NE(collection.find("\n.B " + in_roff(program.name) + "\n"), std::string::npos)
            << program.name << " is not in course-exercises(7)";
}

TEST(Package, LintianFindsNoErrorOrWarning)
{
    ASSERT_TRUE(made(package()));
    const RunResult lintian =
        run_in("/", {"lintian", "--fail-on", "error,warning", package().path});
    EXPECT_TRUE(exited_with(lintian, 0)) << said(lintian);
}
