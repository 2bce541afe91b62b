// A dialogue at a terminal, held with a program and judged as a person would see it.
#pragma once

#include "cases.hpp"
#include "results.hpp"
#include "sandbox.hpp"

#include <chrono>
#include <string>

// Holds one dialogue with the program at a terminal, confined or not, and judges it: the screen
// before anything is typed, that the program then waits, each line typed and the screen after
// it, and the exit status at the end. A screen is waited for up to `bound`. With `error_apart`,
// standard error is not the terminal: what the program writes there is kept beside the result,
// and is no part of any screen.
CaseResult converse(const TerminalDialogue& dialogue, const std::string& path,
                    const Confinement* confinement, std::chrono::milliseconds bound,
                    bool error_apart = false);
