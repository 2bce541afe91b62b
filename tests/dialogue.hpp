// Table-driven dialogue tests: a program, an input, and the exact output it must print.
#pragma once

#include <gtest/gtest.h>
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

// Registers every case of `table` as one test of `program`. A suite whose name begins with
// Slow holds cases that take seconds by nature; they run in the optimised build only.
#define DIALOGUES(suite, program, table)                                                           \
    INSTANTIATE_TEST_SUITE_P(suite, DialogueTest, ::testing::ValuesIn(dialogues(program, table)),  \
                             dialogue_name)
