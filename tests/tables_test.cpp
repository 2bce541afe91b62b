// Dialogues of the table and pattern programs.
#include "dialogue.hpp"

namespace
{

const std::string kTenByTen = "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t\n"
                              "2\t4\t6\t8\t10\t12\t14\t16\t18\t20\t\n"
                              "3\t6\t9\t12\t15\t18\t21\t24\t27\t30\t\n"
                              "4\t8\t12\t16\t20\t24\t28\t32\t36\t40\t\n"
                              "5\t10\t15\t20\t25\t30\t35\t40\t45\t50\t\n"
                              "6\t12\t18\t24\t30\t36\t42\t48\t54\t60\t\n"
                              "7\t14\t21\t28\t35\t42\t49\t56\t63\t70\t\n"
                              "8\t16\t24\t32\t40\t48\t56\t64\t72\t80\t\n"
                              "9\t18\t27\t36\t45\t54\t63\t72\t81\t90\t\n"
                              "10\t20\t30\t40\t50\t60\t70\t80\t90\t100\t\n";

const std::string kTimesTablePrompt = "adad ra jahat e namayesh n*n jadval e zarb vared konid\n";

const DialogueCase kTimesTableN[] = {
    {"worked example", "4",
     kTimesTablePrompt + "1\t2\t3\t4\t\n2\t4\t6\t8\t\n3\t6\t9\t12\t\n4\t8\t12\t16\t\n"},
    {"size 1", "1", kTimesTablePrompt + "1\t\n"},
    {"size 2", "2", kTimesTablePrompt + "1\t2\t\n2\t4\t\n"},
    {"size 0 prints only the prompt", "0", kTimesTablePrompt},
    {"negative size prints only the prompt", "-4", kTimesTablePrompt},
    {"size 10 is the fixed table", "10", kTimesTablePrompt + kTenByTen},
};
DIALOGUES(TimesTableN, "times-table-n", kTimesTableN);

const DialogueCase kTimesTable[] = {
    {"the ten by ten table", "", kTenByTen},
};
DIALOGUES(TimesTable, "times-table", kTimesTable);

const DialogueCase kTimesList[] = {
    {"the hundred products, one per line", "",
     "1\t\n2\t\n3\t\n4\t\n5\t\n6\t\n7\t\n8\t\n9\t\n10\t\n"
     "2\t\n4\t\n6\t\n8\t\n10\t\n12\t\n14\t\n16\t\n18\t\n20\t\n"
     "3\t\n6\t\n9\t\n12\t\n15\t\n18\t\n21\t\n24\t\n27\t\n30\t\n"
     "4\t\n8\t\n12\t\n16\t\n20\t\n24\t\n28\t\n32\t\n36\t\n40\t\n"
     "5\t\n10\t\n15\t\n20\t\n25\t\n30\t\n35\t\n40\t\n45\t\n50\t\n"
     "6\t\n12\t\n18\t\n24\t\n30\t\n36\t\n42\t\n48\t\n54\t\n60\t\n"
     "7\t\n14\t\n21\t\n28\t\n35\t\n42\t\n49\t\n56\t\n63\t\n70\t\n"
     "8\t\n16\t\n24\t\n32\t\n40\t\n48\t\n56\t\n64\t\n72\t\n80\t\n"
     "9\t\n18\t\n27\t\n36\t\n45\t\n54\t\n63\t\n72\t\n81\t\n90\t\n"
     "10\t\n20\t\n30\t\n40\t\n50\t\n60\t\n70\t\n80\t\n90\t\n100\t\n"},
};
DIALOGUES(TimesList, "times-list", kTimesList);

const DialogueCase kAsteriskTriangle[] = {
    {"thirteen lines", "",
     "*************\n"
     "************\n"
     "***********\n"
     "**********\n"
     "*********\n"
     "********\n"
     "*******\n"
     "******\n"
     "*****\n"
     "****\n"
     "***\n"
     "**\n"
     "*\n"},
};
DIALOGUES(AsteriskTriangle, "asterisk-triangle", kAsteriskTriangle);

const DialogueCase kMultiplesOfSeven[] = {
    {"fourteen multiples", "", "7\t14\t21\t28\t35\t42\t49\t56\t63\t70\t77\t84\t91\t98\t"},
};
DIALOGUES(MultiplesOfSeven, "multiples-of-seven", kMultiplesOfSeven);

} // namespace
