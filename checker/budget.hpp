// The memory of the machine that one check's runs and compiles may hold at once: each holds its
// whole bound while it runs, and one that does not fit waits for room.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

class MemoryBudget
{
  public:
    explicit MemoryBudget(std::size_t total);
    std::size_t total() const;

    // Memory held until the hold is given up.
    class Hold
    {
      public:
        Hold() = default;
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        ~Hold();

      private:
        friend class MemoryBudget;
        Hold(MemoryBudget* budget, std::size_t bytes);
        MemoryBudget* budget_ = nullptr;
        std::size_t bytes_ = 0;
    };

    // Waits until `bytes` fit beside what is held, then holds them; never more than the whole.
    Hold hold(std::size_t bytes);

  private:
    void give_back(std::size_t bytes);

    std::size_t total_;
    std::size_t held_ = 0;
    std::mutex mutex_;
    std::condition_variable room_;
};

// The budget of a check: three quarters of the memory available now, as the kernel counts it
// (MemAvailable), and of what the checker's own cgroup leaves it where that is less.
std::size_t memory_for_runs();
