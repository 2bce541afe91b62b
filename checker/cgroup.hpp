// A cgroup for each run, where one can be made: it bounds the memory of all the run's
// processes together (the pages of its tmpfs and shared memory included) and their number, and
// says whether the memory bound ended the run.
#pragma once

#include "process.hpp"

#include <memory>
#include <string>
#include <vector>

// Where the checker makes its runs' cgroups: version 1 (one folder per controller, as root) or
// version 2 (a delegated subtree); version 0 where none can be made.
struct Cgroups
{
    int version = 0;
    std::vector<std::string> parents; // our own folder under each controller (one in version 2)
    std::string why_not;              // why none can be made, when version is 0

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
    const std::vector<int>& procs() const;
    // True when the run reached its memory bound, or the bound stopped one of its processes.
    bool memory_ran_out() const;
    // Kills every process of the run.
    void kill_all() const;

  private:
    std::shared_ptr<Cgroups> cgroups_;
    std::vector<std::string> folders_;
    std::vector<int> procs_;
    std::string failure_;
};
