// The programs at a real terminal: each prompt is on the screen before the program waits for
// what it asks, and the whole screen reads as the dialogue. The terminal echoes what is typed
// and shows every newline as carriage return and newline.
#include "dialogue.hpp"
#include "output_check.hpp"
#include "run_program.hpp"
#include "terminal.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

struct Keystrokes
{
    std::string typed; // one line, typed after the program is seen waiting
    std::string shown; // what then appears: the echo of the line and what the program prints
};

struct TerminalCase
{
    std::string program;
    std::string before_input; // on the screen before anything is typed
    std::vector<Keystrokes> lines;
};

void PrintTo(const TerminalCase& c, std::ostream* os)
{
    *os << c.program;
}

const std::string kStudentTable5 = "==15.8\n==15\n==18.625\n==12.25\n==17.5\n";

const TerminalCase kCases[] = {
    {"student-ranking",
     "daneshjoo  1\nnomre\n",
     {{"17\n", "17\nvahed\n"},
      {"3\n", "3\nnomre\n"},
      {"14\n", "14\nvahed\n"},
      {"2\n", "2\n==15.8\n==0\n==0\n==0\n==0\ndaneshjoo  2\nnomre\n"},
      {"12 2 18 2\n", "12 2 18 2\nvahed\nnomre\nvahed\n==15.8\n==15\n==0\n==0\n==0\n"
                      "daneshjoo  3\nnomre\n"},
      {"19.5 3 16 1\n", "19.5 3 16 1\nvahed\nnomre\nvahed\n==15.8\n==15\n==18.625\n==0\n==0\n"
                        "daneshjoo  4\nnomre\n"},
      {"10 1 13 3\n", "10 1 13 3\nvahed\nnomre\nvahed\n==15.8\n==15\n==18.625\n==12.25\n==0\n"
                      "daneshjoo  5\nnomre\n"},
      {"20 2 15 2\n",
       "20 2 15 2\nvahed\nnomre\nvahed\n" + kStudentTable5 + "18.625\t17.5\t15.8\t15\t12.25\t"}}},
    {"grade-summary",
     "first number request is (nomre) and two number is )tedad e vahed) request\n",
     {{"17 3\n", "17 3\n"},
      {"18 2 12 2 15 1 20 3 14 2 16 1 19 2 13 3\n", "18 2 12 2 15 1 20 3 14 2 16 1 19 2 13 3\n"},
      {"11\n", "11\n"},
      {"1\n", "1\n====== amar e tahlil shode ======\nmoadel mishawad  : 15.9\n"
              "jam e nomarat mishavad  :  155\njam e vahed ha mishavad  :  20\n"}}},
    {"gcd-lcm",
     "enter two number: \n",
     {{"12\n", "12\n"}, {"18\n", "18\nb.m.m : 6\nk.m.m : 36\n"}}},
    {"even-odd",
     "==== adad ra jahat e zoj ya fard boodan wared konid . ====\n",
     {{"7\n", "7\n=== adad e woroodi fard ast ==="}}},
    {"fibonacci-series",
     "adad e avali ra vared konid :\n",
     {{"10\n",
       "10\n======= Seri adad e figonachi ta adad e vared shode =======\n1 , 2 , 3 , 5 , 8 , "}}},
    {"counting-series",
     "adad e avali ra vared konid :\n",
     {{"6\n", "6\n1 , 1 , 2 , 3 , 4 , 5 , "}}},
    {"countdown",
     "Enter the starting number that bigger than zero : ",
     {{"5\n", "5\n5, 4, 3, 2, 1, Fire! \n"}}},
    {"times-table-n",
     "adad ra jahat e namayesh n*n jadval e zarb vared konid\n",
     {{"2\n", "2\n1\t2\t\n2\t4\t\n"}}},
    {"numbers-and-letters",
     "=== 10 adad ra wared konid ===\n",
     {{"1 2 3 4 5 6 7 8 9\n", "1 2 3 4 5 6 7 8 9\n"},
      {"10\n", "10\n=== 10 harf ra wared konid ===\n"},
      {"hello\n", "hello\n"},
      {"world\n", "world\n"}}},
    {"sum-two", "", {{"3\n", "3\n"}, {"4\n", "4\n7"}}},
};

class TerminalTest : public ::testing::TestWithParam<TerminalCase>
{
};

TEST_P(TerminalTest, ShowsTheDialogue)
{
    const TerminalCase& c = GetParam();
    Terminal terminal(program_path(c.program));
    std::string expected = on_terminal(c.before_input);
    ASSERT_TRUE(same_bytes(expected, terminal.screen(expected.size())))
        << "before anything is typed";
    ASSERT_TRUE(terminal.waiting()) << "the program should be waiting for input";
    for (std::size_t i = 0; i < c.lines.size(); i++)
    {
        terminal.type(c.lines[i].typed);
        expected = on_terminal(c.lines[i].shown);
        ASSERT_TRUE(same_bytes(expected, terminal.screen(expected.size())))
            << "after typing line " << i + 1 << ":\n"
            << visible(c.lines[i].typed);
        if (i + 1 < c.lines.size())
        {
            ASSERT_TRUE(terminal.waiting())
                << "after line " << i + 1 << " the program should be waiting for input";
        }
    }
    EXPECT_EQ(terminal.exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TerminalCase>& info)
                         {
                             std::string name = info.param.program;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

} // namespace
