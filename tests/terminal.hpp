// Runs a program on a pseudo-terminal, as a person at a terminal would: read the screen, type
// a line, read the screen again.
#pragma once

#include <string>
#include <sys/types.h>

class Terminal
{
  public:
    explicit Terminal(const std::string& path);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // What the program and the terminal's echo put on the screen since the last call: read
    // until at least `expected_size` bytes have come (or a few seconds have passed), then a
    // little longer, so that anything printed beyond them shows as well.
    std::string screen(std::size_t expected_size);

    // Types the bytes, as from a keyboard.
    void type(const std::string& keys);

    // True while the program is blocked, waiting for input.
    bool waiting();

    // Waits for the program to end; its exit status, or -1 when it did not exit by itself in time.
    int exit_status();

  private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool ended_ = false;
};

// The bytes as a terminal shows them: every newline becomes carriage return and newline.
std::string on_terminal(const std::string& bytes);
