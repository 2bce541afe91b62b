#include "build.hpp"

#include "build_flags.hpp"
#include "compare.hpp"
#include "judge.hpp"
#include "locate.hpp"
#include "run_program.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <openssl/evp.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

bool is_file(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool write_text(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

std::string sha256(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    std::string hex;
    for (unsigned int i = 0; i < length; i++)
    {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// The largest source and executable that are copied in: far more than any exercise needs.
constexpr std::uintmax_t kSourceBound = 16 * 1024 * 1024;
constexpr std::uintmax_t kExecutableBound = 64 * 1024 * 1024;

} // namespace

std::vector<std::string> build_flags()
{
    std::vector<std::string> flags;
    for (const char* flag : kBuildFlags)
        if (*flag != '\0')
            flags.emplace_back(flag);
    return flags;
}

std::string copy_in(int folder, const fs::path& relative, const fs::path& to, bool source)
{
    const int from = open_beneath(folder, relative);
    if (from < 0)
        return std::string("cannot be read (") + std::strerror(errno) + ")";
    struct stat st = {};
    const std::uintmax_t bound = source ? kSourceBound : kExecutableBound;
    std::string why;
    if (fstat(from, &st) != 0 || !S_ISREG(st.st_mode))
        why = "cannot be read (not a plain file)";
    else if (static_cast<std::uintmax_t>(st.st_size) > bound)
        why = "is " + std::to_string(st.st_size) + " bytes, more than the " +
              size_in_units(static_cast<std::size_t>(bound)) + " " +
              (source ? "a source" : "a program") + " may have";
    const int into = why.empty() ? open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                        source ? 0644 : 0755)
                                 : -1;
    if (why.empty() && into < 0)
        why = "cannot be copied into the scratch folder";
    // What was read is bounded too: the file may grow while it is copied.
    char buffer[65536];
    std::uintmax_t copied = 0;
    while (why.empty())
    {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || (copied += static_cast<std::uintmax_t>(n)) > bound ||
            write(into, buffer, static_cast<std::size_t>(n)) != n)
            why = n < 0 ? std::string("cannot be read (") + std::strerror(errno) + ")"
                        : "grew past the bound while it was copied";
    }
    close(from);
    if (into >= 0)
        close(into);
    return why;
}

std::string file_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool copy_file(const std::string& from, const std::string& to, mode_t mode)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    bool copied = out >= 0;
    char buffer[65536];
    while (copied)
    {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n <= 0)
        {
            copied = n == 0;
            break;
        }
        copied = write(out, buffer, static_cast<std::size_t>(n)) == n;
    }
    close(in);
    if (out >= 0 && close(out) != 0)
        copied = false;
    return copied;
}

std::vector<std::string> compiler_lines(const std::string& said, const std::string& inside,
                                        const std::string& shown)
{
    std::vector<std::string> lines;
    std::stringstream in(said);
    std::string line;
    bool error_seen = false;
    while (std::getline(in, line))
    {
        for (std::size_t at = 0;
             !inside.empty() && (at = line.find(inside, at)) != std::string::npos;)
        {
            line.replace(at, inside.size(), shown);
            at += shown.size();
        }
        error_seen = error_seen || line.find("error") != std::string::npos;
        if (error_seen || said.find("error") == std::string::npos)
            lines.push_back(escaped(line));
    }
    if (lines.size() > 10)
        lines.resize(10);
    return lines;
}

std::string run_path(Confinement& confinement, const std::string& host, const std::string& name)
{
    if (!confinement.sandbox->boxed())
        return host;
    const std::string inside_box = "/run/box/" + name;
    confinement.binds.push_back({host, inside_box, false});
    return inside_box;
}

Compiled compile(const Compiler& compiler, const fs::path& copy, const std::string& program)
{
    Compiled compiled;
    const Sandbox& sandbox = *compiler.sandbox;
    const fs::path copies = copy.parent_path();
    const fs::path built = copies.parent_path() / "out";
    const std::string file = copy.filename().string();
    const bool other_user = sandbox.uid != static_cast<uid_t>(-1);
    std::error_code error;
    if (!fs::create_directory(built, error) ||
        (other_user && chown(built.c_str(), sandbox.uid, sandbox.gid) != 0))
    {
        compiled.why = "the compiler's folder cannot be made in the scratch folder";
        return compiled;
    }
    Confinement confinement;
    confinement.sandbox = &sandbox;
    confinement.limits = compiler.limits;
    const bool boxed = sandbox.boxed();
    std::string inside_source = (copies / file).string();
    std::string inside_out = (built / program).string();
    if (boxed)
    {
        confinement.binds = {{copies.string(), "/run/src", false},
                             {built.string(), "/run/out", true}};
        inside_source = "/run/src/" + file;
        inside_out = "/run/out/" + program;
    }
    RunOptions options;
    options.args = build_flags();
    options.args.insert(options.args.end(), {inside_source, "-o", inside_out});
    options.keep = 64 * 1024;
    options.confinement = &confinement;
    const RunResult run = run_program(compiler.path, "", options);
    compiled.said = run.err + run.out;
    compiled.inside = boxed ? "/run/src/" : copies.string() + "/";
    compiled.executable = (built / program).string();
    if (run.stopped_by == Limit::wall_time || run.stopped_by == Limit::cpu_time)
        compiled.why = "the compiler did not finish within " + seconds(compiler.limits.wall);
    else if (run.stopped_by == Limit::memory)
        compiled.why = "the compiler ran out of memory (the limit is " +
                       size_in_units(compiler.limits.memory) + ")";
    else if (!run.failure.empty())
        compiled.why = "the compiler could not be run: " + run.failure;
    else if (run.status.signal != 0 || run.stopped_by != Limit::none)
        compiled.why = "the compiler did not run to its end";
    else if (!run.status.success() || !is_file(compiled.executable))
    {
        compiled.why = "the compiler stopped with errors";
        compiled.lasting = true;
    }
    else
    {
        compiled.built = true;
        compiled.lasting = true;
    }
    // What the box's user built is taken back, so that no later run, which is that user's too,
    // can change it.
    if (other_user && (chown(built.c_str(), 0, 0) != 0 ||
                       (compiled.built && chown(compiled.executable.c_str(), 0, 0) != 0)))
    {
        compiled.built = false;
        compiled.lasting = false;
        compiled.why = "the compiler's output cannot be taken back from the box's user";
    }
    return compiled;
}

BuildCache::BuildCache(const std::string& folder, const std::string& compiler) : folder_(folder)
{
    if (folder_.empty())
        return;
    std::error_code error;
    fs::create_directories(folder_, error);
    struct stat st = {};
    if (error || lstat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        problem_ = "cannot be made";
    else if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        problem_ = "is not this user's alone";
    if (!problem_.empty())
    {
        problem_ = "the cache folder " + folder_ + " " + problem_ +
                   ", so every source is compiled afresh (choose another folder with --cache, "
                   "or give --no-cache)";
        folder_.clear();
        return;
    }
    chmod(folder_.c_str(), 0700);
    // The compiler is known by its path, its file and what it says of its version: an upgrade
    // changes at least one.
    const fs::path real = fs::canonical(compiler, error);
    struct stat file = {};
    stat(real.c_str(), &file);
    RunOptions options;
    options.args = {"--version"};
    options.keep = 4096;
    const RunResult version = run_program(compiler, "", options);
    identity_ = real.string() + "\n" + std::to_string(file.st_size) + " " +
                std::to_string(file.st_mtim.tv_sec) + "." + std::to_string(file.st_mtim.tv_nsec) +
                "\n" + version.out;
}

const std::string& BuildCache::problem() const
{
    return problem_;
}

std::string BuildCache::key(const std::string& source_bytes, const std::string& file_name) const
{
    std::string all = "compile 1\n" + identity_ + "\n";
    for (const std::string& flag : build_flags())
        all += flag + '\0';
    all += "\n" + file_name + '\0' + source_bytes;
    return sha256(all);
}

std::optional<Compiled> BuildCache::find(const std::string& key, const std::string& to) const
{
    if (folder_.empty())
        return std::nullopt;
    const fs::path entry = fs::path(folder_) / key;
    std::error_code error;
    if (!fs::is_directory(entry, error) || !is_file(entry / "said") || !is_file(entry / "inside"))
        return std::nullopt;
    Compiled compiled;
    compiled.lasting = true;
    compiled.said = file_text(entry / "said");
    compiled.inside = file_text(entry / "inside");
    compiled.built = is_file(entry / "program");
    if (compiled.built && !copy_file(entry / "program", to, 0755))
        return std::nullopt;
    compiled.executable = compiled.built ? to : "";
    compiled.why = compiled.built ? "" : "the compiler stopped with errors";
    return compiled;
}

void BuildCache::keep(const std::string& key, const Compiled& compiled) const
{
    if (folder_.empty() || !compiled.lasting)
        return;
    std::string made = (fs::path(folder_) / "new-XXXXXX").string();
    if (mkdtemp(made.data()) == nullptr)
        return;
    const fs::path entry = made;
    const bool written =
        write_text(entry / "said", compiled.said) &&
        write_text(entry / "inside", compiled.inside) &&
        (!compiled.built || copy_file(compiled.executable, entry / "program", 0700));
    // One rename puts it in place whole; where another grading kept it first, that one stays.
    std::error_code error;
    if (written)
        fs::rename(entry, fs::path(folder_) / key, error);
    if (!written || error)
        fs::remove_all(entry, error);
}
