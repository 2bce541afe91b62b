// The compile cache: compiles kept from one grading to the next.
#pragma once

#include "build.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// The bounds of the cache, in bytes: each file of an entry counts as its length or the space it
// takes on disk, whichever is more. A compile of one of our sources takes about 40 KiB, so the
// whole bound holds some 6,400; past it, the entries used longest ago are dropped until the cache
// holds `kCacheTrimmedTo`, so that the next compiles kept do not each pass it again. No entry of
// more than `kCacheEntryBound` is kept: our executables are 16 to 17 KiB, and one that uses
// <regex>, <map> and <random> is 171 KiB.
inline constexpr std::uintmax_t kCacheBound = std::uintmax_t{256} << 20;
inline constexpr std::uintmax_t kCacheTrimmedTo = kCacheBound / 4 * 3;
inline constexpr std::uintmax_t kCacheEntryBound = std::uintmax_t{4} << 20;

// Compiles kept from one grading to the next, those that built and those that failed by the
// source's own doing, by the source's bytes and name, the compiler's identity, the flags and
// the compile's limits. Only the checker's own user reads and writes the folder; a build is
// handed out as a copy, never as the file kept. Gradings may share the folder at once: an entry
// is put in place, and dropped, in one step, so that one found is found whole.
class BuildCache
{
  public:
    // No cache, when `folder` is empty, or when it cannot be made, is not the checker's own
    // user's alone (nor any folder above it) or lies within `checked`: then `problem` says so.
    // Opening the cache trims it to its bound.
    BuildCache(const std::string& folder, const Compiler& compiler, const std::string& checked);

    // Why the cache is not used, where it was to be.
    const std::string& problem() const;

    // The cache's folder; empty where there is no cache.
    const std::string& folder() const;

    // The key of a source's compile.
    std::string key(const std::string& source_bytes, const std::string& file_name) const;

    // The compile kept under `key`, its executable (where it built) copied to `to`, and the
    // entry marked used; none where there is none, or where a file the compiler read then has
    // changed since.
    std::optional<Compiled> find(const std::string& key, const std::string& to) const;

    // Keeps a compile whose end is the source's own, unless it is larger than an entry may be;
    // trims the cache where what this grading kept takes it past its bound.
    void keep(const std::string& key, const Compiled& compiled);

  private:
    // Drops the entries used longest ago where the cache holds more than its bound, and
    // counts what it holds then. Called with `trimming_` held.
    void trim();

    std::string folder_;
    Limits limits_;        // the compile's, which a compile stopped by one of them was kept for
    std::string identity_; // the compiler's path, its file, its own words on its version, the
                           // limits
    std::string problem_;
    std::mutex trimming_;
    std::uintmax_t size_ = 0; // at the last trim, and what this grading has kept since
};
