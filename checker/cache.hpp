// The compile cache: compiles kept from one grading to the next.
#pragma once

#include "build.hpp"

#include <optional>
#include <string>

// Compiles kept from one grading to the next, by the source's bytes and name, the compiler's
// identity and the flags. Only the checker's own user reads and writes the folder; a build is
// handed out as a copy, never as the file kept.
class BuildCache
{
  public:
    // No cache, when `folder` is empty, or when it cannot be made, is not the checker's own
    // user's alone (nor any folder above it) or lies within `checked`: then `problem` says so.
    BuildCache(const std::string& folder, const std::string& compiler, const std::string& checked);

    // Why the cache is not used, where it was to be.
    const std::string& problem() const;

    // The key of a source's compile.
    std::string key(const std::string& source_bytes, const std::string& file_name) const;

    // The compile kept under `key`, its executable copied to `to`; none where there is none, or
    // where a file the compiler read then has changed since.
    std::optional<Compiled> find(const std::string& key, const std::string& to) const;

    // Keeps a compile that built, whose outcome is the source's own.
    void keep(const std::string& key, const Compiled& compiled) const;

  private:
    std::string folder_;
    std::string identity_; // the compiler's path, its file and its own words on its version
    std::string problem_;
};
