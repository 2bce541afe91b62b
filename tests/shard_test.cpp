// A class graded in parts, on as many machines, and merged: the same results as one grading of
// the whole class, times aside; parts that overlap or differ are refused with one line.
#include "checking.hpp"
#include "output_check.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{

const std::string kClass = std::string(FIXTURES_DIR) + "/class";

// What differs between two gradings of the same class: the times, and how many bytes a
// flooding program wrote before the bound stopped it. Each is taken out with the number that
// follows it.
std::string without_times(std::string text)
{
    for (const std::string& start : {std::string(" time=\""), std::string("\"seconds\": "),
                                     std::string("\"actual_size\": "), std::string("(")})
        for (std::size_t at = 0; (at = text.find(start, at)) != std::string::npos;)
        {
            std::size_t end = at + start.size();
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) != 0 ||
                                         text[end] == '.' || text[end] == 'e' || text[end] == '-'))
                end++;
            const bool number = end > at + start.size();
            if (number && start == "(" && text.compare(end, 14, " bytes in all)") == 0)
                text.erase(at, end + 14 - at);
            else if (number && start != "(")
                text.erase(at, end - at + (text.compare(end, 1, ",") == 0 ? 1 : 0) +
                                   (start == " time=\"" ? 1 : 0));
            else
                at++;
        }
    return text;
}

class Shards : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        scratch_ = new Scratch;
        whole_ = checker({"--json", path("whole.json"), "--junit", path("whole.xml"), "--csv",
                          path("whole.csv"), kClass});
        for (const char* k : {"1", "2", "3"})
            checker({"--shard", std::string(k) + "/3", "--json", path(std::string(k) + ".json"),
                     kClass});
    }

    static void TearDownTestSuite()
    {
        delete scratch_;
    }

    static std::string path(const std::string& name)
    {
        return scratch_->path() + "/" + name;
    }

    static Scratch* scratch_;
    static RunResult whole_;
};

Scratch* Shards::scratch_ = nullptr;
RunResult Shards::whole_;

TEST_F(Shards, MergedTheyAreTheWholeClassButForTheTimes)
{
    const RunResult merged =
        checker({"merge", path("1.json"), path("2.json"), path("3.json"), "--json",
                 path("merged.json"), "--junit", path("merged.xml"), "--csv", path("merged.csv")});
    EXPECT_EQ(merged.status.code, whole_.status.code) << merged.err;
    EXPECT_TRUE(same_bytes(without_times(whole_.out), without_times(merged.out)));
    for (const char* file : {".json", ".xml", ".csv"})
        EXPECT_TRUE(same_bytes(without_times(file_bytes(path(std::string("whole") + file))),
                               without_times(file_bytes(path(std::string("merged") + file)))))
            << file;
}

struct Refused
{
    std::string what;
    std::vector<std::string> parts; // the files merged, by name within the scratch folder
    std::string said;               // the one line, after the scratch folder's path is taken out
};

TEST_F(Shards, PartsThatOverlapOrDifferAreRefused)
{
    // A part graded for other programs, and one graded strictly.
    checker({"--shard", "3/3", "--programs", "sum-two", "--json", path("other.json"), kClass});
    checker({"--shard", "3/3", "--strict", "--json", path("strict.json"), kClass});
    // And a part graded with a teacher's case too.
    std::filesystem::create_directory(path("more-cases"));
    std::ofstream(path("more-cases/sum-two.json"))
        << R"({"program": "sum-two", "cases": [{"name": "one and one", "input": "1 1", "output": "2"}]})";
    checker({"--shard", "3/3", "--cases", path("more-cases"), "--json", path("more.json"), kClass});
    const Refused refused[] = {
        {"the same part twice", {"1.json", "1.json"}, "are both part 1 of 3"},
        {"a part of another selection", {"1.json", "other.json"}, "graded other programs than"},
        {"a part graded strictly", {"1.json", "strict.json"}, "was graded with --strict"},
        {"a part graded with more cases", {"1.json", "more.json"}, "was graded with other cases"},
        {"a whole class and a part", {"whole.json", "1.json"}, "is a part of 3"},
    };
    for (const Refused& r : refused)
    {
        std::vector<std::string> args = {"merge"};
        for (const std::string& part : r.parts)
            args.push_back(path(part));
        const RunResult run = checker(args);
        EXPECT_EQ(run.status.code, 2) << r.what;
        EXPECT_NE(run.err.find(r.said), std::string::npos) << r.what << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << r.what;
    }
}

} // namespace
