// The dialogue cases: one file of JSON per program, read and written in one layout.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// One run of a program with its input piped in.
struct Case
{
    std::string name;
    std::string note; // why the case is there, when it says
    // It checks a choice that the exercise leaves open (input that is missing or not a number, a
    // scan whose bound is the largest Integer, ...) rather than bytes the exercise fixes; such a
    // case is run and reported, but counts only in a strict grading.
    bool open = false;
    std::string input; // the bytes typed on standard input
    // The whole standard output; none: our own program's, taken at check time.
    std::optional<std::string> output;
    // A longer time bound, for a case that takes seconds by nature; 0: none.
    std::chrono::milliseconds timeout{0};
    std::vector<std::string> labels; // further ctest labels of the case's test
    bool hidden = false; // kept from the students: feedback names it and its verdict, no more
    // What it is worth beside the program's other cases; none: 1.
    std::optional<double> points = std::nullopt;
};

// A line typed at the terminal, and what the screen then shows: its echo and what the program
// prints, with every line ending written as \n.
struct Keystrokes
{
    std::string type;
    std::string screen;
};

// A dialogue at a terminal: the screen before anything is typed, then line after line.
struct TerminalDialogue
{
    std::string name;
    std::string screen;
    std::vector<Keystrokes> lines;
    bool hidden = false; // as a case's
    std::optional<double> points = std::nullopt;
};

// The most points a case, a program or a pass mark may be worth: a bound far above any use,
// which keeps sums of them exact.
inline constexpr long long kMostPoints = 1000000;

struct CaseFile
{
    std::string path;
    std::string program;
    std::vector<Case> cases;
    std::vector<TerminalDialogue> terminal;
};

// Reads one file; throws std::runtime_error naming the file and what is wrong with it: a key
// that no case file has, or one written twice in an object, among the rest.
CaseFile read_case_file(const std::string& path);

// The same in two steps: the file's bytes, then the file read from them.
std::string case_file_bytes(const std::string& path);
CaseFile case_file_from_text(const std::string& path, const std::string& text);

// Every *.json file of the folder, in the order of their names.
std::vector<std::string> case_file_paths(const std::string& folder);
std::vector<CaseFile> read_case_folder(const std::string& folder);

// The file's text in the house layout: one case to a line, every byte visible.
std::string case_file_text(const CaseFile& file);

// The text as a test name: every character other than a letter or digit becomes an underscore.
std::string as_test_name(const std::string& text);
