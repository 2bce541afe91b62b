// What a check finds, as codes: each code's name leads back to it, and each verdict's cell to
// its verdict.
#include "codes.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{

// Every row's name leads back to its code, and no two rows share a name; a verdict's cell
// stands for it alone.
template <typename Row, std::size_t N, typename Code>
::testing::AssertionResult names_lead_back(const Row (&rows)[N], Code (*named)(const std::string&))
{
    for (const Row& row : rows)
        if (named(row.name) != row.code)
            return ::testing::AssertionFailure() << "\"" << row.name << "\" leads elsewhere";
    return ::testing::AssertionSuccess();
}

TEST(Codes, EachNameLeadsBackToItsCodeAndEachCellToItsVerdict)
{
    EXPECT_TRUE(names_lead_back(kVerdicts, verdict_named));
    EXPECT_TRUE(names_lead_back(kReasons, reason_named));
    std::set<std::string> cells;
    for (const VerdictInfo& v : kVerdicts)
        EXPECT_TRUE(cells.insert(v.cell).second) << v.cell;
}

} // namespace
