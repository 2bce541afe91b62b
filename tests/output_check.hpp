// Comparing outputs in the tests: a failure shows both outputs with every byte visible; and
// whether a text is fit to be shown as it stands.
#pragma once

#include "compare.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>
#include <string>

// Success when `actual` is exactly `expected`; otherwise both shown, the first difference
// located, and a missing or extra final newline named.
::testing::AssertionResult same_bytes(const std::string& expected, const std::string& actual);

// Success when the program exited by itself, with status 0 and nothing on standard error.
::testing::AssertionResult ended_cleanly(const RunResult& run);

// Success when the text is well-formed UTF-8 with no control but the newline, no line or
// paragraph separator, no mark or override of direction, nothing a text shows as nothing and no
// noncharacter: fit for a terminal, a page or a file as it stands. Otherwise the bytes around
// the first unfit one are shown.
::testing::AssertionResult fit_text(const std::string& text);
