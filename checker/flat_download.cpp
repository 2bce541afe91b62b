#include "flat_download.hpp"

#include "descriptor.hpp"
#include "usage_error.hpp"
#include "wording.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <re2/re2.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// The most a file of a flat download is copied to: a program's bound when it is built.
constexpr off_t kLaidOutBound = 64 * 1024 * 1024;

// A pattern as RE2 reads it: each named group made a numbered one, and the numbers of the
// groups that tell the student, the id, the late marker and the file (0: none).
struct Pattern
{
    std::shared_ptr<const re2::RE2> regex;
    std::size_t student = 0;
    std::size_t id = 0;
    std::size_t late = 0;
    std::size_t file = 0;
};

std::string refused(const std::string& written, const std::string& what)
{
    return "--flat: the pattern " + written + " " + what +
           " (a pattern names (?<student>...) and (?<file>...), and may name (?<id>...) and "
           "(?<late>...))";
}

// The group named at `at`, just after "(?<" or "(?P<", which ends at a '>': its number set in
// the pattern, where it is a name of ours.
void name_group(Pattern& pattern, const std::string& written, std::size_t at, std::size_t number)
{
    const std::size_t end = written.find('>', at);
    const std::string name = written.substr(at, end == std::string::npos ? end : end - at);
    std::size_t* group = name == "student" ? &pattern.student
                         : name == "id"    ? &pattern.id
                         : name == "late"  ? &pattern.late
                         : name == "file"  ? &pattern.file
                                           : nullptr;
    if (end == std::string::npos || group == nullptr)
        throw UsageError(refused(written, "names a group \"" + name + "\""));
    // Of the ids, the first is the student's; the others are the site's own.
    if (*group != 0 && name != "id")
        throw UsageError(refused(written, "names the group " + name + " twice"));
    if (*group == 0)
        *group = number;
}

// What RE2 cannot read, by the start of its syntax at `at` of a pattern, outside a class of
// characters: a back-reference or a look-around, which only a matcher that backtracks has (and
// which make a match take time beyond any bound); empty where it is none.
std::string unread_at(const std::string& written, std::size_t at)
{
    const auto starts = [&](const char* text)
    { return written.compare(at, std::strlen(text), text) == 0; };
    if (starts("(?=") || starts("(?!"))
        return "has a look-ahead (" + written.substr(at, 3) + "...)";
    if (starts("(?<=") || starts("(?<!"))
        return "has a look-behind (" + written.substr(at, 4) + "...)";
    if (starts("\\k<") || (at + 1 < written.size() && written[at] == '\\' &&
                           written[at + 1] >= '1' && written[at + 1] <= '9'))
        return "has a back-reference (" + written.substr(at, 2) + ")";
    return "";
}

// Why RE2 refused a pattern, in words.
std::string re2_words(re2::RE2::ErrorCode code)
{
    switch (code)
    {
    case re2::RE2::NoError:
    case re2::RE2::ErrorInternal:
        break;
    case re2::RE2::ErrorBadEscape:
        return "an escape that is none";
    case re2::RE2::ErrorBadCharClass:
        return "a class of characters that is none";
    case re2::RE2::ErrorBadCharRange:
        return "a range of characters that is none";
    case re2::RE2::ErrorMissingBracket:
        return "a [ that no ] closes";
    case re2::RE2::ErrorMissingParen:
        return "a ( that no ) closes";
    case re2::RE2::ErrorUnexpectedParen:
        return "a ) that no ( opens";
    case re2::RE2::ErrorTrailingBackslash:
        return "a \\ at its end";
    case re2::RE2::ErrorRepeatArgument:
        return "a repetition of nothing";
    case re2::RE2::ErrorRepeatSize:
        return "a repetition of a bad count (at most 1000)";
    case re2::RE2::ErrorRepeatOp:
        return "a repetition repeated";
    case re2::RE2::ErrorBadPerlOp:
        return "a (? that opens no group that is read";
    case re2::RE2::ErrorBadUTF8:
        return "bytes that are not UTF-8";
    case re2::RE2::ErrorBadNamedCapture:
        return "a group's name that is none";
    case re2::RE2::ErrorPatternTooLarge:
        return "more than a pattern may make";
    }
    return "an error";
}

// The pattern as written, its named groups made numbered ones, read. The names are matched byte
// by byte (Latin-1, as RE2 says it), so that a name that is not UTF-8 is read as any other; RE2
// matches in time linear in the name, whatever the pattern.
Pattern read_pattern(const std::string& written)
{
    Pattern pattern;
    std::string numbered;
    std::size_t groups = 0;
    bool in_class = false;
    for (std::size_t i = 0; i < written.size(); i++)
    {
        const char c = written[i];
        if (!in_class)
            if (const std::string unread = unread_at(written, i); !unread.empty())
                throw UsageError(refused(written, unread + ", which is not read: a name is "
                                                           "matched in time linear in its length"));
        if (c == '\\' && i + 1 < written.size())
        {
            numbered += written.substr(i++, 2);
            continue;
        }
        if (in_class || c != '(')
        {
            in_class = (in_class && c != ']') || (!in_class && c == '[');
            numbered += c;
            continue;
        }
        const std::size_t named = written.compare(i, 3, "(?<") == 0    ? 3
                                  : written.compare(i, 4, "(?P<") == 0 ? 4
                                                                       : 0;
        if (named != 0)
        {
            name_group(pattern, written, i + named, ++groups);
            i = written.find('>', i);
            numbered += '(';
            continue;
        }
        if (written.compare(i, 2, "(?") != 0)
            groups++;
        numbered += c;
    }
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    pattern.regex = std::make_shared<const re2::RE2>(numbered, options);
    if (!pattern.regex->ok())
        throw UsageError(refused(written, "is no regular expression: it has " +
                                              re2_words(pattern.regex->error_code())));
    if (pattern.student == 0 || pattern.file == 0)
        throw UsageError(refused(written, pattern.student == 0 ? "has no group (?<student>...)"
                                                               : "has no group (?<file>...)"));
    return pattern;
}

// A file of the class, as its name reads.
struct NamedFile
{
    std::string name; // in the class
    std::string student;
    std::string id;
    bool late = false;
    std::string file; // its own name, as the student named it
};

std::optional<NamedFile> read_name(const Pattern& pattern, const std::string& name)
{
    const re2::RE2& regex = *pattern.regex;
    std::vector<re2::StringPiece> match(
        1 + static_cast<std::size_t>(std::max(0, regex.NumberOfCapturingGroups())));
    if (!regex.Match(name, 0, name.size(), re2::RE2::ANCHOR_BOTH, match.data(),
                     static_cast<int>(match.size())))
        return std::nullopt;
    const auto group = [&](std::size_t n)
    { return n == 0 || n >= match.size() ? std::string() : match[n].as_string(); };
    return NamedFile{name, group(pattern.student), group(pattern.id), !group(pattern.late).empty(),
                     group(pattern.file)};
}

// Whether a part of a name can name a folder or a file of its own, beside a suffix of ours.
bool safe_component(const std::string& part)
{
    return !part.empty() && part != "." && part != ".." &&
           part.find_first_of(std::string("/\0", 2)) == std::string::npos &&
           part.size() + 8 <= NAME_MAX;
}

// The entry's kind, looked at through no link: 0 where it cannot be looked at.
mode_t kind_of(int folder, const std::string& name)
{
    struct stat st = {};
    return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode & S_IFMT : 0;
}

// One student's files: on time and late, each by its own name, the first of each name in the
// class's order; the others of a name set aside.
struct StudentFiles
{
    std::string student;
    std::string id;
    std::map<std::string, std::string> on_time;
    std::map<std::string, std::string> late;
    std::vector<NotGraded> set_aside;

    void add(const NamedFile& f)
    {
        auto& kept = f.late ? late : on_time;
        const auto [at, added] = kept.emplace(f.file, f.name);
        if (!added)
            set_aside.push_back(
                not_graded(f.name, Unlisted::same_name, FileFacts{.graded = at->second}));
    }
};

// The submissions of one student's files, as `late` says: `name` the on-time one's, and
// `late_name` the late one's where the late files are a submission of their own.
void add_submissions(StudentFiles& s, const std::string& name, const std::string& late_name,
                     LateFiles late, std::vector<FlatSubmission>& into)
{
    FlatSubmission on_time{name,
                           {s.student, s.id, "", "", false,
                            s.on_time.empty() ? "" : "the on-time files", "", !s.on_time.empty(),
                            late != LateFiles::use && !s.late.empty()},
                           {},
                           {}};
    on_time.set_aside = std::move(s.set_aside);
    for (const auto& [file, from] : s.on_time)
        if (late != LateFiles::use || !s.late.contains(file))
            on_time.files.emplace_back(file, from);
        else
            on_time.set_aside.push_back(
                not_graded(from, Unlisted::replaced_by_late, FileFacts{.graded = s.late.at(file)}));
    FlatSubmission late_one{
        late_name, {s.student + " (late)", s.id, "", "", true, "the late files", name}, {}, {}};
    for (const auto& [file, from] : s.late)
        if (late == LateFiles::ignore)
        {
            const auto graded = s.on_time.find(file);
            on_time.set_aside.push_back(
                not_graded(from, Unlisted::late,
                           FileFacts{.graded = graded == s.on_time.end() ? "" : graded->second}));
        }
        else
            (late == LateFiles::use ? on_time : late_one).files.emplace_back(file, from);
    if (late == LateFiles::use && !s.late.empty())
    {
        const bool replaced =
            std::any_of(s.late.begin(), s.late.end(),
                        [&](const auto& l) { return s.on_time.contains(l.first); });
        on_time.provenance.marked_late = true;
        on_time.provenance.marked_on_time = false;
        on_time.provenance.from = replaced ? "the late files, in place of the on-time ones"
                                  : s.on_time.empty() ? "the late files"
                                                      : "the on-time files and the late ones";
    }
    std::sort(on_time.files.begin(), on_time.files.end());
    if (!on_time.files.empty() || !on_time.set_aside.empty())
        into.push_back(std::move(on_time));
    if (!late_one.files.empty())
        into.push_back(std::move(late_one));
}

// A student's submissions' names: the on-time one's, and the late one's.
struct SubmissionNames
{
    std::string on_time;
    std::string late;
};

// The names of the students' submissions, each its folder's too, no two alike whatever the
// students' names: a student's own part of the names where no other student has it; the part
// and the id where two students of one name are told apart by their ids ("smithjane 12345");
// " (late)" after a late submission's. Names of one's own are given first, then those made,
// then the late ones, each in the class's order; a name made that another has already
// ("smithjane 12345", the site's name of another student) takes the first free number after it
// ("smithjane 12345 (2)").
std::vector<SubmissionNames> submission_names(const std::vector<StudentFiles>& students,
                                              LateFiles late)
{
    std::map<std::string, std::size_t> named;
    for (const StudentFiles& s : students)
        named[s.student]++;
    std::set<std::string> taken;
    const auto free_name = [&](const std::string& wanted)
    {
        std::string name = wanted;
        for (std::size_t n = 2; taken.contains(name); n++)
            name = wanted + " (" + std::to_string(n) + ")";
        taken.insert(name);
        return name;
    };
    std::vector<SubmissionNames> names(students.size());
    for (std::size_t i = 0; i < students.size(); i++)
        if (named[students[i].student] == 1)
            names[i].on_time = free_name(students[i].student);
    for (std::size_t i = 0; i < students.size(); i++)
        if (named[students[i].student] > 1)
            names[i].on_time = free_name(students[i].student + " " + students[i].id);
    for (std::size_t i = 0; i < students.size(); i++)
        if (late == LateFiles::separate && !students[i].late.empty())
            names[i].late = free_name(names[i].on_time + " (late)");
    return names;
}

std::string too_large()
{
    return "larger than " + std::to_string(kLaidOutBound >> 20) + " MiB";
}

// Copies the bytes of `in` to `out`, to the bound: an error's words, or empty.
std::string copy_bytes(int in, int out)
{
    char buffer[65536];
    off_t copied = 0;
    for (ssize_t n = 0; (n = read(in, buffer, sizeof buffer)) != 0;)
    {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::strerror(errno);
        if ((copied += n) > kLaidOutBound)
            return too_large();
        for (ssize_t written = 0; written < n;)
        {
            const ssize_t w = write(out, buffer + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno != EINTR)
                return std::strerror(errno);
            written += w < 0 ? 0 : w;
        }
    }
    return "";
}

// Copies the open file `in` to `name` in the folder open at `folder`: an error's words, or
// empty. A copy that fails midway is removed, so that no part of a file is graded.
std::string copy_file(int in, int folder, const std::string& name)
{
    struct stat st = {};
    if (fstat(in, &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return "not a plain file";
    if (st.st_size > kLaidOutBound)
        return too_large();
    const Descriptor out(openat(folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                (st.st_mode & 0100) != 0 ? 0700 : 0600));
    if (!out.valid())
        return std::strerror(errno);
    const std::string error = copy_bytes(in, out.get());
    if (!error.empty())
        unlinkat(folder, name.c_str(), 0);
    return error;
}

} // namespace

void check_flat_pattern(const std::string& written)
{
    read_pattern(written);
}

bool looks_flat(int folder, const fs::path& path, const std::string& written,
                const Catalogue& catalogue)
{
    const Pattern pattern = read_pattern(written);
    std::size_t plain = 0;
    std::size_t named = 0;
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (is_hidden(name))
            continue;
        const mode_t kind = kind_of(folder, name);
        if (kind == S_IFDIR && (!program_of(it->path(), catalogue).empty() ||
                                looks_like_submission(it->path(), catalogue)))
            return false;
        if (kind == S_IFREG)
        {
            plain++;
            named += read_name(pattern, name) ? 1 : 0;
        }
    }
    return !error && named > 0 && 2 * named > plain;
}

FlatClass read_flat_class(int folder, const std::vector<std::string>& names,
                          const std::string& written, LateFiles late)
{
    const Pattern pattern = read_pattern(written);
    FlatClass flat;
    std::vector<StudentFiles> students;
    // Each student's place in `students`, by name and id, in time n log n.
    std::map<std::pair<std::string, std::string>, std::size_t> student_at;
    for (const std::string& name : names)
    {
        const std::optional<NamedFile> file = read_name(pattern, name);
        if (is_hidden(name))
            flat.skipped.push_back(not_graded(name, Unlisted::hidden));
        else if (kind_of(folder, name) != S_IFREG)
            flat.skipped.push_back(not_graded(name, Unlisted::not_a_file));
        else if (!file)
            flat.skipped.push_back(not_graded(name, Unlisted::no_student));
        else if (!safe_component(file->student) || !safe_component(file->file))
            flat.skipped.push_back(not_graded(name, Unlisted::unsafe_name));
        else
        {
            const auto [at, added] =
                student_at.emplace(std::pair(file->student, file->id), students.size());
            if (added)
                students.push_back(StudentFiles{file->student, file->id, {}, {}, {}});
            students[at->second].add(*file);
        }
    }
    const std::vector<SubmissionNames> named = submission_names(students, late);
    for (std::size_t i = 0; i < students.size(); i++)
        add_submissions(students[i], named[i].on_time, named[i].late, late, flat.submissions);
    std::sort(flat.submissions.begin(), flat.submissions.end(),
              [](const FlatSubmission& a, const FlatSubmission& b) { return a.name < b.name; });
    return flat;
}

int lay_out(FlatSubmission& submission, int from, int into)
{
    if (mkdirat(into, submission.name.c_str(), 0700) != 0)
        return -1;
    const int folder =
        openat(into, submission.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    std::erase_if(submission.files,
                  [&](const std::pair<std::string, std::string>& f)
                  {
                      const Descriptor in(openat(from, f.second.c_str(),
                                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
                      const std::string error =
                          in.valid() ? copy_file(in.get(), folder, f.first) : std::strerror(errno);
                      if (!error.empty())
                          submission.set_aside.push_back(
                              not_graded(f.second, Unlisted::not_taken, FileFacts{.error = error}));
                      return !error.empty();
                  });
    return folder;
}
