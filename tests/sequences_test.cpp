// Dialogues of the sequence programs.
#include "dialogue.hpp"

namespace
{

// The terms up to the last that fits a signed 32-bit integer: after 1836311903 would come
// 2971215073, above 2147483647. An array and not a pointer, so that sizeof gives its length below.
const char kAllFibonacciTerms[] =
    "1 , 2 , 3 , 5 , 8 , 13 , 21 , 34 , 55 , 89 , 144 , 233 , 377 , 610 , 987 , 1597 , 2584 , "
    "4181 , 6765 , 10946 , 17711 , 28657 , 46368 , 75025 , 121393 , 196418 , 317811 , 514229 , "
    "832040 , 1346269 , 2178309 , 3524578 , 5702887 , 9227465 , 14930352 , 24157817 , "
    "39088169 , 63245986 , 102334155 , 165580141 , 267914296 , 433494437 , 701408733 , "
    "1134903170 , 1836311903 , ";

const std::string kFibonacciHead = "adad e avali ra vared konid :\n"
                                   "======= Seri adad e figonachi ta adad e vared shode =======\n";

// The bound is inclusive: 5 prints up to 5, while 4 stops at 3. For 1836311902 the expected text
// drops the last term by length: 1 for the closing null of the array and 13 for the ten digits of
// 1836311903 with the three characters after them.
const DialogueCase kFibonacciSeries[] = {
    {"worked example", "10", kFibonacciHead + "1 , 2 , 3 , 5 , 8 , "},
    {"bound 0 prints no term", "0", kFibonacciHead},
    {"negative bound prints no term", "-5", kFibonacciHead},
    {"bound 1 prints 1 once", "1", kFibonacciHead + "1 , "},
    {"bound 2", "2", kFibonacciHead + "1 , 2 , "},
    {"bound 4", "4", kFibonacciHead + "1 , 2 , 3 , "},
    {"a term equal to the bound is printed", "5", kFibonacciHead + "1 , 2 , 3 , 5 , "},
    {"bound 100", "100", kFibonacciHead + "1 , 2 , 3 , 5 , 8 , 13 , 21 , 34 , 55 , 89 , "},
    {"bound just below the last term", "1836311902",
     kFibonacciHead + std::string(kAllFibonacciTerms, sizeof kAllFibonacciTerms - 1 - 13)},
    {"bound at the last term", "1836311903", kFibonacciHead + kAllFibonacciTerms},
    {"largest Integer as bound", "2147483647", kFibonacciHead + kAllFibonacciTerms},
};
DIALOGUES(FibonacciSeries, "fibonacci-series", kFibonacciSeries);

// From 3 up the last term is the bound less one, so 6 ends at 5. Below that the two leading 1s
// stand whatever the bound, and 2 gives the same terms as 3.
const DialogueCase kCountingSeries[] = {
    {"worked example", "6", "adad e avali ra vared konid :\n1 , 1 , 2 , 3 , 4 , 5 , "},
    {"bound 1", "1", "adad e avali ra vared konid :\n1 , 1 , "},
    {"bound 0", "0", "adad e avali ra vared konid :\n1 , 1 , "},
    {"negative bound", "-3", "adad e avali ra vared konid :\n1 , 1 , "},
    {"bound 2 still prints 2", "2", "adad e avali ra vared konid :\n1 , 1 , 2 , "},
    {"bound 3", "3", "adad e avali ra vared konid :\n1 , 1 , 2 , "},
    {"bound 4", "4", "adad e avali ra vared konid :\n1 , 1 , 2 , 3 , "},
    {"bound 10", "10", "adad e avali ra vared konid :\n1 , 1 , 2 , 3 , 4 , 5 , 6 , 7 , 8 , 9 , "},
};
DIALOGUES(CountingSeries, "counting-series", kCountingSeries);

// The input is the first two terms and a count, the output that many terms after them. With 0 and
// 2147483646 the next term is 4294967292, which wraps to -4 in 32 bits.
const DialogueCase kArithmeticProgression[] = {
    {"worked example", "2 5 4", "8\t11\t14\t17\t"},
    {"count 0", "2 5 0", ""},
    {"negative count", "2 5 -3", ""},
    {"count 1", "1 2 1", "3\t"},
    {"equal terms", "5 5 3", "5\t5\t5\t"},
    {"falling progression", "10 7 4", "4\t1\t-2\t-5\t"},
    {"terms wrap around", "0 2147483646 2", "-4\t2147483642\t"},
    {"difference wraps around", "-2147483648 2147483647 1", "2147483646\t"},
};
DIALOGUES(ArithmeticProgression, "arithmetic-progression", kArithmeticProgression);

// One number comes out: the second term multiplied n + 1 times by the ratio, an integer quotient.
// For 1 2 2 that is 2 * 2 * 2 * 2 = 16; for 2 5 1 the ratio is 2, and 5 * 2 * 2 = 20.
const DialogueCase kGeometricProgression[] = {
    {"worked example", "1 2 2", "16\t"},
    {"count 0 makes one pass", "1 2 0", "4\t"},
    {"count -1 makes no pass", "1 2 -1", "2\t"},
    {"ratio truncated", "2 5 1", "20\t"},
    {"ratio 0", "3 2 2", "0\t"},
    {"negative ratio truncated toward zero", "-2 5 0", "-10\t"},
    {"product wraps around to the smallest Integer", "1 2 29", "-2147483648\t"},
    {"product wraps around to 0", "1 2 30", "0\t"},
    {"products wrap around", "1 3 20", "1316288537\t"},
    {"first term 0 prints nothing", "0 5 3", ""},
    {"smallest Integer over -1", "-1 -2147483648 0", "0\t"},
    {"smallest Integer over -1 without a pass", "-1 -2147483648 -1", "-2147483648\t"},
};
DIALOGUES(GeometricProgression, "geometric-progression", kGeometricProgression);

// A start of 0 or below goes straight to the last word.
const DialogueCase kCountdown[] = {
    {"worked example", "5",
     "Enter the starting number that bigger than zero : 5, 4, 3, 2, 1, Fire! \n"},
    {"one", "1", "Enter the starting number that bigger than zero : 1, Fire! \n"},
    {"zero", "0", "Enter the starting number that bigger than zero : Fire! \n"},
    {"negative", "-7", "Enter the starting number that bigger than zero : Fire! \n"},
    {"ten", "10",
     "Enter the starting number that bigger than zero : 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, Fire! \n"},
};
DIALOGUES(Countdown, "countdown", kCountdown);

} // namespace
