// Who handed a submission in, and when: the student and the id that a course site writes in
// the name of each submission's folder, and the commit that a git repository has checked out,
// with the time it was committed. A repository is only read, through libgit2, never run: no
// git command, no hook, no filter, nothing that its configuration names.
#pragma once

#include "results.hpp"

#include <filesystem>
#include <string>

// A course site's name for a submission's folder, "Firstname Lastname_123456_assignsubmission_
// file_" (or another word for the kind of hand-in, as "onlinetext"): the student's name and id
// are set from it; of any other name, nothing is.
void read_site_name(const std::string& folder, Provenance& provenance);

// Why the commit of a submission's repository was not read.
enum class RepositoryFault
{
    none,             // read, or there is no repository
    not_a_folder,     // its .git is a file (a worktree's or a submodule's) or a link
    points_elsewhere, // its .git shares objects or refs with a repository outside it
    unreadable        // libgit2 cannot read it, or its commit, as the error says
};

struct RepositoryRead
{
    RepositoryFault fault = RepositoryFault::none;
    std::string error = {}; // what libgit2 said, of one that cannot be read
};

// The commit checked out in the repository at the top of the submission's folder (opened as
// `folder_fd`): its full id and when it was committed, with the committer's offset from UTC, set
// in `provenance`. Only the folder's own .git is read, as a folder beneath it: none is looked
// for above it, and none is followed elsewhere. What libgit2 reads is a copy made at `copy` (a
// path of the check's scratch folder, removed again) of the .git's HEAD, refs and the objects
// that may hold HEAD's commit, each a plain file opened beneath the .git through no link and
// without waiting, within bounds of bytes and entries; its configuration is our own, so nothing
// that the student's names (an include, a command) is read.
RepositoryRead read_repository(int folder_fd, const std::filesystem::path& copy,
                               Provenance& provenance);
