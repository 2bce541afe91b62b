// The results of a check: the report a teacher reads, and the files a course system reads.
#pragma once

#include "results.hpp"
#include "sandbox.hpp"

#include <string>

// The text report: each failing case with what was typed, why it failed and where the first
// byte differs; one line for each program; and for a class, a table of submissions by programs.
std::string text_report(const CheckResult& result, const std::string& folder,
                        const Sandbox& sandbox);

std::string json_results(const CheckResult& result);
std::string junit_results(const CheckResult& result);
std::string csv_results(const CheckResult& result);

// A name from outside (a folder's, a case's) fit for any report: well-formed UTF-8 (RFC 3629)
// stands as it is, but every byte of a control (C0, DEL, C1), of a noncharacter (U+FFFE, ...),
// of a bidi embedding, override or isolate (U+202A to U+202E, U+2066 to U+2069), and every byte
// outside well-formed UTF-8 (an overlong form, a surrogate, ...) is written as \xNN, and a
// backslash as \\.
std::string readable(const std::string& name);
