/*
 * Compares outputs as raw bytes and turns them into text a person can read, keeping no state
 * between calls. append_shown() alone decides how a byte looks, so escaped(), visible() and
 * around() agree on it. The offset that first_difference() finds can be handed on to around() and
 * common_end().
 */
#include "compare.hpp"

#include <algorithm>
#include <cstdio>
#include <openssl/evp.h>
#include <stdexcept>

namespace
{

void append_shown(std::string& shown, char ch)
{
    // Unsigned, or a byte such as 0xe9 could widen to a negative number and print as more than two
    // digits.
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\n')
        shown += "\\n";
    else if (ch == '\t')
        shown += "\\t";
    else if (ch == '\r')
        shown += "\\r";
    else if (ch == '\\')
        shown += "\\\\";
    else if (byte < 0x20 || byte >= 0x7f)
    {
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02x", byte);
        shown += code;
    }
    else
        shown += ch;
}

bool ends_with_newline(const std::string& bytes)
{
    return !bytes.empty() && bytes.back() == '\n';
}

} // namespace

bool output_matches(const std::string& expected, const std::string& kept, std::size_t size)
{
    // The total size counts too: 3 expected bytes do not match an output of 10 of which only those
    // 3 were kept.
    return size == expected.size() && kept == expected;
}

std::size_t common_end(const std::string& expected, const std::string& actual, std::size_t from)
{
    const std::size_t shorter = std::min(expected.size(), actual.size());
    // Bytes before `from` are not counted again at the end: "aa" and "aaa" from 2 leave 0 to
    // share, though both end in "aa".
    const std::size_t after = shorter > from ? shorter - from : 0;
    std::size_t end = 0;
    while (end < after && expected[expected.size() - 1 - end] == actual[actual.size() - 1 - end])
        end++;
    return end;
}

Difference first_difference(const std::string& expected, const std::string& actual)
{
    Difference d;
    // Set apart from the loop, which also stops where one string is a prefix of the other: "ab"
    // and "abc" give offset 2 and column 3, and are not the same.
    d.same = expected == actual;
    while (d.at < expected.size() && d.at < actual.size() && expected[d.at] == actual[d.at])
    {
        d.column++;
        if (expected[d.at] == '\n')
        {
            d.line++;
            d.column = 1;
        }
        d.at++;
    }
    return d;
}

std::string escaped(const std::string& bytes, std::size_t cap)
{
    std::string shown;
    for (std::size_t i = 0; i < bytes.size() && i < cap; i++)
        append_shown(shown, bytes[i]);
    if (bytes.size() > cap)
        shown += "...";
    return shown;
}

std::string visible(const std::string& bytes)
{
    std::string shown = "    |";
    for (const char ch : bytes)
    {
        append_shown(shown, ch);
        if (ch == '\n')
            shown += "\n    |";
    }
    return shown + "<end>";
}

std::string around(const std::string& bytes, std::size_t at)
{
    // Kept from wrapping below zero. For 100 bytes and offset 30, bytes 10 to 49 are shown, with
    // dots on both sides.
    const std::size_t from = at > 20 ? at - 20 : 0;
    std::string shown = from > 0 ? "..." : "";
    for (std::size_t i = from; i < bytes.size() && i < at + 20; i++)
        append_shown(shown, bytes[i]);
    return shown + (at + 20 < bytes.size() ? "..." : "<end>");
}

std::string final_newline_note(const std::string& expected, const std::string& actual)
{
    // A newline too many only where what was expected is all there before it: an output that
    // stops short of the lines it lacks is not told that its last newline is one too many.
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end()).first -
        expected.begin());
    if (ends_with_newline(expected) && !ends_with_newline(actual))
        return "the final newline is missing";
    if (!ends_with_newline(expected) && ends_with_newline(actual) && same == expected.size())
        return "the output has a final newline that should not be there";
    return "";
}

std::string sha256(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    std::string hex;
    for (unsigned int i = 0; i < length; i++)
    {
        // Room for two digits and the closing NUL; a leading zero is kept, so each byte gives two
        // characters.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}
