// Dialogues of the grade programs.
#include "dialogue.hpp"

#include <string>

namespace
{

// The heading of student s and the four prompts, followed by the table printed after them.
std::string student(const std::string& s, const std::string& table)
{
    // The four prompts come out back to back because the dialogue's input is never echoed: each
    // student reads a grade and a credit twice. The table argument carries all five averages, one
    // per "==" line, since the program prints the whole array after every student; places not
    // filled yet show as 0. Its last newline has to be in the argument, as nothing is added after
    // it.
    return "daneshjoo  " + s + "\nnomre\nvahed\nnomre\nvahed\n" + table;
}

// Each average is the sum of grade times credit divided by the sum of credits: 17 3 14 2 gives (51
// + 28) / 5 = 15.8. The last line is the sorted row, with a tab after each entry and no newline. A
// -0 comes from dividing 0 by a credit sum of -1. Comparisons with a not-a-number are false, so 4
// stays behind 3 although it is larger, while it still changes places with -inf. The sign in
// "-nan" is what x86 gives 0 / 0 and glibc prints; another platform may print "nan".
const DialogueCase kStudentRanking[] = {
    {"worked example", "17 3 14 2\n12 2 18 2\n19.5 3 16 1\n10 1 13 3\n20 2 15 2\n",
     student("1", "==15.8\n==0\n==0\n==0\n==0\n") + student("2", "==15.8\n==15\n==0\n==0\n==0\n") +
         student("3", "==15.8\n==15\n==18.625\n==0\n==0\n") +
         student("4", "==15.8\n==15\n==18.625\n==12.25\n==0\n") +
         student("5", "==15.8\n==15\n==18.625\n==12.25\n==17.5\n") +
         "18.625\t17.5\t15.8\t15\t12.25\t"},
    {"ascending averages come out reversed", "1 1 1 1 2 1 2 1 3 1 3 1 4 1 4 1 5 1 5 1",
     student("1", "==1\n==0\n==0\n==0\n==0\n") + student("2", "==1\n==2\n==0\n==0\n==0\n") +
         student("3", "==1\n==2\n==3\n==0\n==0\n") + student("4", "==1\n==2\n==3\n==4\n==0\n") +
         student("5", "==1\n==2\n==3\n==4\n==5\n") + "5\t4\t3\t2\t1\t"},
    {"descending averages stay in place", "5 1 5 1 4 1 4 1 3 1 3 1 2 1 2 1 1 1 1 1",
     student("1", "==5\n==0\n==0\n==0\n==0\n") + student("2", "==5\n==4\n==0\n==0\n==0\n") +
         student("3", "==5\n==4\n==3\n==0\n==0\n") + student("4", "==5\n==4\n==3\n==2\n==0\n") +
         student("5", "==5\n==4\n==3\n==2\n==1\n") + "5\t4\t3\t2\t1\t"},
    // 0 and -0 are equal averages: they are never exchanged, so their order shows.
    {"equal averages keep their order", "0 1 0 0  0 -1 0 0  0 1 0 0  0 -1 0 0  5 1 5 1",
     student("1", "==0\n==0\n==0\n==0\n==0\n") + student("2", "==0\n==-0\n==0\n==0\n==0\n") +
         student("3", "==0\n==-0\n==0\n==0\n==0\n") + student("4", "==0\n==-0\n==0\n==-0\n==0\n") +
         student("5", "==0\n==-0\n==0\n==-0\n==5\n") + "5\t0\t-0\t0\t-0\t"},
    {"a credit of 0 adds nothing", "15 0 12 3  7 2 9 0  3 1 3 1  -4 2 6 -1  2.5 2 1 2",
     student("1", "==12\n==0\n==0\n==0\n==0\n") + student("2", "==12\n==7\n==0\n==0\n==0\n") +
         student("3", "==12\n==7\n==3\n==0\n==0\n") + student("4", "==12\n==7\n==3\n==-14\n==0\n") +
         student("5", "==12\n==7\n==3\n==-14\n==1.75\n") + "12\t7\t3\t1.75\t-14\t"},
    // Credits adding up to zero: 20 / 0, 0 / 0 and -10 / 0. The not-a-number entry never moves,
    // and no entry passes it.
    {"credits adding up to zero", "10 2 5 -2  3 1 3 1  10 2 10 -2  5 2 10 -2  4 1 4 1",
     student("1", "==inf\n==0\n==0\n==0\n==0\n") + student("2", "==inf\n==3\n==0\n==0\n==0\n") +
         student("3", "==inf\n==3\n==-nan\n==0\n==0\n") +
         student("4", "==inf\n==3\n==-nan\n==-inf\n==0\n") +
         student("5", "==inf\n==3\n==-nan\n==-inf\n==4\n") + "inf\t3\t-nan\t4\t-inf\t"},
    // -16785408 + 4097 * 4097 is 1; with the product rounded to single precision it is 0.
    {"products formed in double precision",
     "-16785408 1 4097 4097  1 1 1 1  1 1 1 1  1 1 1 1  1 1 1 1",
     student("1", "==0.000244021\n==0\n==0\n==0\n==0\n") +
         student("2", "==0.000244021\n==1\n==0\n==0\n==0\n") +
         student("3", "==0.000244021\n==1\n==1\n==0\n==0\n") +
         student("4", "==0.000244021\n==1\n==1\n==1\n==0\n") +
         student("5", "==0.000244021\n==1\n==1\n==1\n==1\n") + "1\t1\t1\t1\t0.000244021\t"},
    // The second student's reads fail after the 12: they give 0, not the first student's values.
    {"reads after the end of input give 0", "17 3 14 2 12",
     student("1", "==15.8\n==0\n==0\n==0\n==0\n") +
         student("2", "==15.8\n==-nan\n==0\n==0\n==0\n") +
         student("3", "==15.8\n==-nan\n==-nan\n==0\n==0\n") +
         student("4", "==15.8\n==-nan\n==-nan\n==-nan\n==0\n") +
         student("5", "==15.8\n==-nan\n==-nan\n==-nan\n==-nan\n") +
         "15.8\t-nan\t-nan\t-nan\t-nan\t"},
};
DIALOGUES(StudentRanking, "student-ranking", kStudentRanking);

// The request line, and the banner printed after the twenty reads.
const std::string kSummaryHead =
    "first number request is (nomre) and two number is )tedad e vahed) request\n"
    "====== amar e tahlil shode ======\n";

// The expected texts are built from kSummaryHead during dynamic initialisation, which follows the
// order of definition within a source file, so the string has to stay above this table. The three
// results use different sums: in the worked example the weighted sum is 318 over 20 credits,
// giving 15.9, while 155 is the plain sum of the grades. With grades -4 and 6 at credits 2 and -1
// and eight pairs of ones, the weighted sum is -8 - 6 + 8 = -6 over 9 credits, hence -0.666667,
// and the plain sum is 10.
const DialogueCase kGradeSummary[] = {
    {"worked example", "17 3 18 2 12 2 15 1 20 3 14 2 16 1 19 2 13 3 11 1",
     kSummaryHead + "moadel mishawad  : 15.9\n"
                    "jam e nomarat mishavad  :  155\n"
                    "jam e vahed ha mishavad  :  20\n"},
    {"same grade ten times", "15 2 15 2 15 2 15 2 15 2 15 2 15 2 15 2 15 2 15 2",
     kSummaryHead + "moadel mishawad  : 15\n"
                    "jam e nomarat mishavad  :  150\n"
                    "jam e vahed ha mishavad  :  20\n"},
    {"credit 0 counts only in the sum of the grades",
     "20 0 10 1 10 1 10 1 10 1 10 1 10 1 10 1 10 1 10 1",
     kSummaryHead + "moadel mishawad  : 10\n"
                    "jam e nomarat mishavad  :  110\n"
                    "jam e vahed ha mishavad  :  9\n"},
    {"credits adding up to zero", "10 2 5 -2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
     kSummaryHead + "moadel mishawad  : inf\n"
                    "jam e nomarat mishavad  :  15\n"
                    "jam e vahed ha mishavad  :  0\n"},
    {"negative grades and credits", "-4 2 6 -1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1",
     kSummaryHead + "moadel mishawad  : -0.666667\n"
                    "jam e nomarat mishavad  :  10\n"
                    "jam e vahed ha mishavad  :  9\n"},
    // -16785408 + 4097 * 4097 is 1; with the product rounded to single precision it is 0.
    {"products formed in double precision", "-16785408 1 4097 4097 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
     kSummaryHead + "moadel mishawad  : 0.000244021\n"
                    "jam e nomarat mishavad  :  -1.67813e+07\n"
                    "jam e vahed ha mishavad  :  4098\n"},
    // The reads after the 17 fail: they give 0, not the pair before.
    {"reads after the end of input give 0", "20 1 17",
     kSummaryHead + "moadel mishawad  : 20\n"
                    "jam e nomarat mishavad  :  37\n"
                    "jam e vahed ha mishavad  :  1\n"},
};
DIALOGUES(GradeSummary, "grade-summary", kGradeSummary);

// The average stands on the line after the banner and ends without a newline, so adding one to the
// program's output would fail these rows. The divisor is fixed at 10: 20 and 30 give 50 / 10 = 5,
// not 25. Nine ones and a two give 11 / 10 = 1.1, which a division of whole numbers would cut down
// to 1.
const DialogueCase kGradeAverage[] = {
    {"worked example", "12 15 18 20 17 14 16 19 13 11",
     "=== moadel e shoma dar 10 nimre ===\n15.5"},
    {"equal values", "17.25 17.25 17.25 17.25 17.25 17.25 17.25 17.25 17.25 17.25",
     "=== moadel e shoma dar 10 nimre ===\n17.25"},
    {"nine ones and a two", "1 1 1 1 1 1 1 1 1 2", "=== moadel e shoma dar 10 nimre ===\n1.1"},
    {"values adding up to zero", "-5 5 -3 3 -1 1 0 0 -2.5 2.5",
     "=== moadel e shoma dar 10 nimre ===\n0"},
    {"fewer than ten values still divide by 10", "20 30\n",
     "=== moadel e shoma dar 10 nimre ===\n5"},
};
DIALOGUES(GradeAverage, "grade-average", kGradeAverage);

// The running maximum starts from 0 rather than from the first value, so the row of negative
// values answers 0 although its largest value is -1. The rows with 9 first and 9 last catch a loop
// that skips either end of the ten reads. The output is the bare number, without a newline.
const DialogueCase kMaximumOfTen[] = {
    {"worked example", "3 7.5 2 9.25 0 4 9 1 6 8", "9.25"},
    {"negative values give the floor 0", "-3 -7.5 -2 -9 -1 -4 -9 -1 -6 -8", "0"},
    {"equal values", "0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5", "0.5"},
    {"largest first", "9 1 2 3 4 5 6 7 8 -1", "9"},
    {"largest last", "1 2 3 4 5 6 7 8 -1 9", "9"},
    // A failed read gives 0 rather than repeating the value before.
    {"input ends early", "-4 -2", "0"},
};
DIALOGUES(MaximumOfTen, "maximum-of-ten", kMaximumOfTen);

// The six "order" rows are all the permutations of 1 2 3, so every path through the comparisons is
// taken once without ties. The rows with equal values then hold those comparisons to printing a
// tied value twice: 2 3 3 gives 3, 3, 2 and drops neither. The last row depends on the default six
// significant digits, which turn 1000000 into 1e+06 but leave 7.25 alone.
const DialogueCase kThreeOrder[] = {
    {"worked example", "4.5 -2 7", "7  is maximum\n4.5  is middle\n-2  is minimum\n"},
    {"order 1 2 3", "1 2 3", "3  is maximum\n2  is middle\n1  is minimum\n"},
    {"order 1 3 2", "1 3 2", "3  is maximum\n2  is middle\n1  is minimum\n"},
    {"order 2 1 3", "2 1 3", "3  is maximum\n2  is middle\n1  is minimum\n"},
    {"order 2 3 1", "2 3 1", "3  is maximum\n2  is middle\n1  is minimum\n"},
    {"order 3 1 2", "3 1 2", "3  is maximum\n2  is middle\n1  is minimum\n"},
    {"order 3 2 1", "3 2 1", "3  is maximum\n2  is middle\n1  is minimum\n"},
    {"last two equal and larger", "2 3 3", "3  is maximum\n3  is middle\n2  is minimum\n"},
    {"all equal", "5 5 5", "5  is maximum\n5  is middle\n5  is minimum\n"},
    {"last two equal and smaller", "2 1 1", "2  is maximum\n1  is middle\n1  is minimum\n"},
    {"first two equal and third larger", "3 3 5", "5  is maximum\n3  is middle\n3  is minimum\n"},
    {"first two equal and third smaller", "3 3 1", "3  is maximum\n3  is middle\n1  is minimum\n"},
    {"negative and fractional", "-0.5 0 -2", "0  is maximum\n-0.5  is middle\n-2  is minimum\n"},
    {"default real format", "7.25 1000000 1",
     "1e+06  is maximum\n7.25  is middle\n1  is minimum\n"},
};
DIALOGUES(ThreeOrder, "three-order", kThreeOrder);

} // namespace
