// What a box kept for runs in turn is put back to between two runs: its writable folders as the
// box made them, and what its first process hands on to every program it starts. It needs the
// C library alone, as the box's first process does.
#pragma once

#include <cstdint>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>

// What the box's writable folders held when it was made: each entry by its path, and what a
// run may change of it and what it may not. A foreign entry is another file system's (the
// program, this executable), which no run can change. Its inode flags (FS_IOC_GETFLAGS) are
// noted where its file system has them.
struct Entry
{
    char path[128];
    dev_t dev;
    ino_t ino;
    mode_t mode;
    timespec times[2];
    bool foreign;
    bool flagged;
    int flags;
};

struct Snapshot
{
    Entry entries[64];
    int count = 0;
};

// What the box's first process hands on to every program it starts, and a process of the box's
// user may change from outside without looking into it: its bounds, its scheduling and its
// share of the processors and the disks. Lowered, most of it cannot be raised again: a box where
// any of it changed is not kept.
struct Handed
{
    rlimit limits[RLIM_NLIMITS];
    // As sched_getattr gives it: policy, flags, nice, priority, deadline's three, and the
    // utilisation clamps.
    struct
    {
        std::uint32_t size, policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime, deadline, period;
        std::uint32_t least, most;
    } scheduling;
    cpu_set_t processors;
    long disks;
};

// The box as it was made, before its first run.
struct MadeBox
{
    Snapshot folders;
    Handed handed;
};

// Notes the box as it is made: false where it holds what cannot be put back.
bool note_box(MadeBox& made);

// Once no process of the box but its first is left: puts the writable folders back as they were
// made (whatever is new removed, what was there with its inode flags, modes, times and
// attributes back), and
// true where the box is then as it was made. False where it cannot be: a folder it made was
// replaced, what the first process hands on was changed (lowered, most of it cannot be raised
// again), or the box's network still holds a socket.
bool put_back(const MadeBox& made);
