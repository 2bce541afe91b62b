// The JUnit file a CI test view reads: a suite for each program of each submission, a test for
// each case (or the program itself, where it ran no case).
#pragma once

#include "results.hpp"

#include <string>

std::string junit_results(const CheckResult& result);
