// Runs a program on a pseudo-terminal, as a person at a terminal would: read the screen, type
// a line, read the screen again.
#pragma once

#include "descriptor.hpp"
#include "process.hpp"
#include "run.hpp"
#include "sandbox.hpp"

#include <chrono>
#include <string>
#include <sys/types.h>

class Terminal
{
  public:
    // `answer_bound` is how long a screen is waited for before it is taken as it stands.
    // With `error_apart`, the program's standard error is a pipe of its own, not the terminal.
    Terminal(const std::string& path, const Confinement* confinement,
             std::chrono::milliseconds answer_bound, bool error_apart = false);
    ~Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Why the checker could not carry out the dialogue: the program could not be started, or
    // its box lost track of it; empty while it runs, or once it has ended and been told.
    const std::string& failure() const;

    // What the program and the terminal's echo put on the screen since the last call: read
    // until at least `expected_size` bytes have come (or the answer bound has passed), then a
    // little longer, so that anything printed beyond them shows as well. At most `keep` bytes
    // are kept.
    std::string screen(std::size_t expected_size, std::size_t keep = 1 << 20);

    // Types the bytes, as from a keyboard.
    void type(const std::string& keys);

    // True while the program is blocked, waiting for input: false once it has ended, or where it
    // has not come to wait within the answer bound.
    bool waiting();

    // Waits for the program to end, then stops whatever it left behind: how it ended, unknown
    // when it did not end within the bound, or when its box lost track of it (`failure`).
    ExitStatus exit_status();
    // The same, waiting no longer than `within`: once `waiting` has given up on a program, the
    // dialogue's clock has run out already.
    ExitStatus exit_status(std::chrono::milliseconds within);
    // Once `exit_status` has told: which bound ended the program, if one did (limit_that_ended).
    // The answer bound is the wall clock's.
    Limit limit_that_ended() const;

    // With the error apart, what the program wrote there so far: its first `keep` bytes, and
    // how many it wrote in all (a write that found the pipe full is lost, and not waited for).
    std::string error_output(std::size_t keep, std::size_t& size);

  private:
    pid_t program_pid() const;
    // Gives the program the terminal (and the pipe of its standard error, with the error apart)
    // and starts it: false (and `failure_` says why) where it did not start.
    bool start(const Confinement* confinement, bool error_apart);

    Descriptor master_;
    Descriptor error_; // the read end of standard error's pipe, with the error apart
    std::string failure_;
    std::chrono::milliseconds answer_bound_;
    const Confinement* confinement_;
    ExitStatus status_;                // how the program ended, once told
    std::chrono::milliseconds cpu_{0}; // and its CPU time
    Limit stopped_at_ = Limit::none;   // the wall clock, where it was still running
    // Last, so first to go: the program ends before its terminal and its error pipe close.
    Run run_;
};

// The bytes as a terminal shows them: every newline becomes carriage return and newline.
std::string on_terminal(const std::string& bytes);
