// Each program's manual page, as man renders it: its EXAMPLE shows the first case of the
// program's file, and its terminal dialogue where it has one, exactly as a terminal shows them.
#include "checking.hpp"
#include "programs.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

const std::string kPages = std::string(EXERCISE_BIN_DIR) + "/../packaging/man1";

// How a terminal shows bytes, line by line: tabs to the next stop of every 8 columns, no blank
// at a line's end (which a page cannot show), and no empty line after the last.
std::vector<std::string> as_shown(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);)
    {
        std::string shown;
        for (const char ch : line)
            if (ch == '\t')
                shown += std::string(8 - shown.size() % 8, ' ');
            else
                shown += ch;
        while (!shown.empty() && shown.back() == ' ')
            shown.pop_back();
        lines.push_back(shown);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// The blocks of the page's EXAMPLE section as man renders it, each line without the block's
// indent, and its sentences.
struct Example
{
    std::vector<std::vector<std::string>> blocks;
    std::vector<std::string> sentences;
};

Example example_of(const std::string& rendered)
{
    const std::string kBlock(14, ' ');
    const std::string kText(7, ' ');
    Example example;
    std::istringstream in(rendered);
    std::string line;
    while (std::getline(in, line) && line != "EXAMPLE")
    {
    }
    bool in_block = false;
    while (std::getline(in, line) && (line.empty() || line[0] == ' '))
    {
        if (line.starts_with(kBlock) || (in_block && line.empty()))
        {
            if (!in_block)
                example.blocks.emplace_back();
            in_block = true;
            example.blocks.back().push_back(line.empty() ? "" : line.substr(kBlock.size()));
            continue;
        }
        in_block = false;
        if (line.starts_with(kText))
            example.sentences.push_back(line.substr(kText.size()));
    }
    for (std::vector<std::string>& block : example.blocks)
        while (!block.empty() && block.back().empty())
            block.pop_back();
    return example;
}

// The input of a case as a shell's printf is given it.
std::string printf_argument(const std::string& input)
{
    std::string argument = "'";
    for (const char ch : input)
        argument += ch == '\n'   ? "\\n"
                    : ch == '\t' ? "\\t"
                    : ch == '\\' ? "\\\\"
                    : ch == '%'  ? "%%"
                    : ch == '\'' ? "'\\''"
                                 : std::string(1, ch);
    return argument + "'";
}

TEST(ProgramManual, EachPageShowsItsWorkedExampleAsATerminalDoes)
{
    for (const ProgramInfo& program : kPrograms)
    {
        const std::string page = kPages + "/" + program.name + ".1.gz";
        ASSERT_TRUE(fs::exists(page)) << page;
        const RunResult man =
            run_in("/", {"man", "-l", page}, {"MANWIDTH=200", "MANPAGER=cat", "LC_ALL=C.UTF-8"});
        ASSERT_TRUE(exited_with(man, 0)) << said(man);
        const nlohmann::json cases = nlohmann::json::parse(
            file_bytes(std::string(CASES_SOURCE_DIR) + "/" + program.name + ".json"));
        const nlohmann::json& first = cases["cases"][0];
        const std::string input = first["input"];
        std::vector<std::string> piped = {
            "$ " + (input.empty() ? "" : "printf " + printf_argument(input) + " | ") +
            program.name};
        for (const std::string& line : as_shown(first["output"]))
            piped.push_back(line);
        std::vector<std::vector<std::string>> blocks = {piped};
        if (cases.contains("terminal"))
        {
            const nlohmann::json& dialogue = cases["terminal"][0];
            std::string screen = dialogue["screen"];
            for (const nlohmann::json& typed : dialogue["lines"])
                screen += typed["screen"].get<std::string>();
            blocks.push_back(as_shown(screen));
        }
        const Example example = example_of(man.out);
        EXPECT_EQ(example.blocks, blocks) << program.name << ":\n" << man.out;
        EXPECT_FALSE(example.sentences.empty()) << program.name;
    }
}

// What a page cannot show is said: the blanks that end a line, an output that prints nothing,
// and one whose last line is not ended.
TEST(ProgramManual, WhatAPageCannotShowIsSaid)
{
    const struct
    {
        std::string program;
        std::vector<std::string> sentences;
    } pages[] = {
        {"gcd-lcm",
         {"The first of its cases, \xe2\x80\x9cworked example\xe2\x80\x9d, its input piped in:",
          "Blanks that end a line do not show: of the output, line 1 ends with 1 blank.",
          "The same at a terminal, where what is typed shows as it is typed:",
          "Blanks that end a line do not show: of the screen, line 1 ends with 1 blank."}},
        {"read-one-number",
         {"The first of its cases, \xe2\x80\x9cprints nothing\xe2\x80\x9d, its input piped in:",
          "It prints nothing."}},
        {"prime-test",
         {"The first of its cases, \xe2\x80\x9cworked example prime\xe2\x80\x9d, its input "
          "piped in:",
          "Its output ends without a newline."}},
    };
    for (const auto& p : pages)
    {
        const RunResult man = run_in("/", {"man", "-l", kPages + "/" + p.program + ".1.gz"},
                                     {"MANWIDTH=200", "MANPAGER=cat", "LC_ALL=C.UTF-8"});
        EXPECT_EQ(example_of(man.out).sentences, p.sentences) << p.program << ":\n" << man.out;
    }
}

// A program of our own making whose worked example holds every byte that roff reads as its own:
// a line that starts with a dot or an apostrophe, backslashes, quotes, a hyphen, a caret, a
// tilde, tabs at several columns, and a blank line; its page, made by the build's own script,
// shows each as it is.
TEST(ProgramManual, BytesThatRoffReadsAsItsOwnAreShownAsTheyAre)
{
    const Scratch scratch;
    const std::string output = ".TH not a request\n'also not\n\\n \\e \"quoted\" `a` -1 ^2 ~3\n"
                               "\n\tone\tab\t\tx\n12345678\t|\n";
    const std::string input = "50% 'a'\\\n";
    hand_in_file(scratch.path() + "/drills/odd-bytes/main.cpp", "// Prints odd bytes.\n", false);
    hand_in_file(
        scratch.path() + "/cases/odd-bytes.json",
        nlohmann::json{
            {"program", "odd-bytes"},
            {"cases", {{{"name", "worked example"}, {"input", input}, {"output", output}}}}}
            .dump(),
        false);
    const RunResult made = run_in(
        scratch.path(),
        {"cmake", "-DPROGRAMS=odd-bytes", "-DSUBSYSTEMS=drills", "-DSUBSYSTEM_ORDER=drills",
         "-DSOURCE_DIR=" + scratch.path(), "-DOUTPUT_DIR=" + scratch.path() + "/out", "-DGZIP=gzip",
         "-DCASES=share/cases", "-DVERSION=1", "-DCASES_SOURCE=" + scratch.path() + "/cases", "-P",
         std::string(CASES_SOURCE_DIR) + "/../packaging/program-manuals.cmake"});
    ASSERT_TRUE(exited_with(made, 0)) << said(made);
    const RunResult man = run_in("/", {"man", "-l", scratch.path() + "/out/man1/odd-bytes.1.gz"},
                                 {"MANWIDTH=200", "MANPAGER=cat", "LC_ALL=C.UTF-8"});
    ASSERT_TRUE(exited_with(man, 0)) << said(man);
    const std::vector<std::vector<std::string>> blocks = {
        {"$ printf '50%% '\\''a'\\''\\\\\\n' | odd-bytes", ".TH not a request", "'also not",
         "\\n \\e \"quoted\" `a` -1 ^2 ~3", "", "        one     ab              x",
         "12345678        |"}};
    EXPECT_EQ(example_of(man.out).blocks, blocks) << man.out;
}

} // namespace
