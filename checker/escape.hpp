// Text from outside (names of folders and cases, compiler lines, outputs) made fit for each
// report and result file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A name from outside (a folder's, a case's) fit for any report: well-formed UTF-8 (RFC 3629)
// stands as it is, but every byte of a control (C0, DEL, C1), of a line or paragraph separator,
// of a mark, embedding, override or isolate of direction (U+200F, U+202E, U+2066, ...), of a
// character shown as nothing (U+200B, U+00AD, U+FEFF, ...), of a noncharacter (U+FFFE, ...),
// and every byte outside well-formed UTF-8 (an overlong form, a surrogate, ...) is written as
// \xNN, and a backslash as \\.
std::string readable(const std::string& name);

// The name that readable() was given: \\ and \xNN written back as the bytes they stand for.
std::string from_readable(const std::string& shown);

// A line of our own (a summary, a detail line, a compiler line) fit for any report: as
// readable(), but with its backslashes kept, for the escapes written in it already stand.
std::string printable(const std::string& line);

// How many columns of a terminal the text fills, as the C library's UTF-8 locale has each
// character's width: two for most of CJK and for many emoji, one for a letter with its
// diacritics, none for a combining mark. A byte outside UTF-8, or a character the library has
// no width for, counts one column. Meant for text made readable() or printable() already.
std::size_t display_width(const std::string& text);

// Text with its markup characters (& < > " ') written as references, fit for an element or an
// attribute's value of XML or HTML.
std::string markup(const std::string& text);

// Text fit for XML 1.0, in an attribute's value or in an element: first made printable (XML
// forbids most controls even as character references), then with its markup characters
// escaped.
std::string xml(const std::string& text);

// A CSV cell (RFC 4180). One that a spreadsheet would take for a formula (starting with =, +,
// -, @, a tab or a carriage return) gets a leading apostrophe, so that it is shown as text.
std::string csv(const std::string& text);

// For each submission's name, the name of its feedback files (without ".txt" or ".html"): the
// name itself, byte for byte, wherever it can be one. Where it cannot (it is empty, "." or "..",
// holds a '/' or a NUL, is too long for ".html" after it, or would be another's, told apart
// without regard to case, as some file systems do), it changes, the same way each time: a '/'
// or a NUL as '_', its first 200 bytes at most, a '_' before a name that is "." or ".." or
// nothing, and "-2", "-3", ... after one that is taken. A name kept as it is goes before one
// changed. Every name gets a file of its own, in the folder and nowhere else, in the order given.
std::vector<std::string> feedback_files(const std::vector<std::string>& names);
