// Files opened beneath a folder that is open already, so that no link, and no folder swapped for
// one, leads out of it.
#pragma once

#include <cstdint>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <string>

// The path of what the descriptor is open on, as the kernel names it now.
std::string path_of(int fd);

// Opens `relative` beneath the folder open at `folder` with `resolve`'s rules (openat2's):
// RESOLVE_BENEATH follows links, but never out of the folder (EXDEV); RESOLVE_NO_SYMLINKS
// follows none.
int open_within(int folder, const std::filesystem::path& relative, int flags,
                std::uint64_t resolve);

// Where the link `name` in the folder open at `folder` leads, as it is written; empty where it
// is no link, or cannot be read.
std::string link_target(int folder, const std::string& name);

// The listing of the folder `name` in the folder open at `folder`, opened through no link and
// without waiting; empty, with errno set, where it cannot be.
using Listing = std::unique_ptr<DIR, int (*)(DIR*)>;
Listing list_beneath(int folder, const std::string& name);

// Opens the file at `relative` beneath the folder open at `folder`, for reading, through no link
// and without waiting: a descriptor, or -1 with errno set.
int open_beneath(int folder, const std::filesystem::path& relative);

// Copies what is left of the file open at `from` into the file open at `to`, each byte taken
// from `budget`: 0, or the errno of a read or a write that failed, or EFBIG where the budget
// ran out first.
int copy_within_budget(int from, int to, std::uint64_t& budget);
