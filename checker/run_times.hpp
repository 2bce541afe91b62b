// How long each case of a program took when it last ran, kept beside the compile cache, so that
// the next grading starts the longest first. Only a hint for the order of the work: a file or a
// line that cannot be read is taken as nothing known.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

// At most this many are kept; past it, only those of the last grading.
inline constexpr std::size_t kRunTimesKept = 200000;

class RunTimes
{
  public:
    // Reads what is kept in `folder`, a folder of the checker's own user alone (the compile
    // cache's); none: nothing is kept.
    explicit RunTimes(std::string folder);
    RunTimes(const RunTimes&) = delete;
    RunTimes& operator=(const RunTimes&) = delete;
    // Keeps what was learnt, in one step, for the next grading.
    ~RunTimes();

    // How long the case `name` of the program of `digest` took the last time; none where that
    // is not known.
    std::optional<std::chrono::milliseconds> before(const std::string& digest,
                                                    const std::string& name) const;
    void took(const std::string& digest, const std::string& name, std::chrono::milliseconds spent);

  private:
    void save() const;

    std::string file_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, long long> known_; // milliseconds, by the key of a case
    std::unordered_set<std::string> learnt_;           // the keys of this grading
};
