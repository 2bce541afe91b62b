// What the tests of the checker share: a folder of their own, the checker run as a teacher runs
// it, and the results it writes.
#pragma once

#include "run_program.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A folder of its own for each test, removed afterwards.
class Scratch
{
  public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const;

  private:
    std::string path_;
};

std::string file_bytes(const std::string& path);

// Writes a file of a submission, and the folders it lies in, with or without its run permission.
void hand_in_file(const std::string& path, const std::string& bytes, bool executable);

// Runs the checker with the arguments, through env so that variables can be set first;
// `prefix` comes before env (setpriv, to run it as another user). Its compiles are kept in a
// folder of the test's own.
RunResult checker(const std::vector<std::string>& args,
                  const std::vector<std::string>& variables = {},
                  const std::vector<std::string>& prefix = {});

// Runs a command in `folder`, found on PATH, with the variables set, through env.
RunResult run_in(const std::string& folder, const std::vector<std::string>& command,
                 const std::vector<std::string>& variables = {});

// How a run ended and what it wrote, for a failing test's message.
std::string said(const RunResult& run);

bool exited_with(const RunResult& run, int code);

// Whether a box starts on this machine, as the checker itself tells.
bool box_works();

const nlohmann::json* find_program(const nlohmann::json& results, const std::string& submission,
                                   const std::string& program);

// Whether a process of this machine has the marker in its command line.
bool process_with(const std::string& marker);

// As root on cgroup v1, a memory cgroup of the test's own with a bound, removed with it: the
// checker started through `prefix()` runs in it, so that a test cannot take more of the
// machine's memory even where the box fails. Where none can be made, `prefix()` is empty.
class MemoryCgroup
{
  public:
    explicit MemoryCgroup(std::size_t bound);
    ~MemoryCgroup();
    MemoryCgroup(const MemoryCgroup&) = delete;
    MemoryCgroup& operator=(const MemoryCgroup&) = delete;
    bool made() const;
    std::vector<std::string> prefix() const;

  private:
    std::string folder_;
};
