// Archives taken as folders: a .zip, .tar, .tar.gz (.tgz) or .tar.xz, read with libarchive and
// written beneath a folder of the scratch folder through descriptors alone, entry by entry,
// within bounds that a class never reaches and a bomb soon does.
#pragma once

#include "codes.hpp"

#include <cstdint>
#include <string>

// Whether a file is named as an archive that is unpacked: .zip, .tar, .tar.gz, .tgz or .tar.xz,
// in any letter case.
bool is_archive_name(const std::string& name);

// What the archives of one check may still unpack, all of them together: the machine's guard,
// which a class that keeps to its own shares never reaches.
struct UnpackBudget
{
    UnpackBudget() = default;
    UnpackBudget(std::uint64_t all_bytes, std::uint64_t all_entries)
        : bytes(all_bytes), entries(all_entries), bound_bytes(all_bytes), bound_entries(all_entries)
    {
    }

    // A course site's download of a whole class is some hundreds of MiB, a student's archive a
    // few MiB; 4 GiB is ten such classes, and still fits the disk of a scratch folder.
    std::uint64_t bytes = std::uint64_t{4} << 30;
    // A class of 500 students of 200 files each, an IDE's project folders with them. Every
    // folder made is one, the folders an entry's path makes too, and takes its 4 KiB of `bytes`.
    std::uint64_t entries = 100000;
    // The bounds as they were set, before any archive took from them: what a refusal names.
    std::uint64_t bound_bytes = bytes;
    std::uint64_t bound_entries = entries;
};

// What one submission's archive may unpack of entries, its own share of the check's: fifty
// times a student's 200 files, a tenth of a class's. Beyond it the archive is the student's to
// answer for, and it takes nothing from the share of another.
constexpr std::uint64_t kSubmissionEntries = 10000;

// An archive unpacked, or why it could not be.
struct Unpacked
{
    std::string folder; // its contents: the one folder at its top, where everything lies in it
    ArchiveFault fault = ArchiveFault::none;
    std::string entry;       // the entry at fault, as the archive names it
    std::string said;        // what libarchive, or the system, said of it
    std::uint64_t bound = 0; // the bound that was reached
    // The bound reached is the check's, for all its archives together, which the archives
    // before this one spent: not the archive's own.
    bool checks = false;
};

// Unpacks the archive open at `archive` into the folder `into`, which it makes and which must not
// be there yet, taking what it writes from `budget`. The archive's own bounds come first: its
// bytes, 16 MiB and 100 times its size; its entries, `entries`. Where it fails, nothing of it is
// left, and the budget is as it was.
Unpacked unpack(int archive, const std::string& into, UnpackBudget& budget,
                std::uint64_t entries = UINT64_MAX);
