// Dialogues of the number-theory programs.
#include "dialogue.hpp"

namespace
{

// Each row is a name, the input typed and the whole output. k.m.m is the product divided by b.m.m,
// with the product wrapped to 32 bits first: for -4 and 6 it is -24 / 2 = -12, and for 65536 twice
// 0 / 65536 = 0. b.m.m is 1 where neither input is positive, so -4 and -6 give 24 and not 12. With
// one number only, the output is that for 12 and 0.
const DialogueCase kGcdLcm[] = {
    {"worked example", "12 18\n", "enter two number: \nb.m.m : 6\nk.m.m : 36\n"},
    {"inputs in the other order", "18\n12\n", "enter two number: \nb.m.m : 6\nk.m.m : 36\n"},
    {"equal inputs", "6 6", "enter two number: \nb.m.m : 6\nk.m.m : 6\n"},
    {"coprime inputs", "7 1", "enter two number: \nb.m.m : 1\nk.m.m : 7\n"},
    {"zero beside a positive input", "0 5", "enter two number: \nb.m.m : 5\nk.m.m : 0\n"},
    {"both inputs zero", "0 0", "enter two number: \nb.m.m : 1\nk.m.m : 0\n"},
    {"negative beside a larger positive", "-4 6", "enter two number: \nb.m.m : 2\nk.m.m : -12\n"},
    {"opposite inputs", "5 -5", "enter two number: \nb.m.m : 5\nk.m.m : -5\n"},
    {"both negative", "-4 -6", "enter two number: \nb.m.m : 1\nk.m.m : 24\n"},
    {"negative beside zero", "0 -3", "enter two number: \nb.m.m : 1\nk.m.m : 0\n"},
    // 65536 * 65536 wraps around to 0; 46341 * 46342 to -2147432674.
    {"product wraps around", "65536 65536", "enter two number: \nb.m.m : 65536\nk.m.m : 0\n"},
    {"product wraps around to a negative", "46341 46342",
     "enter two number: \nb.m.m : 1\nk.m.m : -2147432674\n"},
    {"input ends after one number", "12", "enter two number: \nb.m.m : 12\nk.m.m : 0\n"},
};
DIALOGUES(GcdLcm, "gcd-lcm", kGcdLcm);

// A scan up to the largest Integer: 2147483647 candidates.
const DialogueCase kGcdLcmLargestBound[] = {
    {"bound is the largest Integer", "2147483647 2", "enter two number: \nb.m.m : 1\nk.m.m : -2\n"},
    {"both inputs the largest Integer", "2147483647 2147483647",
     "enter two number: \nb.m.m : 2147483647\nk.m.m : 0\n"},
};
// The same program under a second test name, which keeps its long scans apart from the quick rows.
// 2147483647 * 2 wraps around to -2, and 2147483647 squared to 1, which divided by 2147483647
// gives 0.
DIALOGUES(SlowGcdLcm, "gcd-lcm", kGcdLcmLargestBound);

// The values are those of a search that goes down from the smaller input to the first number
// dividing both: 12, 11 and so on to 6 for 12 and 18. From 0 beside 5 it passes to -1, which
// divides both. From -4 beside 6 no number further down divides both, so nothing is printed.
const DialogueCase kGcdSearch[] = {
    {"worked example", "12 18", "6"},
    {"inputs in the other order", "18 12", "6"},
    {"equal inputs", "6 6", "6"},
    {"coprime inputs", "17 5", "1"},
    {"negative smaller input dividing the other", "-3 6", "-3"},
    {"negative smaller input second", "6 -3", "-3"},
    {"equal negative inputs", "-6 -6", "-6"},
    {"both inputs zero", "0 0", "0"},
    {"zero beside a positive input passes over 0", "0 5", "-1"},
    {"positive input beside zero passes over 0", "5 0", "-1"},
    {"negative smaller input dividing nothing prints nothing", "-4 6", ""},
    {"smallest Integer beside 3 prints nothing", "-2147483648 3", ""},
    {"smallest Integer twice", "-2147483648 -2147483648", "-2147483648"},
};
DIALOGUES(GcdSearch, "gcd-search", kGcdSearch);

// The values are those of a search up from the larger input to the product, with a tab after the
// result: for 4 and 6 it runs from 6 towards 24 and ends at 12. For -3 and 5 the bound -15 lies
// below the start 5, so nothing is printed. For -4 and -6 it starts at -4 and meets 0 first.
const DialogueCase kLcmSearch[] = {
    {"worked example", "4 6", "12\t"},
    {"inputs in the other order", "6 4", "12\t"},
    {"equal inputs", "6 6", "6\t"},
    {"coprime inputs give the product", "3 5", "15\t"},
    {"one and seven", "7 1", "7\t"},
    {"negative beside positive prints nothing", "-3 5", ""},
    {"zero beside positive prints nothing", "0 5", ""},
    {"both negative and different", "-4 -6", "0\t"},
    {"both negative and equal", "-3 -3", "-3\t"},
    {"both inputs zero", "0 0", "0\t"},
    {"zero beside a negative input", "0 -3", "0\t"},
    {"negative input beside zero", "-3 0", "0\t"},
    // 65536 * 32768 wraps around to -2147483648, below the first candidate.
    {"wrapped product below the first candidate", "65536 32768", ""},
    // 2147483647 * 2147483647 wraps around to 1, below the first candidate.
    {"largest Integer twice", "2147483647 2147483647", ""},
    {"bound at the largest Integer", "2147483647 1", "2147483647\t"},
};
DIALOGUES(LcmSearch, "lcm-search", kLcmSearch);

// The divisors come in rising order, each with a tab after it, the last one too. The number itself
// is left out, so a prime gives 1 alone, and 1, 0 and -12 give no output.
const DialogueCase kDivisors[] = {
    {"worked example", "12", "1\t2\t3\t4\t6\t"},
    {"twenty-eight", "28", "1\t2\t4\t7\t14\t"},
    {"two", "2", "1\t"},
    {"a prime", "7", "1\t"},
    {"one", "1", ""},
    {"zero", "0", ""},
    {"negative", "-12", ""},
};
DIALOGUES(Divisors, "divisors", kDivisors);

// The sum leaves out the number itself: 12 gives 1 + 2 + 3 + 4 + 6 = 16. The verdict only compares
// the sum with the input, so 0 passes with its sum of 0 and -6 fails with the same sum. The two
// verdict lines have different runs of dashes. Literals side by side are joined into one string.
const DialogueCase kPerfectNumber[] = {
    {"worked example perfect", "28",
     "Majmoo e maghsoom alay haye adad e voroodi = 28\n---------- adad Kamel AST .----------\n"},
    {"worked example not perfect", "12",
     "Majmoo e maghsoom alay haye adad e voroodi = 16\n"
     "----------------adad Kamel NIST .------------------\n"},
    {"six", "6",
     "Majmoo e maghsoom alay haye adad e voroodi = 6\n---------- adad Kamel AST .----------\n"},
    {"eight thousand one hundred twenty-eight", "8128",
     "Majmoo e maghsoom alay haye adad e voroodi = 8128\n---------- adad Kamel AST .----------\n"},
    {"one", "1",
     "Majmoo e maghsoom alay haye adad e voroodi = 0\n"
     "----------------adad Kamel NIST .------------------\n"},
    {"zero equals its empty sum", "0",
     "Majmoo e maghsoom alay haye adad e voroodi = 0\n---------- adad Kamel AST .----------\n"},
    {"negative", "-6",
     "Majmoo e maghsoom alay haye adad e voroodi = 0\n"
     "----------------adad Kamel NIST .------------------\n"},
};
DIALOGUES(PerfectNumber, "perfect-number", kPerfectNumber);

// The divisors of 2000000000 below it add up to 2997558082, which wraps around.
const DialogueCase kPerfectNumberWrappedSum[] = {
    {"sum wraps around", "2000000000",
     "Majmoo e maghsoom alay haye adad e voroodi = -1297409214\n"
     "----------------adad Kamel NIST .------------------\n"},
};
// The sum printed is 2997558082 - 4294967296 = -1297409214.
DIALOGUES(SlowPerfectNumber, "perfect-number", kPerfectNumberWrappedSum);

// 4, 49 and 2147395600 have their square roots 2, 7 and 46340 to be found by; a search that
// stopped just short of the root would miss 49. 46340 is the largest number whose square fits an
// Integer. For 0, 1 and -9 the expected answer is the one for a prime, as the table holds what the
// program prints and not what arithmetic says.
const DialogueCase kPrimeTest[] = {
    {"worked example prime", "17", "AVAL ast"},
    {"worked example not prime", "15", "AVAL nist"},
    {"two", "2", "AVAL ast"},
    {"three", "3", "AVAL ast"},
    {"four: the square root is tried", "4", "AVAL nist"},
    {"forty-nine", "49", "AVAL nist"},
    {"zero", "0", "AVAL ast"},
    {"one", "1", "AVAL ast"},
    {"negative", "-9", "AVAL ast"},
    {"largest Integer", "2147483647", "AVAL ast"},
    {"square of the largest candidate", "2147395600", "AVAL nist"},
};
DIALOGUES(PrimeTest, "prime-test", kPrimeTest);

// The prompt is part of the output, and no newline follows the answer. The row for -3 matters
// because -3 % 2 is -1 in C++: a program comparing the remainder with 1 would call it even.
const DialogueCase kEvenOdd[] = {
    {"worked example", "7",
     "==== adad ra jahat e zoj ya fard boodan wared konid . ====\n=== adad e woroodi fard ast ==="},
    {"zero", "0",
     "==== adad ra jahat e zoj ya fard boodan wared konid . ====\n=== adad e woroodi zoj ast ==="},
    {"negative even", "-4",
     "==== adad ra jahat e zoj ya fard boodan wared konid . ====\n=== adad e woroodi zoj ast ==="},
    {"negative odd", "-3",
     "==== adad ra jahat e zoj ya fard boodan wared konid . ====\n=== adad e woroodi fard ast ==="},
};
DIALOGUES(EvenOdd, "even-odd", kEvenOdd);

} // namespace
