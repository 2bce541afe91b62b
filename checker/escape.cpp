#include "escape.hpp"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <locale.h>
#include <map>
#include <set>
#include <string_view>

namespace
{

// The length of the well-formed UTF-8 sequence (RFC 3629) that starts at `at`, or 0 where none
// does: no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t utf8_length(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // The range of the second byte narrows where the first alone would allow an overlong form
    // (E0, F0), a surrogate (ED) or a code point above U+10FFFF (F4).
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : low;
        high = lead == 0xed ? 0x9f : high;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        low = lead == 0xf0 ? 0x90 : low;
        high = lead == 0xf4 ? 0x8f : high;
    }
    if (length == 0 || at + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; i++)
        if ((byte(i) & 0xc0) != 0x80)
            return 0;
    return length;
}

// The code point of the well-formed sequence of `length` bytes at `at`.
char32_t code_point(const std::string& text, std::size_t at, std::size_t length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    char32_t point = length == 1   ? lead
                     : length == 2 ? lead & 0x1f
                     : length == 3 ? lead & 0x0f
                                   : lead & 0x07;
    for (std::size_t i = 1; i < length; i++)
        point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3f);
    return point;
}

// The characters that may not stand as they are in a report, each a range of code points: the
// one rule for them, for readable() and printable() alike.
struct Range
{
    char32_t first;
    char32_t last;
};
constexpr Range kUnshown[] = {
    // Controls (C0, DEL, C1): they move the cursor, set a terminal's title or clear its screen,
    // and break lines (U+0085 among them).
    {0x00, 0x1f},
    {0x7f, 0x9f},
    // The line and paragraph separators, which break a line too.
    {0x2028, 0x2029},
    // The marks, embeddings, overrides and isolates of direction, which reorder what follows so
    // that one name reads as another.
    {0x061c, 0x061c},
    {0x200e, 0x200f},
    {0x202a, 0x202e},
    {0x2066, 0x2069},
    // What a text shows as nothing (Unicode's default ignorable code points): a soft hyphen,
    // zero width spaces and joiners, the word joiner and invisible operators, fillers,
    // variation selectors, the byte order mark, tags. Two names that differ only by them look
    // the same.
    {0x00ad, 0x00ad},
    {0x034f, 0x034f},
    {0x115f, 0x1160},
    {0x17b4, 0x17b5},
    {0x180b, 0x180f},
    {0x200b, 0x200d},
    {0x2060, 0x2065},
    {0x206a, 0x206f},
    {0x3164, 0x3164},
    {0xfe00, 0xfe0f},
    {0xfeff, 0xfeff},
    {0xffa0, 0xffa0},
    {0xfff0, 0xfff8},
    {0x1bca0, 0x1bca3},
    {0x1d173, 0x1d17a},
    {0xe0000, 0xe0fff},
    // Spaces other than the space itself, and the blank of Braille: a name that ends in one, or
    // holds one in place of a space, reads as another.
    {0x00a0, 0x00a0},
    {0x1680, 0x1680},
    {0x2000, 0x200a},
    {0x202f, 0x202f},
    {0x205f, 0x205f},
    {0x2800, 0x2800},
    {0x3000, 0x3000},
    // Noncharacters, which no text holds (U+FFFE and U+FFFF of every plane are below).
    {0xfdd0, 0xfdef},
};

bool shown_as_is(char32_t point)
{
    if ((point & 0xfffe) == 0xfffe)
        return false;
    return std::none_of(std::begin(kUnshown), std::end(kUnshown),
                        [&](const Range& r) { return point >= r.first && point <= r.last; });
}

// The text with every byte of a character that may not stand as it is, and every byte outside
// well-formed UTF-8, written as \xNN; with `double_backslash`, a backslash is written as \\ so
// that the escapes can be told from the text.
std::string escape_unshown(const std::string& text, bool double_backslash)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();)
    {
        const std::size_t length = utf8_length(text, i);
        if (length > 0 && shown_as_is(code_point(text, i, length)))
        {
            if (text[i] == '\\' && double_backslash)
                out += "\\\\";
            else
                out.append(text, i, length);
            i += length;
            continue;
        }
        // Every byte of a character that may not stand; a byte outside UTF-8 alone.
        for (const std::size_t end = i + std::max<std::size_t>(length, 1); i < end; i++)
        {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(text[i]));
            out += code;
        }
    }
    return out;
}

} // namespace

std::string readable(const std::string& name)
{
    return escape_unshown(name, true);
}

std::string from_readable(const std::string& shown)
{
    std::string name;
    for (std::size_t i = 0; i < shown.size(); i++)
    {
        if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == '\\')
        {
            name += '\\';
            i++;
        }
        else if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x' &&
                 std::isxdigit(static_cast<unsigned char>(shown[i + 2])) != 0 &&
                 std::isxdigit(static_cast<unsigned char>(shown[i + 3])) != 0)
        {
            name += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
            i += 3;
        }
        else
            name += shown[i];
    }
    return name;
}

std::string printable(const std::string& line)
{
    return escape_unshown(line, false);
}

std::size_t display_width(const std::string& text)
{
    // A UTF-8 locale of its own, made once and set for this thread alone while it measures: the
    // program's global locale stays as it is.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 == locale_t{})
        return text.size();
    const locale_t before = uselocale(utf8);
    std::size_t width = 0;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size();)
    {
        wchar_t ch = 0;
        const std::size_t length = std::mbrtowc(&ch, text.data() + i, text.size() - i, &state);
        if (length == 0 || length > text.size() - i)
        {
            // A NUL, or a byte that starts no character: one column, and on from the next.
            state = std::mbstate_t{};
            width++;
            i++;
            continue;
        }
        const int columns = wcwidth(ch);
        width += columns < 0 ? 1 : static_cast<std::size_t>(columns);
        i += length;
    }
    uselocale(before);
    return width;
}

std::string markup(const std::string& text)
{
    std::string out;
    for (const char ch : text)
    {
        if (ch == '&')
            out += "&amp;";
        else if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else if (ch == '"')
            out += "&quot;";
        else if (ch == '\'')
            out += "&#39;";
        else
            out += ch;
    }
    return out;
}

std::string xml(const std::string& text)
{
    return markup(printable(text));
}

std::string csv(const std::string& text)
{
    const std::string cell =
        !text.empty() && std::string("=+-@\t\r").find(text.front()) != std::string::npos
            ? "'" + text
            : text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos)
        return cell;
    std::string out = "\"";
    for (const char ch : cell)
        out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return out + "\"";
}

std::vector<std::string> feedback_files(const std::vector<std::string>& names)
{
    // A file name holds 255 bytes at most, ".html" among them; a name that is changed is cut
    // shorter, to leave room for a number too.
    constexpr std::size_t kFileName = 255;
    constexpr std::size_t kKept = kFileName - std::string_view(".html").size();
    constexpr std::size_t kLongest = 200;
    const auto folded = [](std::string name)
    {
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return name;
    };
    const auto fits = [](const std::string& name)
    {
        return !name.empty() && name != "." && name != ".." && name.size() <= kKept &&
               name.find_first_of(std::string("/\0", 2)) == std::string::npos;
    };
    std::set<std::string> taken;
    std::vector<std::string> files(names.size());
    std::vector<bool> kept(names.size(), false);
    // First each name that can stand as it is, so that none of them gives way to one changed.
    for (std::size_t i = 0; i < names.size(); i++)
        if (fits(names[i]) && taken.insert(folded(names[i])).second)
        {
            files[i] = names[i];
            kept[i] = true;
        }
    // The number to try next after each name, so that many alike cost no more than a few.
    std::map<std::string, std::size_t> next;
    for (std::size_t i = 0; i < names.size(); i++)
    {
        if (kept[i])
            continue;
        std::string base = names[i];
        std::replace(base.begin(), base.end(), '/', '_');
        std::replace(base.begin(), base.end(), '\0', '_');
        if (base.size() > kLongest)
        {
            // Cut where a character starts, not within one.
            std::size_t cut = kLongest;
            while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xc0) == 0x80)
                cut--;
            base.resize(cut);
        }
        if (base.empty() || base == "." || base == "..")
            base = "_" + base;
        std::size_t& n = next.try_emplace(folded(base), 2).first->second;
        std::string file = base;
        while (!taken.insert(folded(file)).second)
            file = base + "-" + std::to_string(n++);
        files[i] = file;
    }
    return files;
}
