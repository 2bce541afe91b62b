// The forms in which two handed-in sources are told the same: a source read as C++ tokens, so
// that comments and blanks fall away, and, one step further, with every name and every literal
// made one token of its kind, so that a copy whose names and texts were changed is the same too.
#pragma once

#include <string>
#include <vector>

// The kinds of token a source is read as.
enum class TokenKind
{
    name,        // an identifier: a variable's, a function's, a type's, a namespace's, ...
    keyword,     // a word of the language ("int", "return"), and a directive's ("include")
    number,      // a number as the preprocessor reads one: 12, 0x1f, 1'000, 2.5e-3
    character,   // a character literal, its prefix and escapes included: 'a', u8'\n'
    string,      // a string literal, a raw one too: "a\"b", R"x(...)x"
    header,      // the header an #include names: <iostream>, "mine.h"
    punctuation, // one byte of an operator or of punctuation: the two of << are two tokens
    end_of_line  // where a preprocessor line ends
};

struct Token
{
    TokenKind kind;
    std::string text; // as the source writes it
};

// The tokens of a source. Comments, blanks and the backslashes that continue a line are not
// tokens; a literal or a comment that the source leaves open runs to its end. Any bytes are
// read, and in time that grows with them alone.
std::vector<Token> tokens_of(const std::string& source);

// The source without its comments and blanks: its tokens as they are written.
std::string source_shape(const std::string& source);

// The same with every name one token, and every number, character and string one token of its
// kind; keywords, headers and punctuation as they are written.
std::string names_shape(const std::string& source);
