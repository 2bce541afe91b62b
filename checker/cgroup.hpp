// A cgroup for each run, where one can be made: it bounds the memory of all the run's
// processes together (the pages of its tmpfs and shared memory, and TCP buffers, included),
// their number and their CPU share, and says whether the memory bound ended the run.
#pragma once

#include "descriptor.hpp"
#include "process.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The TCP buffers a run may hold besides its memory, where they are counted apart (version 1):
// far more than any exercise needs, which needs none.
inline constexpr std::size_t kTcpBuffers = 64 * 1024 * 1024;

// The period of the CPU bound, in microseconds: a run of one core has as long in each.
inline constexpr unsigned kCpuPeriod = 100000;

// Where the checker makes its runs' cgroups: version 1 (one folder per controller, as root) or
// version 2 (a delegated subtree); version 0 where none can be made.
struct Cgroups
{
    int version = 0;
    // Our own folder under each controller, in version 1 memory, pids, then cpu where there is
    // one; in version 2 one.
    std::vector<std::string> parents;
    std::string why_not; // why none can be made, when version is 0
    bool cpu = false;    // a run's CPU share can be bounded
    // TCP buffers are bounded apart from the memory (version 1, where the controller counts
    // them only when asked to); in version 2 they are part of the memory.
    bool tcp_apart = false;
    // Version 2: what the checker changed in the cgroup it found, undone once, at its end or on
    // a stop signal, whichever comes first.
    struct Changes;
    std::shared_ptr<Changes> changes;

    // Finds where a cgroup can be made and makes the checker's own folder there.
    static std::shared_ptr<Cgroups> make();
    ~Cgroups();
};

// One run's cgroup, made before the run and removed after it, its processes killed first.
class RunCgroup
{
  public:
    RunCgroup(std::shared_ptr<Cgroups> cgroups, const Limits& limits);
    ~RunCgroup();
    RunCgroup(const RunCgroup&) = delete;
    RunCgroup& operator=(const RunCgroup&) = delete;

    const std::string& failure() const;
    // The cgroup.procs files a child writes to join it.
    std::vector<int> procs() const;
    // True when the run reached its memory bound, or the bound stopped one of its processes.
    bool memory_ran_out() const;
    // Kills every process of the run.
    void kill_all() const;

  private:
    std::shared_ptr<Cgroups> cgroups_;
    std::vector<std::string> folders_;
    std::vector<Descriptor> procs_;
    std::string failure_;
};
