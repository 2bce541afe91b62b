// Comparing outputs byte for byte, and showing them so that every byte can be seen.
#pragma once

#include "run_program.hpp"

#include <gtest/gtest.h>
#include <string>

// The bytes with tabs as \t, newlines as \n (each followed by a line break), other control
// bytes as \xNN, one "|" before every line and "<end>" right after the last byte.
std::string visible(const std::string& bytes);

// Success when `actual` is exactly `expected`; otherwise both shown, the first difference
// located, and a missing or extra final newline named.
::testing::AssertionResult same_bytes(const std::string& expected, const std::string& actual);

// Success when the program exited by itself, with status 0 and nothing on standard error.
::testing::AssertionResult ended_cleanly(const RunResult& run);
