// Comparing outputs byte for byte, and showing bytes so that every one of them can be seen.
#pragma once

#include <cstddef>
#include <string>

// Where two byte strings first differ; line and column are counted from 1.
struct Difference
{
    bool same = true;
    std::size_t at = 0; // the offset of the first differing byte (or of the end of the shorter)
    std::size_t line = 1;
    std::size_t column = 1;
};

Difference first_difference(const std::string& expected, const std::string& actual);

// How many bytes the two share at their end, among those after the first `from` of each: what
// is left between the first difference and that end is what differs.
std::size_t common_end(const std::string& expected, const std::string& actual, std::size_t from);

// The one rule for an output that matches: every byte the same, and no byte more. `kept` is what
// was kept of an output of `size` bytes in all.
bool output_matches(const std::string& expected, const std::string& kept, std::size_t size);

// The bytes on one line: tabs as \t, newlines as \n, carriage returns as \r, backslashes doubled,
// other control and non-ASCII bytes as \xNN. At most `cap` bytes are shown; "..." marks the cut.
std::string escaped(const std::string& bytes, std::size_t cap = std::string::npos);

// The bytes over several lines, each line as it is written with a "|" before it: \t, \n and
// \xNN as in escaped(), a line break after every \n, and "<end>" right after the last byte.
std::string visible(const std::string& bytes);

// Up to 20 bytes on either side of `at`, escaped, on one line.
std::string around(const std::string& bytes, std::size_t at);

// "the final newline is missing" or "the output has a final newline that should not be there"
// when exactly one of the two ends with a newline (the second only where the output holds all
// that was expected before its newline); empty otherwise.
std::string final_newline_note(const std::string& expected, const std::string& actual);

// The SHA-256 of the bytes, in hexadecimal: what tells two sources, or two differences, apart.
std::string sha256(const std::string& bytes);
