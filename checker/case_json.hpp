// A case file's text parsed as JSON, with what the parsed value alone does not keep: a key
// written twice in one object, and where in the text each case's input ends.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The text is not JSON; what() is the parser's own account of where and why.
struct NotJson : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A key written twice in one object, of which the value keeps the last.
struct TwiceWritten
{
    // Where the object lies in the value: the keys and indices (in decimal) of the objects and
    // lists around it, the outermost first.
    std::vector<std::string> within;
    std::string key;
};

struct CaseJson
{
    // The parsed value; where a key is written twice, only what came before that key.
    nlohmann::json value;
    std::optional<TwiceWritten> twice; // the first key written twice, wherever it is
    // One for each element of the top object's "cases", in turn: the offset in the text just
    // past the closing quote of its "input" string; none where it has no such string.
    std::vector<std::optional<std::size_t>> input_ends;
};

// One JSON value, with nothing but blanks after it; throws NotJson where the text is not that.
CaseJson parse_case_json(const std::string& text);

// The same of a file's text: where it is not JSON, throws std::runtime_error, one line that
// names the file ("<path>: not valid JSON: ...").
CaseJson parse_json_file(const std::string& path, const std::string& text);

// A string as JSON, with every byte that is not printable ASCII escaped; throws
// nlohmann::json::type_error where the text is not UTF-8.
std::string as_json_string(const std::string& text);
