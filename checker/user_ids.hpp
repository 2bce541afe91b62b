// User ids that no account has, reserved for one checker while it lives, when it is root: each
// submission's runs become one of their own, and compiles one of theirs, so that nothing one
// student's program writes can be written by another's, nor anything root trusts afterwards.
#pragma once

#include "descriptor.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class UserIds
{
  public:
    // Reserves `count` ids between 61000 and 64999, chosen by chance, that no account has, no
    // process runs as and no other checker holds (a lock each, in a folder of root's alone, that
    // ends with the checker however it ends); none where they cannot be had, with `problem` saying
    // why.
    static std::unique_ptr<UserIds> reserve(std::size_t count, std::string& problem);

    // Ends every process left that runs as one of the ids, then gives them up.
    ~UserIds();
    UserIds(const UserIds&) = delete;
    UserIds& operator=(const UserIds&) = delete;

    std::size_t size() const;
    uid_t at(std::size_t i) const;

  private:
    UserIds() = default;
    std::vector<uid_t> ids_;
    std::vector<Descriptor> locks_;
};

// Ends every process that runs as `uid`, as that user (the caller is root).
void end_processes_of(uid_t uid);
