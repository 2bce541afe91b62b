// Sources that submissions share: how a source is read as tokens, the groups that the three
// likenesses give, and a class of five copies of one answer, built from our own source, as the
// report, the page and the JSON tell it.
#include "checking.hpp"
#include "report.hpp"
#include "source_shape.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

const std::string kSources = std::string(CASES_SOURCE_DIR) + "/..";

// The lines of a text from the one that starts with `first`, up to the first after it that
// does not start with a blank.
std::string block(const std::string& text, const std::string& first)
{
    const std::size_t at = text.find(first);
    if (at == std::string::npos)
        return "";
    std::size_t end = at + first.size();
    while (end < text.size() && text[end] == ' ')
        end = std::min(text.find('\n', end), text.size() - 1) + 1;
    return text.substr(at, end - at);
}

// Two sources, and whether they are the same at each likeness past the bytes.
struct Pair
{
    std::string what;
    std::string one;
    std::string other;
    bool same_layout;
    bool same_names;
};

const Pair kPairs[] = {
    {"blanks and comments of each kind", "int a=1;// one\n/* two\n */int b;",
     "int  a = 1;\n\n  int b; // the second\n", true, true},
    {"a blank between two names is a token's end", "int a;", "inta;", false, false},
    {"a comment's mark within a string is the string's", "char s[] = \"// no\";",
     "char s[] = \"\";", false, true},
    {"an escaped quote does not end a string", "f(\"a\\\"//\", b);", "f(\"a\\\"\", b);", false,
     true},
    {"a character literal's quote, escaped", "c = '\\''; // x", "c = '\\'';", true, true},
    {"a raw string holds what would be a comment", "s = R\"x(a // b)\" )x\";", "s = R\"x(a)x\";",
     false, true},
    {"a digit separator is no character literal", "n = 1'000; m = 'a';", "n = 7; m = 'b';", false,
     true},
    {"a prefixed literal is one literal", "w = L\"ab\"; c = u8'c';", "w = \"z\"; c = 'd';", false,
     true},
    {"a number and a string are not the same kind", "x = 1;", "x = \"1\";", false, false},
    {"names renamed, and literals changed", "int count = 0;\nstd::cout << \"n: \" << count;",
     "int n = 5;\nstd::cout << \"count = \" << n;", false, true},
    {"a keyword is kept", "int a = 0;", "long a = 0;", false, false},
    {"operators are kept", "a += 1;", "a -= 1;", false, false},
    {"the header included is kept", "#include <iostream>\nint x;", "#include <cstdio>\nint x;",
     false, false},
    {"an include's blanks and comment fall away", "#include <cmath>\n",
     "  #  include<cmath> // sqrt\n", true, true},
    {"a directive ends with its line", "#define N 1\nint a;", "#define N 1 int a;\n", false, false},
    {"a line continued with a backslash", "#define N \\\n 1\nint a;", "#define N 1\nint a;", true,
     true},
    {"a comment left open runs to the end", "int a; /* int b;", "int a;", true, true},
};

TEST(AlikeSources, TokensTellWhatChangesASourceAndWhatDoesNot)
{
    for (const Pair& p : kPairs)
    {
        EXPECT_EQ(source_shape(p.one) == source_shape(p.other), p.same_layout) << p.what;
        EXPECT_EQ(names_shape(p.one) == names_shape(p.other), p.same_names) << p.what;
    }
    // Whatever bytes come: a literal left open, a raw string cut short, a lone backslash.
    const std::pair<std::string, std::size_t> odd[] = {{"\"", 1},
                                                       {"'", 1},
                                                       {"R\"abc", 1},
                                                       {"R\"(", 1},
                                                       {"u8R\"x(", 1},
                                                       {"/*", 0},
                                                       {"#", 1},
                                                       {"\\", 1},
                                                       {"1e+", 1},
                                                       {".5.5'", 2},
                                                       {std::string("\0\xff\x80", 3), 2}};
    for (const auto& [bytes, tokens] : odd)
        EXPECT_EQ(tokens_of(bytes).size(), tokens) << bytes;
}

// A program's sources, one submission's each: its digests of each likeness, "" for none.
ProgramResult source(const std::string& program, const std::string& bytes,
                     const std::string& layout, const std::string& names)
{
    ProgramResult p;
    p.program = program;
    p.source_digest = bytes;
    p.shape_digest = layout;
    p.names_digest = names;
    return p;
}

TEST(AlikeSources, EachLikenessGroupsWhatAStricterOneDoesNotHoldAlready)
{
    const std::vector<std::string> programs = {"gcd-lcm", "sum-two", "square-cube"};
    // ann's and dee's gcd-lcm are one source, ben's its layout changed, eve's its names too;
    // cy handed in an executable. sum-two: ann's and cy's one source, ben's and dee's another
    // source of one layout, all four of one shape of names. square-cube: two copies byte for
    // byte, and nothing more to tell of them.
    const std::vector<SubmissionResult> submissions = {
        {"ann",
         {source("gcd-lcm", "a", "s", "n"), source("sum-two", "c", "t", "m"),
          source("square-cube", "x", "x", "x")},
         {},
         false},
        {"ben",
         {source("gcd-lcm", "b", "s", "n"), source("sum-two", "d", "u", "m"),
          source("square-cube", "x", "x", "x")},
         {},
         false},
        {"cy",
         {source("gcd-lcm", "", "", ""), source("sum-two", "c", "t", "m"),
          source("square-cube", "", "", "")},
         {},
         false},
        {"dee",
         {source("gcd-lcm", "a", "s", "n"), source("sum-two", "e", "u", "m"),
          source("square-cube", "y", "y", "y")},
         {},
         false},
        {"eve",
         {source("gcd-lcm", "f", "v", "n"), source("sum-two", "g", "w", "k"),
          source("square-cube", "z", "y", "y")},
         {},
         false},
    };
    using Group = std::tuple<std::string, Alike, std::vector<std::string>>;
    const std::vector<Group> expected = {
        {"gcd-lcm", Alike::byte_for_byte, {"ann", "dee"}},
        {"gcd-lcm", Alike::but_for_layout, {"ann", "ben", "dee"}},
        {"gcd-lcm", Alike::but_for_names, {"ann", "ben", "dee", "eve"}},
        {"sum-two", Alike::byte_for_byte, {"ann", "cy"}},
        {"sum-two", Alike::but_for_layout, {"ben", "dee"}},
        {"sum-two", Alike::but_for_names, {"ann", "ben", "cy", "dee"}},
        {"square-cube", Alike::byte_for_byte, {"ann", "ben"}},
        {"square-cube", Alike::but_for_layout, {"dee", "eve"}},
    };
    std::vector<Group> found;
    for (const Identical& i : identical_sources(submissions, programs))
        found.emplace_back(i.program, i.alike, i.submissions);
    EXPECT_EQ(found, expected);
}

// Our prime-test as five students hand it in: two copies as it is, one with comments and
// blanks of its own, two with its names and texts changed. Each is named as a course site
// names its folders, so that the group of five takes more than one line.
std::string laid_out_again(std::string text)
{
    text.insert(0, "// my own work\n");
    for (std::size_t at = text.find("    "); at != std::string::npos; at = text.find("    ", at))
        text.replace(at, 4, "\t");
    return text;
}

std::string renamed(std::string text, const std::string& to)
{
    const std::vector<std::pair<std::string, std::string>> names = {
        {"int a = 0;", "int " + to + " = 0;"},
        {"std::cin >> a;", "std::cin >> " + to + ";"},
        {"static_cast<double>(a)", "static_cast<double>(" + to + ")"},
        {"if (a % i", "if (" + to + " % i"},
        {"int d = 1;", "int flag = 1;"},
        {"d = 0;\n\n", "flag = 0;\n\n"},
        {"if (d == 1)", "if (flag == 1)"},
        {"if (d == 0)", "if (flag == 0)"},
        {"\"AVAL ast\"", "\"prime\""}};
    for (const auto& [from, into] : names)
    {
        const std::size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), into);
    }
    return text;
}

TEST(AlikeSources, FiveCopiesOfOneAnswerAreOneGroupAtEachLikeness)
{
    const Scratch scratch;
    const std::string ours = file_bytes(kSources + "/number-theory/prime-test/main.cpp");
    const std::string site = "_assignsubmission_file_";
    const std::vector<std::pair<std::string, std::string>> handed_in = {
        {"Ali Rahimi_100001" + site, ours},
        {"Kian Moradi_100002" + site, ours},
        {"Mina Karimi_100003" + site, laid_out_again(ours)},
        {"Sara Tehrani_100004" + site, renamed(ours, "number")},
        {"Reza Ahmadi_100005" + site, renamed(ours, "n")},
    };
    for (const auto& [student, text] : handed_in)
        hand_in_file(scratch.path() + "/class/" + student + "/prime-test.cpp", text, false);
    ASSERT_NE(renamed(ours, "n"), ours);
    const std::string json = scratch.path() + "/results.json";
    const RunResult run =
        checker({"--programs", "prime-test", "--json", json, scratch.path() + "/class"});
    ASSERT_TRUE(exited_with(run, 1)) << said(run); // the renamed copies print other words

    const nlohmann::json results = nlohmann::json::parse(file_bytes(json));
    EXPECT_EQ(results["identical"], nlohmann::json::parse(R"([
        {"program": "prime-test", "alike": "byte_for_byte",
         "submissions": ["Ali Rahimi_100001_assignsubmission_file_",
                         "Kian Moradi_100002_assignsubmission_file_"]},
        {"program": "prime-test", "alike": "but_for_comments_and_blanks",
         "submissions": ["Ali Rahimi_100001_assignsubmission_file_",
                         "Kian Moradi_100002_assignsubmission_file_",
                         "Mina Karimi_100003_assignsubmission_file_"]},
        {"program": "prime-test", "alike": "but_for_names",
         "submissions": ["Ali Rahimi_100001_assignsubmission_file_",
                         "Kian Moradi_100002_assignsubmission_file_",
                         "Mina Karimi_100003_assignsubmission_file_",
                         "Reza Ahmadi_100005_assignsubmission_file_",
                         "Sara Tehrani_100004_assignsubmission_file_"]}])"));

    // The first group's line is 100 columns exactly.
    const std::string expected_lines = R"(identical sources:
  byte for byte:
    prime-test: Ali Rahimi (100001), Kian Moradi (100002)
  the same but for comments and blanks:
    prime-test: Ali Rahimi (100001), Kian Moradi (100002), Mina Karimi (100003)
  the same but for names:
    prime-test: Ali Rahimi (100001), Kian Moradi (100002), Mina Karimi (100003),
      Reza Ahmadi (100005), Sara Tehrani (100004)
)";
    EXPECT_EQ(block(run.out, "identical sources:\n"), expected_lines) << run.out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 100u) << line;
}

} // namespace
