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

// What the archives of one check may still unpack, all of them together.
struct UnpackBudget
{
    // A course site's download of a whole class is some hundreds of MiB, a student's archive a
    // few MiB; 4 GiB is ten such classes, and still fits the disk of a scratch folder.
    std::uint64_t bytes = std::uint64_t{4} << 30;
    // A class of 500 students of 200 files each, an IDE's project folders with them. Every
    // folder made is one, the folders an entry's path makes too, and takes its 4 KiB of `bytes`.
    std::uint64_t entries = 100000;
};

// An archive unpacked, or why it could not be.
struct Unpacked
{
    std::string folder; // its contents: the one folder at its top, where everything lies in it
    ArchiveFault fault = ArchiveFault::none;
    std::string entry;       // the entry at fault, as the archive names it
    std::string said;        // what libarchive, or the system, said of it
    std::uint64_t bound = 0; // the bound that was reached
};

// Unpacks the archive open at `archive` into the folder `into`, which it makes and which must not
// be there yet, taking what it writes from `budget`. Where it fails, nothing of it is left, and
// the budget is as it was.
Unpacked unpack(int archive, const std::string& into, UnpackBudget& budget);
