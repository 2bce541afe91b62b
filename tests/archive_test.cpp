// Archives taken as folders: what is unpacked and what is refused, tried in-process on archives
// written here with libarchive's own writer; then classes given as archives, and a submission
// that hands in an archive, graded through the checker.
#include "archive.hpp"
#include "checking.hpp"
#include "descriptor.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <locale.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace
{

const std::string kSources = std::string(CASES_SOURCE_DIR) + "/..";

enum class Form
{
    zip,
    zip_utf8, // names flagged as UTF-8, as course sites, Python, Java, 7-Zip and macOS write them
    tar_utf8, // names beyond ASCII in a pax header, in UTF-8, as GNU tar and Python write them
    tar,
    tar_gz,
    tar_xz
};

// An entry as it is written: a file of `bytes` (and `zeros` zero bytes after them), a folder, a
// link to `link`, or any other type.
struct Entry
{
    std::string path;
    std::string bytes = {};
    mode_t type = AE_IFREG;
    mode_t perm = 0644;
    std::string link = {};
    bool hard = false;
    std::size_t zeros = 0;
};

void write_archive(const std::string& file, Form form, const std::vector<Entry>& entries)
{
    // The flag, and a pax header's name, are written where the writer's locale is UTF-8.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    const bool in_utf8 = form == Form::zip_utf8 || form == Form::tar_utf8;
    const locale_t before = uselocale(in_utf8 ? utf8 : uselocale(locale_t{}));
    archive* a = archive_write_new();
    if (form == Form::zip || form == Form::zip_utf8)
        archive_write_set_format_zip(a);
    else
        archive_write_set_format_pax_restricted(a);
    if (form == Form::zip_utf8)
        archive_write_set_options(a, "hdrcharset=UTF-8");
    if (form == Form::tar_gz)
        archive_write_add_filter_gzip(a);
    if (form == Form::tar_xz)
        archive_write_add_filter_xz(a);
    ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK) << archive_error_string(a);
    const std::string zeros(1 << 20, '\0');
    for (const Entry& e : entries)
    {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.perm);
        if (e.type == AE_IFREG && !e.hard)
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size() + e.zeros));
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.link.c_str());
        if (e.hard)
            archive_entry_set_hardlink(entry, e.link.c_str());
        if (e.type == AE_IFCHR)
            archive_entry_set_rdev(entry, makedev(1, 3));
        ASSERT_GE(archive_write_header(a, entry), ARCHIVE_WARN) << archive_error_string(a);
        archive_write_data(a, e.bytes.data(), e.bytes.size());
        for (std::size_t left = e.zeros; left > 0; left -= std::min(left, zeros.size()))
            archive_write_data(a, zeros.data(), std::min(left, zeros.size()));
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    uselocale(before);
}

// The entries of the folder's files, each under `top` where it is given.
std::vector<Entry> entries_of(const std::string& folder, const std::string& top)
{
    std::vector<Entry> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            entries.push_back({(fs::path(top) / fs::relative(e.path(), folder)).string(),
                               file_bytes(e.path().string())});
    return entries;
}

Unpacked unpack_file(const std::string& file, const std::string& into, UnpackBudget& budget)
{
    const Descriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    return unpack(fd.get(), into, budget);
}

// Everything that lies beneath `folder`, as paths from it.
std::vector<std::string> everything_in(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        found.push_back(fs::relative(e.path(), folder).string());
    std::sort(found.begin(), found.end());
    return found;
}

struct Refused
{
    const char* what;
    std::function<std::vector<Entry>(const std::string& outside)> entries;
    ArchiveFault fault;
    std::string entry; // "@" stands for the folder outside
};

const Refused kRefused[] = {
    {"a step up",
     [](const std::string&) {
         return std::vector<Entry>{{"../escape", "x"}};
     },
     ArchiveFault::climbs, "../escape"},
    {"a step up midway",
     [](const std::string&) {
         return std::vector<Entry>{{"a/b.cpp", "x"}, {"a/../../escape", "x"}};
     },
     ArchiveFault::climbs, "a/../../escape"},
    {"an absolute path",
     [](const std::string& outside) {
         return std::vector<Entry>{{outside + "/escape", "x"}};
     },
     ArchiveFault::absolute, "@/escape"},
    {"a link out, then a file through it",
     [](const std::string& outside) {
         return std::vector<Entry>{{"link", "", AE_IFLNK, 0777, outside}, {"link/escape", "x"}};
     },
     ArchiveFault::link, "link"},
    {"a hard link",
     [](const std::string& outside) {
         return std::vector<Entry>{{"a.cpp", "x"}, {"b.cpp", "", AE_IFREG, 0644, outside, true}};
     },
     ArchiveFault::link, "b.cpp"},
    {"a FIFO",
     [](const std::string&) {
         return std::vector<Entry>{{"fifo", "", AE_IFIFO}};
     },
     ArchiveFault::special, "fifo"},
    {"a device",
     [](const std::string&) {
         return std::vector<Entry>{{"null", "", AE_IFCHR}};
     },
     ArchiveFault::special, "null"},
    {"a file named twice",
     [](const std::string&) {
         return std::vector<Entry>{{"a.cpp", "x"}, {"./a.cpp", "y"}};
     },
     ArchiveFault::twice, "./a.cpp"},
    {"a file where a folder is",
     [](const std::string&) {
         return std::vector<Entry>{{"a", "x"}, {"a/b.cpp", "y"}};
     },
     ArchiveFault::twice, "a/b.cpp"},
    {"33 folders deep",
     [](const std::string&)
     {
         std::string path;
         for (int i = 0; i < 33; i++)
             path += "d/";
         return std::vector<Entry>{{path + "a.cpp", "x"}};
     },
     ArchiveFault::too_deep, "(the entry itself)"},
};

// Each entry that could lead out of the folder refuses the whole archive: nothing of it is left,
// and nothing is written outside, whether the archive is a tar or a zip.
TEST(Unpack, RefusesAnArchiveWithAnEntryThatCouldLeadOut)
{
    for (const Refused& r : kRefused)
        for (const Form form : {Form::tar, Form::zip})
        {
            if (form == Form::zip &&
                (r.fault == ArchiveFault::special || r.fault == ArchiveFault::link))
                continue;
            const Scratch scratch;
            const std::string outside = scratch.path() + "/outside";
            fs::create_directory(outside);
            const std::string file = scratch.path() + "/work.archive";
            fs::create_directory(scratch.path() + "/in");
            write_archive(file, form, r.entries(outside));
            UnpackBudget budget;
            const Unpacked unpacked = unpack_file(file, scratch.path() + "/in/into", budget);
            std::string entry = r.entry;
            if (entry.starts_with("@"))
                entry = outside + entry.substr(1);
            if (r.fault == ArchiveFault::too_deep)
                entry = r.entries(outside).front().path;
            EXPECT_EQ(unpacked.fault, r.fault) << r.what << ": " << unpacked.said;
            EXPECT_EQ(unpacked.entry, entry) << r.what;
            EXPECT_TRUE(everything_in(outside).empty()) << r.what;
            EXPECT_FALSE(fs::exists(scratch.path() + "/in/into")) << r.what;
            EXPECT_FALSE(fs::exists(scratch.path() + "/in/escape")) << r.what;
            EXPECT_EQ(budget.bytes, UnpackBudget{}.bytes) << r.what;
        }
}

// A bomb stops at the bound of its own size, long before the check's budget, and an archive at
// its own bound on entries; entries past the budget, and bytes past what is left of it after an
// archive before, stop one too, at the check's bound. Where one is refused, the budget is as it
// was.
TEST(Unpack, StopsABombAtItsBounds)
{
    const Scratch scratch;
    const std::string bomb = scratch.path() + "/bomb.zip";
    write_archive(bomb, Form::zip,
                  {{"readme.txt", "a"}, {"zeros.cpp", "", AE_IFREG, 0644, "", false, 64 << 20}});
    UnpackBudget budget;
    const Unpacked unpacked = unpack_file(bomb, scratch.path() + "/bomb", budget);
    EXPECT_EQ(unpacked.fault, ArchiveFault::too_large);
    EXPECT_EQ(unpacked.bound, (std::uint64_t{16} << 20) + 100 * fs::file_size(bomb));
    EXPECT_FALSE(unpacked.checks);
    EXPECT_LT(fs::file_size(bomb), std::uint64_t{1} << 20);
    EXPECT_FALSE(fs::exists(scratch.path() + "/bomb"));
    EXPECT_EQ(budget.bytes, UnpackBudget{}.bytes);

    std::vector<Entry> many;
    for (int i = 0; i < 11; i++)
        many.push_back({"f" + std::to_string(i), "x"});
    const std::string crowded = scratch.path() + "/many.tar.gz";
    write_archive(crowded, Form::tar_gz, many);
    UnpackBudget ten{1000, 10};
    const Unpacked too_many = unpack_file(crowded, scratch.path() + "/many", ten);
    EXPECT_EQ(too_many.fault, ArchiveFault::too_many_entries);
    EXPECT_EQ(too_many.bound, 10U);
    EXPECT_TRUE(too_many.checks);
    EXPECT_FALSE(fs::exists(scratch.path() + "/many"));
    // The archive's own bound on entries comes before the check's, and is the archive's doing.
    UnpackBudget whole;
    const Descriptor file(open(crowded.c_str(), O_RDONLY | O_CLOEXEC));
    const Unpacked own = unpack(file.get(), scratch.path() + "/own", whole, 10);
    EXPECT_EQ(own.fault, ArchiveFault::too_many_entries);
    EXPECT_EQ(own.bound, 10U);
    EXPECT_FALSE(own.checks);
    EXPECT_EQ(whole.entries, UnpackBudget{}.entries);
    EXPECT_FALSE(fs::exists(scratch.path() + "/own"));

    // The first archive takes 2000 of 3000 bytes; the second, of 2000 too, is refused.
    const std::string two_thousand = scratch.path() + "/two-thousand.tar";
    write_archive(two_thousand, Form::tar, {{"a.cpp", std::string(2000, 'a')}});
    UnpackBudget shared{3000, 10};
    EXPECT_EQ(unpack_file(two_thousand, scratch.path() + "/first", shared).fault,
              ArchiveFault::none);
    EXPECT_EQ(shared.bytes, 1000U);
    EXPECT_EQ(shared.entries, 9U);
    const Unpacked second = unpack_file(two_thousand, scratch.path() + "/second", shared);
    // The bound it names is the check's, as it was set, not what was left of it.
    EXPECT_EQ(second.fault, ArchiveFault::too_large);
    EXPECT_EQ(second.bound, 3000U);
    EXPECT_TRUE(second.checks);
    EXPECT_EQ(shared.bytes, 1000U);
}

// Every folder an archive makes is an entry and costs its bytes, the folders that an entry's
// path makes as much as an entry of a folder: ten entries 31 folders deep stop at a bound of
// 100 entries, one 11 deep at a bound of ten folders' bytes, and what an archive made, folders
// and all, is taken from what the check may still unpack.
TEST(Unpack, CountsEveryFolderMade)
{
    const Scratch scratch;
    std::vector<Entry> deep;
    for (int i = 0; i < 10; i++)
    {
        std::string path = "e" + std::to_string(i);
        for (int depth = 1; depth < 31; depth++)
            path += "/d";
        deep.push_back({path + "/", "", AE_IFDIR, 0755});
    }
    for (const Form form : {Form::tar_gz, Form::zip})
    {
        const std::string file = scratch.path() + "/deep";
        write_archive(file, form, deep);
        UnpackBudget hundred{UnpackBudget{}.bytes, 100};
        const Unpacked unpacked = unpack_file(file, scratch.path() + "/deep-in", hundred);
        EXPECT_EQ(unpacked.fault, ArchiveFault::too_many_entries) << static_cast<int>(form);
        EXPECT_EQ(unpacked.bound, 100U);
        EXPECT_FALSE(fs::exists(scratch.path() + "/deep-in"));
        EXPECT_EQ(hundred.entries, 100U);
        fs::remove(file);
    }

    const std::string eleven = "a/b/c/d/e/f/g/h/i/j/k";
    const std::string folders = scratch.path() + "/folders.tar";
    write_archive(folders, Form::tar, {{eleven + "/sum-two.cpp", "x"}});
    UnpackBudget ten_folders{10 * 4096, 1000};
    const Unpacked too_large = unpack_file(folders, scratch.path() + "/folders", ten_folders);
    EXPECT_EQ(too_large.fault, ArchiveFault::too_large);
    EXPECT_EQ(too_large.entry, eleven + "/sum-two.cpp");
    EXPECT_EQ(too_large.bound, 10U * 4096);
    EXPECT_FALSE(fs::exists(scratch.path() + "/folders"));
    EXPECT_EQ(ten_folders.bytes, 10U * 4096);

    UnpackBudget whole{100 * 4096, 1000};
    ASSERT_EQ(unpack_file(folders, scratch.path() + "/whole", whole).fault, ArchiveFault::none);
    EXPECT_EQ(whole.entries, 1000U - 12);
    EXPECT_EQ(whole.bytes, 100U * 4096 - 11 * 4096 - 1);
}

// An archive cut short, or no archive at all, is refused with what libarchive said; nothing of
// it is left.
TEST(Unpack, RefusesAnArchiveCutShortOrBroken)
{
    const Scratch scratch;
    for (const Form form : {Form::zip, Form::tar_gz, Form::tar_xz, Form::tar})
    {
        const std::string file = scratch.path() + "/whole";
        write_archive(file, form, {{"a.cpp", std::string(100000, 'a')}, {"b.cpp", "b"}});
        const std::string bytes = file_bytes(file);
        std::ofstream(scratch.path() + "/cut", std::ios::binary)
            << bytes.substr(0, bytes.size() / 2);
        UnpackBudget budget;
        const Unpacked cut = unpack_file(scratch.path() + "/cut", scratch.path() + "/into", budget);
        EXPECT_EQ(cut.fault, ArchiveFault::broken) << static_cast<int>(form);
        EXPECT_FALSE(cut.said.empty());
        EXPECT_FALSE(fs::exists(scratch.path() + "/into"));
    }
    std::ofstream(scratch.path() + "/text.zip") << "int main() {}\n";
    UnpackBudget budget;
    const Unpacked text =
        unpack_file(scratch.path() + "/text.zip", scratch.path() + "/into", budget);
    EXPECT_EQ(text.fault, ArchiveFault::broken);
    EXPECT_EQ(text.said, "Unrecognized archive format");
}

// What is unpacked is the owner's alone: no setuid bit, no other's permission, the run
// permission kept where the owner had it; the one folder at the top, an archiver's leftovers
// aside, is the folder given back, and names in UTF-8 stay as they are.
TEST(Unpack, WritesTheOwnersBitsAloneAndGivesTheTopFolder)
{
    const Scratch scratch;
    const std::string file = scratch.path() + "/class.zip";
    write_archive(file, Form::tar_gz,
                  {{"class/", "", AE_IFDIR, 0777},
                   {"class/alice/sum-two", "#!/bin/sh\n", AE_IFREG, 04777},
                   {"class/\xc3\x89lodie/sum-two.cpp", "x", AE_IFREG, 0666},
                   {"__MACOSX/class/._alice", "x"},
                   {".DS_Store", "x"}});
    UnpackBudget budget;
    const Unpacked unpacked = unpack_file(file, scratch.path() + "/into", budget);
    ASSERT_EQ(unpacked.fault, ArchiveFault::none) << unpacked.said;
    EXPECT_EQ(unpacked.folder, scratch.path() + "/into/class");
    struct stat st = {};
    ASSERT_EQ(stat((unpacked.folder + "/alice/sum-two").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700U);
    ASSERT_EQ(stat((unpacked.folder + "/\xc3\x89lodie/sum-two.cpp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600U);
    ASSERT_EQ(stat(unpacked.folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700U);
    // Five entries, and the four folders their paths make (alice, Élodie, __MACOSX and its
    // class).
    EXPECT_EQ(budget.entries, UnpackBudget{}.entries - 9);

    // Two entries at the top: the folder unpacked into is the folder.
    const std::string two = scratch.path() + "/two.zip";
    write_archive(two, Form::zip, {{"a/sum-two.cpp", "x"}, {"b/sum-two.cpp", "y"}});
    const Unpacked both = unpack_file(two, scratch.path() + "/both", budget);
    EXPECT_EQ(both.folder, scratch.path() + "/both");
    EXPECT_EQ(everything_in(both.folder),
              (std::vector<std::string>{"a", "a/sum-two.cpp", "b", "b/sum-two.cpp"}));
}

// Names are read as UTF-8 whatever the checker's locale (the C locale here): a zip's names
// flagged as UTF-8, a pax header's, a tar's by their bytes. A name flagged as UTF-8 that is not
// refuses the archive with what libarchive said.
TEST(Unpack, ReadsNamesInUtf8WhateverTheLocale)
{
    const Scratch scratch;
    const std::string zoe = "Zo\xc3\xab";
    for (const Form form : {Form::zip_utf8, Form::tar_utf8, Form::tar, Form::zip})
    {
        const std::string file = scratch.path() + "/work" + std::to_string(static_cast<int>(form));
        write_archive(file, form, {{zoe + "/sum-two.cpp", "x"}, {"caf\xc3\xa9.cpp", "y"}});
        UnpackBudget budget;
        const std::string into = file + "-in";
        const Unpacked unpacked = unpack_file(file, into, budget);
        ASSERT_EQ(unpacked.fault, ArchiveFault::none) << static_cast<int>(form) << unpacked.said;
        EXPECT_EQ(everything_in(into),
                  (std::vector<std::string>{zoe, zoe + "/sum-two.cpp", "caf\xc3\xa9.cpp"}));
    }
    // The name's two bytes of UTF-8, in the local header and the central directory alike, made
    // two that are not (a name is under no checksum).
    const std::string file = scratch.path() + "/latin1.zip";
    write_archive(file, Form::zip_utf8, {{zoe + "/sum-two.cpp", "x"}});
    std::string bytes = file_bytes(file);
    for (std::size_t at = bytes.find(zoe); at != std::string::npos; at = bytes.find(zoe, at))
        bytes.replace(at, zoe.size(), "Zo\xeb\xeb");
    std::ofstream(file, std::ios::binary) << bytes;
    UnpackBudget budget;
    const Unpacked unpacked = unpack_file(file, scratch.path() + "/latin1", budget);
    EXPECT_EQ(unpacked.fault, ArchiveFault::broken);
    EXPECT_EQ(unpacked.said, "Pathname cannot be converted from UTF-8 to current locale.");
    EXPECT_FALSE(fs::exists(scratch.path() + "/latin1"));
}

// A class as a course site hands it in, with archives among its submissions: carol's work in a
// zip, two archives and no program in dave's folder, an old archive beside erin's program, and
// mallory's archive that climbs out of its folder.
void hand_in_class(const std::string& root)
{
    const std::string sum_two = file_bytes(kSources + "/formulas/sum-two/main.cpp");
    std::string faulty = sum_two;
    faulty.insert(faulty.find("    return 0;"), "    std::cout << '\\n';\n");
    hand_in_file(root + "/alice/sum-two.cpp", sum_two, false);
    hand_in_file(root + "/bob/sum_two.cpp", faulty, false);
    fs::create_directories(root + "/carol");
    write_archive(root + "/carol/work.zip", Form::zip, {{"project/sum-two.cpp", sum_two}});
    fs::create_directories(root + "/dave");
    write_archive(root + "/dave/a.zip", Form::zip, {{"sum-two.cpp", sum_two}});
    write_archive(root + "/dave/b.tgz", Form::tar_gz, {{"sum-two.cpp", faulty}});
    hand_in_file(root + "/erin/sum-two.cpp", sum_two, false);
    write_archive(root + "/erin/old.tar.xz", Form::tar_xz, {{"sum-two.cpp", faulty}});
    fs::create_directories(root + "/mallory");
    write_archive(root + "/mallory/work.tar", Form::tar,
                  {{"sum-two.cpp", sum_two}, {"../escape", "x"}});
}

// The JSON of a check without what differs between two checks of one class: the folder given
// and the times.
nlohmann::json without_times(nlohmann::json json)
{
    json.erase("folder");
    std::function<void(nlohmann::json&)> strip = [&](nlohmann::json& j)
    {
        if (j.is_object())
            j.erase("seconds");
        if (j.is_object() || j.is_array())
            for (auto& item : j)
                strip(item);
    };
    strip(json);
    return json;
}

struct Graded
{
    int status;
    nlohmann::json json;
    std::string out;
    std::string err;
};

Graded graded(const std::string& given, const std::string& tmp,
              const std::vector<std::string>& prefix = {})
{
    const std::string results = tmp + (prefix.empty() ? "/../results.json" : "/../as-user.json");
    const RunResult run =
        checker({"--programs", "sum-two", "--json", results, given}, {"TMPDIR=" + tmp}, prefix);
    return {run.status.code, nlohmann::json::parse(file_bytes(results), nullptr, false), run.out,
            run.err};
}

class ArchivedClass : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        hand_in_class(folder());
        fs::create_directories(tmp());
        // The box's user passes through to the scratch folder in TMPDIR.
        fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::others_exec);
    }

    std::string folder() const
    {
        return scratch_.path() + "/class";
    }

    std::string tmp() const
    {
        return scratch_.path() + "/tmp";
    }

    // Nothing is left in TMPDIR, and no file escaped anywhere in the test's folder.
    void nothing_left() const
    {
        EXPECT_TRUE(fs::is_empty(tmp()));
        for (const std::string& path : everything_in(scratch_.path()))
            EXPECT_NE(fs::path(path).filename(), "escape") << path;
    }

    Scratch scratch_;
};

const char* const kNotGraded = R"([{"path":"a.zip","why":"one of 2 archives in a folder that )"
                               R"(holds no program: which to grade is not clear, and none was )"
                               R"(unpacked","code":"one_of_archives"},{"path":"b.tgz","why":"one )"
                               R"(of 2 archives in a folder that holds no program: which to )"
                               R"(grade is not clear, and none was unpacked","code":)"
                               R"("one_of_archives"}])";

// Given as a tarball, a zip with another top folder, or a tar.xz with none, the class is graded
// as its folder is, byte for byte in the JSON but for the folder's name and the times; each
// submission's archive is taken as the folder's rules say, and the report says so.
TEST_F(ArchivedClass, IsGradedAsItsFolderWhateverTheArchive)
{
    const Graded as_folder = graded(folder(), tmp());
    EXPECT_EQ(as_folder.status, 1) << as_folder.err;
    ASSERT_TRUE(as_folder.json.is_object()) << as_folder.err;
    const nlohmann::json& json = as_folder.json;
    const auto submission = [&](std::size_t i) { return json["submissions"][i]; };
    EXPECT_EQ(submission(2)["name"], "carol");
    EXPECT_EQ(submission(2)["provenance"].dump(), R"({"from":"work.zip"})");
    EXPECT_EQ(submission(2)["programs"][0]["verdict"], "match");
    EXPECT_EQ(submission(2)["programs"][0]["found"], "sum-two.cpp");
    EXPECT_EQ(submission(3)["not_graded"], nlohmann::json::parse(kNotGraded));
    EXPECT_EQ(submission(3)["programs"][0]["verdict"], "missing");
    EXPECT_EQ(submission(4)["not_graded"],
              nlohmann::json::parse(
                  R"([{"path":"old.tar.xz","why":"an archive, not unpacked: the folder holds )"
                  R"(programs of its own","code":"archive_beside"}])"));
    EXPECT_EQ(submission(5)["not_graded"],
              nlohmann::json::parse(
                  R"([{"path":"work.tar","why":"an archive that could not be unpacked: ../escape )"
                  R"j(climbs out of it (..)","code":"not_unpacked"}])j"));
    EXPECT_FALSE(submission(0).contains("provenance"));
    for (const std::string line :
         {"== carol ==\ngraded from work.zip\nsum-two: match, 5 of 5 cases match; graded "
          "sum-two.cpp\n",
          "== mallory ==\nsum-two: missing: no sum-two.cpp, sum-two/main.cpp, executable sum-two "
          "or other form of it; work.tar, which may hold it, could not be unpacked (see the files "
          "not graded)\nnot graded:\n  work.tar: an archive that could not be unpacked: "
          "../escape climbs out of it (..)\n"})
        EXPECT_NE(as_folder.out.find(line), std::string::npos) << line << "\n" << as_folder.out;
    nothing_left();

    write_archive(scratch_.path() + "/class.tar.gz", Form::tar_gz, entries_of(folder(), "class"));
    write_archive(scratch_.path() + "/week3.zip", Form::zip, entries_of(folder(), "week3"));
    write_archive(scratch_.path() + "/class.tar.xz", Form::tar_xz, entries_of(folder(), ""));
    for (const char* archive : {"class.tar.gz", "week3.zip", "class.tar.xz"})
    {
        const Graded run = graded(scratch_.path() + "/" + archive, tmp());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.json["folder"], scratch_.path() + "/" + archive);
        EXPECT_EQ(without_times(run.json), without_times(json)) << archive;
        EXPECT_TRUE(run.out.starts_with("Checking " + scratch_.path() + "/" + archive +
                                        ", a class of 6 submissions\n"))
            << run.out;
        nothing_left();
    }
}

// One student's archive given alone is one submission, graded from it; a class's archive that
// cannot be unpacked is an error of one line, which names it and why, and the check's bounds as
// its own.
TEST_F(ArchivedClass, OneSubmissionsArchiveIsGradedAndABrokenOneIsAnError)
{
    const Graded carol = graded(folder() + "/carol/work.zip", tmp());
    EXPECT_EQ(carol.status, 0) << carol.err;
    EXPECT_FALSE(carol.json["class"].get<bool>());
    EXPECT_EQ(carol.json["submissions"][0]["name"], "project");
    EXPECT_EQ(carol.json["submissions"][0]["provenance"].dump(), R"({"from":"work.zip"})");

    const std::string given = scratch_.path() + "/class.tar.gz";
    write_archive(given, Form::tar_gz, entries_of(folder(), "class"));
    const std::string whole = file_bytes(given);
    std::ofstream(given, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
    const RunResult cut = checker({given}, {"TMPDIR=" + tmp()});
    EXPECT_EQ(cut.status.code, 2);
    EXPECT_EQ(cut.out, "");
    EXPECT_EQ(cut.err, "check-exercises: cannot unpack " + given +
                           ": it is damaged, cut short or of no form that is unpacked (truncated "
                           "gzip input)\n");
    // A class one level down in the archive's top folder: the warning names it within the archive.
    const std::string deeper = scratch_.path() + "/course.zip";
    write_archive(deeper, Form::zip, entries_of(folder(), "course/week3"));
    const Graded one_down = graded(deeper, tmp());
    ASSERT_TRUE(one_down.json.is_object()) << one_down.err;
    EXPECT_EQ(one_down.json["warnings"],
              nlohmann::json::array({"a class of one submission, week3, which holds no program, "
                                     "where its folders (alice, bob, erin) do: to grade them as "
                                     "the class, give the folder course/week3 of " +
                                     deeper + ", unpacked"}));
    const std::string mallory = folder() + "/mallory/work.tar";
    const RunResult climbs = checker({mallory}, {"TMPDIR=" + tmp()});
    EXPECT_EQ(climbs.status.code, 2);
    EXPECT_EQ(climbs.err,
              "check-exercises: cannot unpack " + mallory + ": ../escape climbs out of it (..)\n");
    // The class's archive is the first that the check unpacks: the check's bounds are its own.
    std::vector<Entry> crowd;
    for (int i = 0; i < 100000; i++)
        crowd.push_back({"class/" + std::to_string(i)});
    const std::string crowded = scratch_.path() + "/crowded.tar.gz";
    write_archive(crowded, Form::tar_gz, crowd);
    const RunResult full = checker({crowded}, {"TMPDIR=" + tmp()});
    EXPECT_EQ(full.status.code, 2);
    EXPECT_EQ(full.err, "check-exercises: cannot unpack " + crowded +
                            ": it holds more than 100000 entries, each folder its paths make "
                            "counted\n");
    nothing_left();
}

// A student's archive in a class handed out as one folder of files is taken by the rules of a
// student's folder: one archive and no program, graded from it, which the report names as the
// class has it; an archive beside a program, or one of two, listed; one that climbs out, listed
// with why. The student's files set aside are listed still. Under root, an ordinary user's check
// takes them alike.
TEST_F(ArchivedClass, AFlatDownloadsArchivesAreTakenAsAFoldersAre)
{
    const std::string sum_two = file_bytes(kSources + "/formulas/sum-two/main.cpp");
    const std::string flat = scratch_.path() + "/flat";
    fs::create_directories(flat);
    write_archive(flat + "/lopezlea_100012_9012_work.zip", Form::zip,
                  {{"project/sum-two.cpp", sum_two}});
    write_archive(flat + "/lopezlea_100012_9013_work.zip", Form::zip, {{"sum-two.cpp", "x"}});
    hand_in_file(flat + "/smithjane_100013_1_sum-two.cpp", sum_two, false);
    write_archive(flat + "/smithjane_100013_2_old.tar.xz", Form::tar_xz, {{"sum-two.cpp", "x"}});
    write_archive(flat + "/doejohn_100014_1_a.zip", Form::zip, {{"sum-two.cpp", sum_two}});
    write_archive(flat + "/doejohn_100014_2_b.tgz", Form::tar_gz, {{"sum-two.cpp", sum_two}});
    write_archive(flat + "/mallory_100015_1_work.tar", Form::tar,
                  {{"sum-two.cpp", sum_two}, {"../escape", "x"}});
    const auto lines_of = [](const Graded& run)
    {
        std::vector<std::string> lines;
        for (const auto& s : run.json["submissions"])
        {
            std::string line = s["name"].get<std::string>() + " | " +
                               s["provenance"].value("from", "") + " | " +
                               s["programs"][0]["verdict"].get<std::string>() + " |";
            for (const auto& n : s["not_graded"])
                line += " " + n["path"].get<std::string>() + ": " + n["code"].get<std::string>();
            lines.push_back(line);
        }
        return lines;
    };
    const Graded run = graded(flat, tmp());
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_TRUE(run.json.is_object()) << run.err;
    const std::vector<std::string> lines = lines_of(run);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "doejohn | the on-time files | missing | doejohn_100014_1_a.zip: "
                         "one_of_archives doejohn_100014_2_b.tgz: one_of_archives",
                         "lopezlea | lopezlea_100012_9012_work.zip | match | "
                         "lopezlea_100012_9013_work.zip: same_name",
                         "mallory | the on-time files | missing | mallory_100015_1_work.tar: "
                         "not_unpacked",
                         "smithjane | the on-time files | match | smithjane_100013_2_old.tar.xz: "
                         "archive_beside"}));
    EXPECT_NE(run.out.find("== lopezlea (100012) ==\ngraded from lopezlea_100012_9012_work.zip\n"
                           "sum-two: match, 5 of 5 cases match; graded sum-two.cpp\n"),
              std::string::npos)
        << run.out;
    nothing_left();
    if (geteuid() != 0)
        return;
    for (const std::string& path : {scratch_.path(), tmp()})
        (void)!chown(path.c_str(), 61234, 61234);
    fs::permissions(scratch_.path(), fs::perms::all);
    const Graded as_user = graded(flat, tmp(),
                                  {"/usr/bin/setpriv", "--reuid=61234", "--regid=61234",
                                   "--clear-groups", "--inh-caps=-all"});
    EXPECT_EQ(as_user.status, 1) << as_user.err;
    ASSERT_TRUE(as_user.json.is_object()) << as_user.err;
    EXPECT_EQ(lines_of(as_user), lines);
    nothing_left();
}

// As an ordinary user, whom the system itself stops at more, the archives are taken alike.
TEST_F(ArchivedClass, IsTakenAlikeByAnOrdinaryUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the checker as another user";
    const Graded as_root = graded(folder(), tmp());
    for (const std::string& path : {scratch_.path(), tmp()})
        (void)!chown(path.c_str(), 61234, 61234);
    fs::permissions(scratch_.path(), fs::perms::all);
    const Graded as_user = graded(folder(), tmp(),
                                  {"/usr/bin/setpriv", "--reuid=61234", "--regid=61234",
                                   "--clear-groups", "--inh-caps=-all"});
    EXPECT_EQ(as_user.status, 1) << as_user.err;
    // Without a cgroup of its own, the user's bounds are weaker, which the result says.
    nlohmann::json user = without_times(as_user.json);
    nlohmann::json root = without_times(as_root.json);
    user.erase("weaker");
    root.erase("weaker");
    EXPECT_EQ(user, root);
    nothing_left();
}

// A class in which one student's archive of 600 KiB holds 99,999 entries, all but one empty
// files: it passes its own bound on entries and is refused for it, taking nothing from the
// check's, and the next student's archive of two entries is unpacked and graded. That student's
// program is graded, or the check says that the checker failed on it (exit status 3); never
// missing by a bound that another student's archive reached.
TEST_F(ArchivedClass, OneStudentsArchiveLeavesTheNextOnesGraded)
{
    const std::string sum_two = file_bytes(kSources + "/formulas/sum-two/main.cpp");
    const std::string root = scratch_.path() + "/spent";
    std::vector<Entry> many = {{"alice/sum-two.cpp", sum_two}};
    for (int i = 0; i < 99996; i++)
        many.push_back({"alice/junk/" + std::to_string(i)});
    fs::create_directories(root + "/alice");
    write_archive(root + "/alice/alice.tar.gz", Form::tar_gz, many);
    fs::create_directories(root + "/bob");
    write_archive(root + "/bob/bob.zip", Form::zip, {{"bob/sum-two.cpp", sum_two}});
    const Graded run = graded(root, tmp());
    ASSERT_TRUE(run.json.is_object()) << run.err;
    const nlohmann::json* bob = find_program(run.json, "bob", "sum-two");
    ASSERT_NE(bob, nullptr) << run.out;
    EXPECT_TRUE((*bob)["verdict"] == "match" ||
                (run.status == 3 && (*bob)["verdict"] == "incomplete"))
        << "exit status " << run.status << ":\n"
        << run.out;
    EXPECT_NE(run.out.find("alice.tar.gz: an archive that could not be unpacked: it holds more "
                           "than 10000 entries"),
              std::string::npos)
        << run.out;
    nothing_left();
}

// A class of ten students whose archives each keep to their own share, 10000 entries, and so
// spend the check's bound of 100000 together: the next student's archive is not unpacked, its
// line says that the check's bound stopped it, and its program is the checker's failure
// (incomplete, exit status 3), never missing; the ten are graded. As root and as an ordinary
// user alike.
TEST_F(ArchivedClass, ClassThatSpendsTheCheckBoundLeavesTheRestUngradedByTheChecker)
{
    const std::string sum_two = file_bytes(kSources + "/formulas/sum-two/main.cpp");
    const std::string root = scratch_.path() + "/spent";
    for (int n = 0; n < 10; n++)
    {
        const std::string student = "a" + std::to_string(n);
        // The student's folder, sum-two.cpp, junk/ and its files: 10000 entries.
        std::vector<Entry> share = {{student + "/sum-two.cpp", sum_two}};
        for (int i = 0; i < 9997; i++)
            share.push_back({student + "/junk/" + std::to_string(i)});
        fs::create_directories(root + "/" + student);
        write_archive(root + "/" + student + "/" + student + ".tar.gz", Form::tar_gz, share);
    }
    fs::create_directories(root + "/bob");
    write_archive(root + "/bob/bob.zip", Form::zip, {{"bob/sum-two.cpp", sum_two}});
    const auto check = [&](const Graded& run)
    {
        ASSERT_TRUE(run.json.is_object()) << run.err;
        EXPECT_EQ(run.status, 3) << run.out;
        for (int n = 0; n < 10; n++)
        {
            const nlohmann::json* graded =
                find_program(run.json, "a" + std::to_string(n), "sum-two");
            ASSERT_NE(graded, nullptr) << run.out;
            EXPECT_EQ((*graded)["verdict"], "match") << n << ":\n" << run.out;
        }
        const nlohmann::json* bob = find_program(run.json, "bob", "sum-two");
        ASSERT_NE(bob, nullptr) << run.out;
        EXPECT_EQ((*bob)["verdict"], "incomplete") << run.out;
        EXPECT_NE(run.out.find("== bob ==\nsum-two: incomplete: not graded: the checker failed, "
                               "not the program: bob.zip: not unpacked: the check's own bound "
                               "of 100000 entries, for all the archives it unpacks together, "
                               "was reached by it and the archives before it: the check "
                               "stopped it, not the archive (grade it on its own)\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("bob.zip: an archive that could not be unpacked: the check's own "
                               "bound of 100000 entries, for all the archives it unpacks "
                               "together, was reached by it and the archives before it: the "
                               "check stopped it, not the archive (grade it on its own)\n"),
                  std::string::npos)
            << run.out;
    };
    check(graded(root, tmp()));
    nothing_left();
    if (geteuid() != 0)
        return;
    for (const std::string& path : {scratch_.path(), tmp()})
        (void)!chown(path.c_str(), 61234, 61234);
    fs::permissions(scratch_.path(), fs::perms::all);
    check(graded(root, tmp(),
                 {"/usr/bin/setpriv", "--reuid=61234", "--regid=61234", "--clear-groups",
                  "--inh-caps=-all"}));
    nothing_left();
}

} // namespace
