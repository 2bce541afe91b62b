// Dialogues of the array programs.
#include "dialogue.hpp"

namespace
{

// Tables of dialogues for five programs that read ten numbers, each table handed by name to
// DIALOGUES under a suite name and a program name. A row holds a label, the input and the output
// expected for it, banner included. Numbers may be parted by spaces or newlines, and input that
// runs out counts as 0: "5 -5" must print 5, eight zeros and -5. The row of extremes holds both
// ends of a 32-bit int, where comparing by subtraction would overflow.
const DialogueCase kSortDescending[] = {
    {"worked example", "3 -1 7 7 0 12 5 -8 2 9",
     "=== adad be tartib e so'odi be nozooli ===\n12\n9\n7\n7\n5\n3\n2\n0\n-1\n-8\n"},
    {"rising input needs all nine passes", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n",
     "=== adad be tartib e so'odi be nozooli ===\n10\n9\n8\n7\n6\n5\n4\n3\n2\n1\n"},
    {"already descending", "9 8 7 6 5 4 3 2 1 0",
     "=== adad be tartib e so'odi be nozooli ===\n9\n8\n7\n6\n5\n4\n3\n2\n1\n0\n"},
    {"the extremes", "0 2147483647 -2147483648 1 -1 0 0 0 0 0",
     "=== adad be tartib e so'odi be nozooli ===\n2147483647\n1\n0\n0\n0\n0\n0\n0\n-1\n"
     "-2147483648\n"},
    {"missing numbers are 0", "5 -5",
     "=== adad be tartib e so'odi be nozooli ===\n5\n0\n0\n0\n0\n0\n0\n0\n0\n-5\n"},
};
DIALOGUES(SortDescending, "sort-descending", kSortDescending);

// A tab follows each number, the last one too, and no newline ends the output, so the expected
// strings must keep their final tab.
const DialogueCase kSortDescendingTabbed[] = {
    {"worked example", "3 -1 7 7 0 12 5 -8 2 9",
     "====namayesh be tartibe bala be paeen====\n12\t9\t7\t7\t5\t3\t2\t0\t-1\t-8\t"},
    {"rising input", "1 2 3 4 5 6 7 8 9 10",
     "====namayesh be tartibe bala be paeen====\n10\t9\t8\t7\t6\t5\t4\t3\t2\t1\t"},
    {"falling input stays", "10 9 8 7 6 5 4 3 2 1",
     "====namayesh be tartibe bala be paeen====\n10\t9\t8\t7\t6\t5\t4\t3\t2\t1\t"},
    {"smallest first", "-8 1 1 1 1 1 1 1 1 2",
     "====namayesh be tartibe bala be paeen====\n2\t1\t1\t1\t1\t1\t1\t1\t1\t-8\t"},
    {"the extremes", "-2147483648 0 0 0 0 0 0 0 0 2147483647",
     "====namayesh be tartibe bala be "
     "paeen====\n2147483647\t0\t0\t0\t0\t0\t0\t0\t0\t-2147483648\t"},
};
DIALOGUES(SortDescendingTabbed, "sort-descending-tabbed", kSortDescendingTabbed);

// The banner ends in a space before its newline, and that space belongs to the expected text. Ten
// equal numbers leave nothing to exchange, yet all ten must still be printed.
const DialogueCase kSortDescendingTenPass[] = {
    {"worked example", "3 -1 7 7 0 12 5 -8 2 9",
     "---------------------it's sorted ---------------------- \n12\n9\n7\n7\n5\n3\n2\n0\n-1\n-8\n"},
    {"rising input", "1 2 3 4 5 6 7 8 9 10",
     "---------------------it's sorted ---------------------- \n10\n9\n8\n7\n6\n5\n4\n3\n2\n1\n"},
    {"ten equal numbers", "4 4 4 4 4 4 4 4 4 4",
     "---------------------it's sorted ---------------------- \n4\n4\n4\n4\n4\n4\n4\n4\n4\n4\n"},
};
DIALOGUES(SortDescendingTenPass, "sort-descending-ten-pass", kSortDescendingTenPass);

// Nothing parts the numbers in this output: 12, 5 and -8 come out as "125-8". With "7 8" the eight
// missing numbers add eight zeros, giving "7800000000".
const DialogueCase kEchoTen[] = {
    {"worked example", "3 -1 7 7 0 12 5 -8 2 9", "3-1770125-829"},
    {"one to ten", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "12345678910"},
    {"missing numbers are 0", "7 8", "7800000000"},
};
DIALOGUES(EchoTen, "echo-ten", kEchoTen);

// The two prompts are the whole output here, so the expected text is the same in each row. The
// rows vary how the letters arrive: with a space among them, on the numbers' line, sixteen of
// them, or only two.
const DialogueCase kNumbersAndLetters[] = {
    {"worked example", "1 2 3 4 5 6 7 8 9 10\nhello world\n",
     "=== 10 adad ra wared konid ===\n=== 10 harf ra wared konid ===\n"},
    {"letters on the numbers' line", "1 2 3 4 5 6 7 8 9 10 abcdefghij",
     "=== 10 adad ra wared konid ===\n=== 10 harf ra wared konid ===\n"},
    {"more than ten letters", "1 2 3 4 5 6 7 8 9 10 abcdefghijklmnop",
     "=== 10 adad ra wared konid ===\n=== 10 harf ra wared konid ===\n"},
    {"too few letters", "1 2 3 4 5 6 7 8 9 10 ab",
     "=== 10 adad ra wared konid ===\n=== 10 harf ra wared konid ===\n"},
};
DIALOGUES(NumbersAndLetters, "numbers-and-letters", kNumbersAndLetters);

} // namespace
