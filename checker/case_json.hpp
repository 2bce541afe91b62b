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

// How deep the objects and lists of any JSON the checker reads may nest: the deepest it writes
// or reads (a part's case, within its program, its submission and the whole) is a handful, and
// deeper ones would only take the stack of whatever walks the value.
constexpr std::size_t kDeepestJson = 64;

// The JSON nests deeper than kDeepestJson.
struct TooDeep : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Throws TooDeep where an object or a list opened at `depth` (1 at the top) lies too deep: every
// reader of JSON calls it as each one opens.
void check_json_depth(std::size_t depth);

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

// One JSON value, with nothing but blanks after it; throws NotJson where the text is not that,
// and TooDeep where it nests too deep.
CaseJson parse_case_json(const std::string& text);

// The same of a file's text: where it is not JSON, or nests too deep, throws
// std::runtime_error, one line that names the file ("<path>: not valid JSON: ...").
CaseJson parse_json_file(const std::string& path, const std::string& text);

// A string as JSON, with every byte that is not printable ASCII escaped; throws
// nlohmann::json::type_error where the text is not UTF-8.
std::string as_json_string(const std::string& text);
