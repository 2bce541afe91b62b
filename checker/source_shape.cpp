#include "source_shape.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace
{

// The words of the language, in their order as bytes: a copy keeps them as they are.
constexpr std::string_view kKeywords[] = {"alignas",       "alignof",     "and",
                                          "and_eq",        "asm",         "auto",
                                          "bitand",        "bitor",       "bool",
                                          "break",         "case",        "catch",
                                          "char",          "char16_t",    "char32_t",
                                          "char8_t",       "class",       "co_await",
                                          "co_return",     "co_yield",    "compl",
                                          "concept",       "const",       "const_cast",
                                          "consteval",     "constexpr",   "constinit",
                                          "continue",      "decltype",    "default",
                                          "delete",        "do",          "double",
                                          "dynamic_cast",  "else",        "enum",
                                          "explicit",      "export",      "extern",
                                          "false",         "float",       "for",
                                          "friend",        "goto",        "if",
                                          "inline",        "int",         "long",
                                          "mutable",       "namespace",   "new",
                                          "noexcept",      "not",         "not_eq",
                                          "nullptr",       "operator",    "or",
                                          "or_eq",         "private",     "protected",
                                          "public",        "register",    "reinterpret_cast",
                                          "requires",      "return",      "short",
                                          "signed",        "sizeof",      "static",
                                          "static_assert", "static_cast", "struct",
                                          "switch",        "template",    "this",
                                          "thread_local",  "throw",       "true",
                                          "try",           "typedef",     "typeid",
                                          "typename",      "union",       "unsigned",
                                          "using",         "virtual",     "void",
                                          "volatile",      "wchar_t",     "while",
                                          "xor",           "xor_eq"};

static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords)));

bool is_keyword(std::string_view word)
{
    return std::binary_search(std::begin(kKeywords), std::end(kKeywords), word);
}

bool is_digit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// A name starts with a letter, an underscore or a byte of a character beyond ASCII.
bool starts_name(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' ||
           static_cast<unsigned char>(ch) >= 0x80;
}

bool in_name(char ch)
{
    return starts_name(ch) || is_digit(ch);
}

bool is_blank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f';
}

// The source with each backslash that ends a line taken out, and its line break, as the
// compiler joins the lines before anything else.
std::string spliced(const std::string& source)
{
    std::string joined;
    joined.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); i++)
        if (source.compare(i, 2, "\\\n") == 0)
            i++;
        else if (source.compare(i, 3, "\\\r\n") == 0)
            i += 2;
        else
            joined += source[i];
    return joined;
}

// Where a quoted literal that opens at `at` ends: after its closing quote, which no backslash
// escapes; or, left open, at the end of its line.
std::size_t quoted_end(const std::string& s, std::size_t at)
{
    const char quote = s[at];
    std::size_t i = at + 1;
    while (i < s.size() && s[i] != quote && s[i] != '\n')
        i += s[i] == '\\' ? 2 : 1;
    return i < s.size() && s[i] == quote ? i + 1 : std::min(i, s.size());
}

// Where a raw string whose quote is at `at` ends: after `)`, its delimiter and `"`. Without
// a delimiter that the standard allows, it is read as a quoted literal.
std::size_t raw_end(const std::string& s, std::size_t at)
{
    constexpr std::size_t kLongestDelimiter = 16;
    std::size_t open = at + 1;
    while (open < s.size() && open - at - 1 <= kLongestDelimiter &&
           std::string_view(" ()\\\t\v\f\n").find(s[open]) == std::string_view::npos)
        open++;
    if (open >= s.size() || s[open] != '(' || open - at - 1 > kLongestDelimiter)
        return quoted_end(s, at);
    const std::string close = ")" + s.substr(at + 1, open - at - 1) + "\"";
    const std::size_t found = s.find(close, open + 1);
    return found == std::string::npos ? s.size() : found + close.size();
}

// Where a number that starts at `at` ends, as the preprocessor reads one: digits, letters,
// points, a digit separator before a digit or letter, and a sign after an exponent's letter.
std::size_t number_end(const std::string& s, std::size_t at)
{
    std::size_t i = at + 1;
    while (i < s.size())
        if (in_name(s[i]) || s[i] == '.')
            i++;
        else if (s[i] == '\'' && i + 1 < s.size() && in_name(s[i + 1]))
            i += 2;
        else if ((s[i] == '+' || s[i] == '-') &&
                 std::string_view("eEpP").find(s[i - 1]) != std::string_view::npos)
            i++;
        else
            break;
    return i;
}

// A name, a keyword, or the prefix of a literal that follows it at once: u8"", L'x', R"(...)".
std::size_t word_at(const std::string& s, std::size_t at, std::vector<Token>& tokens)
{
    std::size_t end = at;
    while (end < s.size() && in_name(s[end]))
        end++;
    const std::string word = s.substr(at, end - at);
    const char next = end < s.size() ? s[end] : '\0';
    const bool prefix = word == "u8" || word == "u" || word == "U" || word == "L";
    const bool raw = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
    if ((prefix && (next == '"' || next == '\'')) || (raw && next == '"'))
    {
        const std::size_t last = raw ? raw_end(s, end) : quoted_end(s, end);
        tokens.push_back(
            {next == '"' ? TokenKind::string : TokenKind::character, s.substr(at, last - at)});
        return last;
    }
    tokens.push_back({is_keyword(word) ? TokenKind::keyword : TokenKind::name, word});
    return end;
}

// After the `#` that opens a preprocessor line: its directive, a word kept as it is, and the
// header an #include names.
std::size_t directive_at(const std::string& s, std::size_t at, std::vector<Token>& tokens)
{
    std::size_t i = at;
    while (i < s.size() && is_blank(s[i]))
        i++;
    std::size_t end = i;
    while (end < s.size() && in_name(s[end]))
        end++;
    if (end == i)
        return i;
    const std::string directive = s.substr(i, end - i);
    tokens.push_back({TokenKind::keyword, directive});
    if (directive != "include" && directive != "include_next")
        return end;
    i = end;
    while (i < s.size() && is_blank(s[i]))
        i++;
    const char close = i < s.size() && s[i] == '<' ? '>' : '"';
    if (i >= s.size() || (s[i] != '<' && s[i] != '"'))
        return i;
    const std::size_t closed = s.find_first_of(std::string(1, close) + "\n", i + 1);
    const std::size_t last = closed == std::string::npos ? s.size()
                             : s[closed] == close        ? closed + 1
                                                         : closed;
    tokens.push_back({TokenKind::header, s.substr(i, last - i)});
    return last;
}

// The tokens joined so that no two lists of them join the same: each one's length, then the
// text that `shown` gives it.
template <typename Shown> std::string joined(const std::vector<Token>& tokens, Shown shown)
{
    std::string text;
    for (const Token& t : tokens)
    {
        const std::string_view one = shown(t);
        text += std::to_string(one.size()) + ":";
        text += one;
    }
    return text;
}

} // namespace

std::vector<Token> tokens_of(const std::string& source)
{
    const std::string s = spliced(source);
    std::vector<Token> tokens;
    bool line_start = true; // only blanks before, on this line
    bool directive = false; // on a preprocessor line
    std::size_t i = 0;
    while (i < s.size())
    {
        const char ch = s[i];
        if (ch == '\n' || is_blank(ch))
        {
            if (ch == '\n' && directive)
                tokens.push_back({TokenKind::end_of_line, ""});
            directive = directive && ch != '\n';
            line_start = line_start || ch == '\n';
            i++;
        }
        else if (s.compare(i, 2, "//") == 0)
            i = std::min(s.find('\n', i), s.size());
        else if (s.compare(i, 2, "/*") == 0)
            i = std::min(s.find("*/", i + 2), s.size() - 2) + 2;
        else
        {
            const bool first = line_start;
            line_start = false;
            if (ch == '#' && first)
            {
                tokens.push_back({TokenKind::punctuation, "#"});
                directive = true;
                i = directive_at(s, i + 1, tokens);
            }
            else if (starts_name(ch))
                i = word_at(s, i, tokens);
            else if (is_digit(ch) || (ch == '.' && i + 1 < s.size() && is_digit(s[i + 1])))
            {
                const std::size_t end = number_end(s, i);
                tokens.push_back({TokenKind::number, s.substr(i, end - i)});
                i = end;
            }
            else if (ch == '"' || ch == '\'')
            {
                const std::size_t end = quoted_end(s, i);
                tokens.push_back(
                    {ch == '"' ? TokenKind::string : TokenKind::character, s.substr(i, end - i)});
                i = end;
            }
            else
                tokens.push_back({TokenKind::punctuation, std::string(1, s[i++])});
        }
    }
    return tokens;
}

std::string source_shape(const std::string& source)
{
    return joined(tokens_of(source), [](const Token& t) { return std::string_view(t.text); });
}

std::string names_shape(const std::string& source)
{
    return joined(tokens_of(source),
                  [](const Token& t) -> std::string_view
                  {
                      switch (t.kind)
                      {
                      case TokenKind::name:
                          return "name";
                      case TokenKind::number:
                          return "0";
                      case TokenKind::character:
                          return "'c'";
                      case TokenKind::string:
                          return "\"s\"";
                      case TokenKind::keyword:
                      case TokenKind::header:
                      case TokenKind::punctuation:
                      case TokenKind::end_of_line:
                          break;
                      }
                      return t.text;
                  });
}
