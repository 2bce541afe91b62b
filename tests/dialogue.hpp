// Table-driven dialogue tests: a program, an input, and the exact output it must print.
#pragma once

#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <vector>

struct DialogueCase
{
    std::string name;     // a readable name; blanks and punctuation become underscores
    std::string input;    // the bytes typed on standard input
    std::string expected; // the whole standard output, byte for byte
};

struct Dialogue
{
    std::string program;
    DialogueCase dialogue;
};

// Names the case in a failure message.
void PrintTo(const Dialogue& d, std::ostream* os);

class DialogueTest : public ::testing::TestWithParam<Dialogue>
{
};

std::vector<Dialogue> dialogues(const std::string& program, std::span<const DialogueCase> table);
std::string dialogue_name(const ::testing::TestParamInfo<Dialogue>& info);

// The text as a test name: every character other than a letter or digit becomes an underscore.
std::string as_test_name(const std::string& text);

// How many dialogues of each program have run, and which of them differed.
struct ProgramTally
{
    int run = 0;
    std::vector<std::string> differing;
};
const std::map<std::string, ProgramTally>& dialogue_tallies();

// Registers every case of `table` as one test of `program`. A suite whose name begins with
// Slow holds cases that take seconds by nature; they run in the optimised build only.
#define DIALOGUES(suite, program, table)                                                           \
    INSTANTIATE_TEST_SUITE_P(suite, DialogueTest, ::testing::ValuesIn(dialogues(program, table)),  \
                             dialogue_name)
