/*
 * Turns callables into gtest tests at run time and prints the full test list for ctest, beside a
 * few lookups on programs and case files. Registration stores a test's labels in a shared map
 * under "suite.name" and gives gtest a factory for the test. The listing walks gtest's own list
 * and looks up each test in that map by the same key, so a test registered after the listing has
 * run is absent from it.
 */
#include "registry.hpp"

#include "programs.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace
{

std::map<std::string, std::vector<std::string>>& labels_of_tests()
{
    static std::map<std::string, std::vector<std::string>> labels;
    return labels;
}

class DataTest : public ::testing::Test
{
  public:
    explicit DataTest(std::function<void()> body) : body_(std::move(body))
    {
    }
    void TestBody() override
    {
        body_();
    }

  private:
    std::function<void()> body_;
};

} // namespace

void register_test(const std::string& suite, const std::string& name,
                   const std::vector<std::string>& labels, std::function<void()> body)
{
    // An entry is made even for an empty list, so such a test is listed with no labels instead of
    // ones derived from its suite. Registering the same name again replaces its labels.
    labels_of_tests()[suite + "." + name] = labels;
    ::testing::RegisterTest(suite.c_str(), name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [body]() -> ::testing::Test* { return new DataTest(body); });
}

void list_tests_for_ctest()
{
    const ::testing::UnitTest& all = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < all.total_test_suite_count(); i++)
    {
        const ::testing::TestSuite& suite = *all.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); j++)
        {
            const std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(j)->name();
            // In a gtest filter "-" starts the negative patterns; "?" matches it instead.
            std::string filter = name;
            std::replace(filter.begin(), filter.end(), '-', '?');
            std::string labels;
            // Unlike operator[], find adds no entry for a test that was not registered through
            // register_test.
            const auto found = labels_of_tests().find(name);
            if (found != labels_of_tests().end())
                for (const std::string& label : found->second)
                    labels += (labels.empty() ? "" : ",") + label;
            else
            {
                // A suite of its own is labelled with its name; one named Slow... also "slow".
                // The suites that grade a whole class keep every core busy: "one-at-a-time"
                // keeps them from running beside each other, where their time bounds would
                // measure each other's load.
                const std::string suite_name = suite.name();
                // A suite "SlowBox" ends up with "slowbox,slow,one-at-a-time". The cast is needed
                // because tolower is undefined for negative char values other than EOF.
                for (const char ch : suite_name)
                    labels += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                if (suite_name.starts_with("Slow"))
                    labels += ",slow";
                if (suite_name == "PlantedFaults" || suite_name == "Box" ||
                    suite_name == "HandedIn" || suite_name == "ArchivedClass" ||
                    suite_name == "Page" || suite_name == "Shards" || suite_name == "CiTemplates" ||
                    suite_name.starts_with("Slow"))
                    labels += ",one-at-a-time";
            }
            std::printf("%s\t%s\t%s\n", name.c_str(), filter.c_str(), labels.c_str());
        }
    }
}

std::string program_path(const std::string& program)
{
    return std::string(EXERCISE_BIN_DIR) + "/" + program;
}

const std::vector<CaseFile>& collection_cases()
{
    // The folder is read on the first call, and the returned reference stays valid until static
    // objects are destroyed.
    static const std::vector<CaseFile> files = read_case_folder(CASES_SOURCE_DIR);
    return files;
}

std::string subsystem_of(const std::string& program)
{
    for (const ProgramInfo& p : kPrograms)
        if (p.name == program)
            return p.subsystem;
    // An unlisted name gets this fallback and raises no error.
    return "unknown";
}
