// A run's bounds as the kernel's rlimits: set by whoever execs the program, the checker for a
// run without a box and the box's first process in one. It needs the C library alone.
#include "process.hpp"

#include <sys/resource.h>

long Limits::cpu_seconds() const
{
    if (cpu.count() > 0)
        return static_cast<long>(cpu.count());
    // A second beyond the clock, which starts when the program does: a program that only
    // computes meets the clock first, and the CPU bound stops a process that uses more than
    // one core.
    return static_cast<long>((wall.count() + 999) / 1000) + 1;
}

void apply_limits(const Limits& limits, const Enforcement& enforcement)
{
    const auto set = [](int resource, rlim_t value)
    {
        const rlimit limit = {value, value};
        setrlimit(resource, &limit);
    };
    // A program that ignores SIGXCPU is killed a second later.
    const auto cpu = static_cast<rlim_t>(limits.cpu_seconds());
    const rlimit cpu_limit = {cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &cpu_limit);
    set(RLIMIT_FSIZE, limits.file_size);
    set(RLIMIT_CORE, 0);
    // Each open socket or pipe may hold kernel memory that no other bound counts.
    set(RLIMIT_NOFILE, limits.open_files);
    if (enforcement.address_space)
        set(RLIMIT_AS, limits.memory);
    if (enforcement.processes)
        set(RLIMIT_NPROC, limits.processes);
}
