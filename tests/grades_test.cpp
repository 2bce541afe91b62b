// Dialogues of the grade programs.
#include "dialogue.hpp"

#include <string>

namespace
{

// The heading of student s and the four prompts, followed by the table printed after them.
std::string student(const std::string& s, const std::string& table)
{
    return "daneshjoo  " + s + "\nnomre\nvahed\nnomre\nvahed\n" + table;
}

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

} // namespace
