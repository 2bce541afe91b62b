// Dialogues of the loop and branch drills.
#include "dialogue.hpp"

namespace
{

const DialogueCase kOneToTen[] = {
    {"one to ten", "", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"},
};
DIALOGUES(OneToTen, "one-to-ten", kOneToTen);

const DialogueCase kEvenNumbers[] = {
    {"two to ten", "", "2\n4\n6\n8\n10\n"},
};
DIALOGUES(EvenNumbers, "even-numbers", kEvenNumbers);

const DialogueCase kEvenNumbersOnOneLine[] = {
    {"two to ten", "", "2\t4\t6\t8\t10\t"},
};
DIALOGUES(EvenNumbersTabbed, "even-numbers-tabbed", kEvenNumbersOnOneLine);
DIALOGUES(EvenNumbersPosttest, "even-numbers-posttest", kEvenNumbersOnOneLine);

const DialogueCase kOneTwoChoice[] = {
    {"one", "1", "your input number is ONE ."},
    {"two", "2", "your input number is TWO ."},
    {"seven", "7", "your input number is not ONE or TWO ."},
    {"zero", "0", "your input number is not ONE or TWO ."},
    {"three", "3", "your input number is not ONE or TWO ."},
    {"minus one", "-1", "your input number is not ONE or TWO ."},
    {"minus two", "-2", "your input number is not ONE or TWO ."},
    {"largest Integer", "2147483647", "your input number is not ONE or TWO ."},
    {"leading zero", "01", "your input number is ONE ."},
    {"plus sign", "+2", "your input number is TWO ."},
};
DIALOGUES(OneTwoChoice, "one-two-choice", kOneTwoChoice);

const DialogueCase kReadOneNumber[] = {
    {"prints nothing", "42", ""},
    {"prints nothing for a negative number", "-7\n", ""},
};
DIALOGUES(ReadOneNumber, "read-one-number", kReadOneNumber);

} // namespace
