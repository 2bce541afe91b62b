// The page to share: how it shows a case's two outputs, how it groups the failing cases, what
// it says of each program and sums up for a class, that names from students stay text, and the
// checker's own page of the fixture class as a browser renders it.
#include "checking.hpp"
#include "html.hpp"
#include "judge.hpp"
#include "output_check.hpp"
#include "report.hpp"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{

// FIXTURES_DIR is a macro that the build must define; turning it into a std::string first lets +
// join the folder's name to it.
const std::string kClass = std::string(FIXTURES_DIR) + "/class";

// A case as the checker judges it, after a run that printed `printed` (of `size` bytes in all)
// and exited with 0.
CaseResult judged(const std::string& name, const std::string& input, const std::string& expected,
                  const std::string& printed, std::size_t size, bool counted = true)
{
    // The verdict comes from the real judge(), so the page is tested on reasons, summaries and
    // differences as judge() words them, not on copies written out here.
    Case c;
    c.name = name;
    c.input = input;
    c.output = expected;
    RunResult run;
    run.out = printed;
    // `size` may be larger than printed.size(), which makes the run look cut short: with 5000 and
    // the four bytes "1\n3\n" kept, the page has to treat the end of the output as unknown.
    run.out_size = size;
    // The other fields of the run keep their defaults, so with a clean exit it is the output that
    // decides whether the case passes.
    run.status = ExitStatus::exited(0);
    return judge(c, run, Limits{}, counted);
}

// The type of the fifth argument picks the overload. A bool, as in judged(..., "", false), is
// `counted` and lands here; a std::size_t is the size and goes to the one above. A plain int would
// fit both equally well and would not compile.
CaseResult judged(const std::string& name, const std::string& input, const std::string& expected,
                  const std::string& printed, bool counted = true)
{
    return judged(name, input, expected, printed, printed.size(), counted);
}

// Builds the result of a program that was built and run, and derives its verdict from its cases so
// that the two cannot disagree.
ProgramResult ran(const std::string& program, const std::string& found,
                  std::vector<CaseResult> cases)
{
    ProgramResult p;
    p.program = program;
    p.found = found;
    p.cases = std::move(cases);
    // A failing case that is not counted leaves the verdict at match. So does an empty list, since
    // all_of is true of an empty range.
    const bool all = std::all_of(p.cases.begin(), p.cases.end(),
                                 [](const CaseResult& c) { return c.passed || !c.counted; });
    p.verdict = all ? Verdict::match : Verdict::differs;
    return p;
}

// Builds the result of a program that got no verdict from cases. `found`, `compiler` and
// `name_differs` stay at their defaults, and callers set them afterwards where the example needs
// them.
ProgramResult not_run(const std::string& program, Verdict verdict, const std::string& why)
{
    ProgramResult p;
    p.program = program;
    p.verdict = verdict;
    p.why = why;
    return p;
}

// The two texts differ in one blank: two stand before the 9 here, one in kSquareShort. The first
// seven bytes, "moraba ", are common, and from the 9 on both agree again, so the marked difference
// is one blank against nothing.
const std::string kSquare = "moraba  9\nmoka'ab  27";
const std::string kSquareShort = "moraba 9\nmoka'ab  27";

// A class of three: one with a program of each kind that ran, one whose files are named
// otherwise, and one that handed in nothing.
CheckResult a_class()
{
    // The tests below rely on the positions in this class: submission 0 is Ana Ruiz, 1 is Ben
    // Okafor, 2 is Cy Tan, and the page's ids s0, s1 and s2 follow from them. Reordering the
    // submissions or programs changes the expected cells, links and totals.
    CheckResult result;
    result.is_class = true;
    result.programs = {"gcd-lcm", "square-cube", "sum-two"};
    ProgramResult broken =
        not_run("sum-two", Verdict::compile_error, "sum-two.cpp: the compiler stopped with errors");
    broken.found = "sum-two.cpp";
    broken.compiler = {"sum-two.cpp:3:5: error: expected ';' before 'std'"};
    // The values are, in order, the name, the programs, the files that belong to no program, and
    // whether nothing was handed in. One of the two square-cube cases passes, which gives the grid
    // its 1/2 cell; the gcd-lcm match is the one full success of the class.
    result.submissions.push_back(
        {"Ana Ruiz",
         {ran("gcd-lcm", "gcd-lcm.cpp", {judged("worked example", "12 18", "6 36\n", "6 36\n")}),
          ran("square-cube", "square-cube/main.cpp",
              {judged("worked example", "3", kSquare, kSquareShort),
               judged("zero", "0", "moraba  0\nmoka'ab  0", "moraba  0\nmoka'ab  0")}),
          broken},
         {{"notes.txt", "named like no program"}},
         false});
    // The output 6 63 against 6 36 fails the one case, so this cell reads 0/1 and, unlike 1/2, is
    // not marked as partial.
    ProgramResult renamed =
        ran("gcd-lcm", "GCD_lcm.cpp", {judged("worked example", "12 18", "6 36\n", "6 63\n")});
    renamed.name_differs = true;
    ProgramResult hidden = not_run("sum-two", Verdict::not_executable,
                                   "Sum-Two is not executable (no run permission; chmod +x "
                                   "Sum-Two)");
    hidden.found = "Sum-Two";
    hidden.name_differs = true;
    result.submissions.push_back(
        {"Ben Okafor",
         {renamed,
          not_run("square-cube", Verdict::missing,
                  "no square-cube.cpp, square-cube/main.cpp, executable square-cube or other "
                  "form of it"),
          hidden},
         {},
         false});
    // The last value, true, is what sets this submission apart: its programs have the same verdict
    // as Ben Okafor's missing square-cube, yet its cells must read "none" and not "-".
    SubmissionResult empty{"Cy Tan", {}, {}, true};
    for (const std::string& program : result.programs)
        empty.programs.push_back(not_run(program, Verdict::missing, "nothing handed in"));
    result.submissions.push_back(empty);
    result.skipped = {{"readme.txt", "a file at the class's top, not a submission's folder"}};
    result.warnings = {"the cache folder lies within the class"};
    // The group is written in by hand, as no digests are set in this class. It names submissions
    // that are both present, so that the page can link each name to its program block.
    result.identical = {{"gcd-lcm", Alike::byte_for_byte, {"Ana Ruiz", "Ben Okafor"}}};
    return result;
}

// What stands between each `start` and the next `end` after it, in order.
std::vector<std::string> between(const std::string& page, const std::string& start,
                                 const std::string& end)
{
    // `start` must not be empty: the search moves on by its length, and with a length of zero it
    // would find the same place again without end.
    std::vector<std::string> found;
    for (std::size_t at = page.find(start); at != std::string::npos; at = page.find(start, at))
    {
        at += start.size();
        // Without a closing `end`, stop is npos and the piece runs to the end of the page, so the
        // broken spot shows up in the comparison instead of being dropped.
        const std::size_t stop = page.find(end, at);
        found.push_back(page.substr(at, stop - at));
    }
    return found;
}

// Success when every link within the page leads to an element of it.
::testing::AssertionResult links_resolve(const std::string& page)
{
    // The closing quote is part of what is sought, so a link to #s1 needs id="s1" itself and is
    // not satisfied by id="s1-gcd-lcm". A page without inner links passes, so callers check
    // separately that the links they expect are there.
    for (const std::string& target : between(page, "href=\"#", "\""))
        if (page.find("id=\"" + target + "\"") == std::string::npos)
            return ::testing::AssertionFailure() << "no element with the id " << target;
    return ::testing::AssertionSuccess();
}

// The text of a line of the page as a reader sees it: the markup left out.
std::string text_of(const std::string& markup)
{
    std::string text;
    for (std::size_t i = 0; i < markup.size(); i++)
    {
        // A tag is skipped by moving to its '>', which the loop's own step then passes. This
        // relies on whole tags: a '<' without a '>' would send the index back to the start.
        if (markup[i] == '<')
            i = markup.find('>', i);
        else if (markup[i] != '&')
            text += markup[i];
        else
        {
            // The entity is taken with its '&' and ';': for "&#39;" at index 4, end is 8 and the
            // length 8 + 1 - 4 = 5.
            const std::size_t end = markup.find(';', i);
            const std::string entity = markup.substr(i, end + 1 - i);
            // Whatever is not one of the four listed is read as '&', which is right for "&amp;".
            // If the page starts to use another entity, it has to be added here.
            text += entity == "&lt;"     ? "<"
                    : entity == "&gt;"   ? ">"
                    : entity == "&quot;" ? "\""
                    : entity == "&#39;"  ? "'"
                                         : "&";
            // The index is left on the ';', so the loop goes on with the character after it and an
            // unescaped '&' is not read a second time.
            i = end;
        }
    }
    return text;
}

// Headless Chromium, in a profile folder of its own, on the page at `path`.
RunResult chromium(const std::vector<std::string>& args, const std::string& path)
{
    // Being a local declared before the run, the folder outlives the browser process that uses it,
    // since run_program returns once the run is over.
    const Scratch profile;
    RunOptions options;
    options.args = {"--headless",
                    "--disable-gpu",
                    "--disable-quic",
                    "--no-first-run",
                    "--disable-background-networking",
                    "--disable-component-update",
                    "--disable-sync",
                    "--user-data-dir=" + profile.path()};
    // Chromium's own sandbox does not start as root.
    if (geteuid() == 0)
        options.args.push_back("--no-sandbox");
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.args.push_back("file://" + path);
    // Replaces the default wall time with a minute for starting the browser and rendering; a
    // browser that hangs is stopped then and shows as a failed status.
    options.limits.wall = std::chrono::seconds(60);
    return run_program("/usr/bin/chromium", "", options);
}

// The page's elements as the browser built them.
std::string rendered(const std::string& page_path)
{
    const RunResult run = chromium({"--dump-dom"}, page_path);
    // An EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns a string. After a failure the caller goes on with whatever was
    // printed, and its own checks fail too.
    EXPECT_TRUE(run.status.success()) << run.failure << escaped(run.err, 2000);
    return run.out;
}

// Serves as a mark, not as a size: no output can be npos bytes long, so it cannot be mistaken for
// a real count such as 5000.
constexpr std::size_t kWhole = std::string::npos;

// One row of the table below. The two shown fields are the page's markup exactly as it stands
// inside the <pre>, with the marks, the escapes and the line break that follows a visible \n.
struct Outputs
{
    std::string what;
    std::string expected;
    std::string printed;
    std::size_t size; // of what was printed, in all: kWhole where all of it was kept
    std::string expected_shown;
    std::string actual_shown;
};

// The bytes that differ are marked in both, from the first that differs to the end of what
// is left once the two outputs' common end is taken away; an empty mark stands where bytes are
// missing.
const Outputs kOutputs[] = {
    {"a blank missing", kSquare, kSquareShort, kWhole, "moraba <mark> </mark>9\\n\nmoka&#39;ab  27",
     "moraba <mark></mark>9\\n\nmoka&#39;ab  27"},
    {"the final newline missing", "7\n", "7", kWhole, "7<mark>\\n\n</mark>", "7<mark></mark>"},
    // The common end is sought only after the common start: both are "ab".
    {"the start of the other", "abab", "ab", kWhole, "ab<mark>ab</mark>", "ab<mark></mark>"},
    {"carriage returns, over a line break", "1\n2\n", "1\r\n2\r\n", kWhole,
     "1<mark>\\n\n2</mark>\\n\n", "1<mark>\\r\\n\n2\\r</mark>\\n\n"},
    {"markup, a tab, a control and UTF-8", "<b>1\t2</b>\x01\xc3\xa9\n", "<b>1 2</b>\x01\xc3\xa9\n",
     kWhole, "&lt;b&gt;1<mark>\\t</mark>2&lt;/b&gt;\\x01\\xc3\\xa9\\n\n",
     "&lt;b&gt;1<mark> </mark>2&lt;/b&gt;\\x01\\xc3\\xa9\\n\n"},
    {"nothing printed", "5\n", "", kWhole, "<mark>5\\n\n</mark>",
     "<mark></mark><span class=\"none\">(empty)</span>"},
    // Of an output that was cut, the end is not known: the rest of both differs.
    {"an output cut short", "1\n2\n", "1\n3\n", 5000, "1\\n\n<mark>2\\n\n</mark>",
     "1\\n\n<mark>3\\n\n</mark><span class=\"none\">... (5000 bytes in all)</span>"},
};

TEST(Page, BothOutputsShowEveryByteWithTheDifferenceMarked)
{
    for (const Outputs& o : kOutputs)
    {
        // A new result for each row keeps the page to one failing case, so the two output blocks
        // found on it must belong to that row.
        CheckResult result;
        result.programs = {"sum-two"};
        result.submissions.push_back({"one",
                                      {ran("sum-two", "sum-two.cpp",
                                           {judged(o.what, "3 4", o.expected, o.printed,
                                                   o.size == kWhole ? o.printed.size() : o.size)})},
                                      {},
                                      false});
        // The expected output comes first on the page and the actual one second; the checks by
        // index below depend on that order.
        const std::vector<std::string> shown =
            between(html_page(result, "one"), "<pre class=\"bytes out\">", "</pre>");
        // An ASSERT, since the lines after it index into the vector and would read past its end if
        // a block were missing.
        ASSERT_EQ(shown.size(), 2u) << o.what;
        EXPECT_TRUE(same_bytes(o.expected_shown, shown[0])) << o.what;
        EXPECT_TRUE(same_bytes(o.actual_shown, shown[1])) << o.what;
    }
}

TEST(Page, ADifferenceThatRecursIsShownOnceAndTheCasesBeyondTheExerciseApart)
{
    // The worked example and "negative" print other numbers but both lack the blank before the 9,
    // so they count as one difference. "zero" goes wrong in a digit and gets a block of its own,
    // and "passes" gets none.
    CheckResult result;
    result.programs = {"square-cube"};
    result.submissions.push_back(
        {"one",
         {ran("square-cube", "square-cube.cpp",
              {judged("worked example", "3", kSquare, kSquareShort),
               judged("passes", "1", "moraba  1\nmoka'ab  1", "moraba  1\nmoka'ab  1"),
               judged("negative", "-3", "moraba  9\nmoka'ab  -27", "moraba 9\nmoka'ab  -27"),
               judged("zero", "0", "moraba  0\nmoka'ab  0", "moraba  0\nmoka'ab  1"),
               judged("not a number", "x", "moraba  0\nmoka'ab  0", "", false)})},
         {},
         false});
    const std::string page = html_page(result, "one");
    // Only the first block that counts is open; the one beyond the exercise follows its
    // heading.
    const std::vector<std::string> blocks = between(page, "<details class=\"case\"", "</summary>");
    // The whole list is compared, which checks the number of blocks and their order as well: five
    // cases give three blocks, and " open" stands in the first alone.
    const std::vector<std::string> expected = {
        " open><summary><span class=\"name\">worked example</span>: output differs <span "
        "class=\"reason\">output</span> <span class=\"time\">0.00 s</span>",
        "><summary><span class=\"name\">zero</span>: output differs <span "
        "class=\"reason\">output</span> <span class=\"time\">0.00 s</span>",
        "><summary><span class=\"name\">not a number</span>: output differs <span "
        "class=\"reason\">output</span> <span class=\"time\">0.00 s</span>"};
    EXPECT_EQ(blocks, expected);
    // The closing </details> is part of the text sought, so the list of like cases must be the
    // last thing inside the worked example's block.
    const std::size_t same =
        page.find("<p class=\"same\">the same difference in:</p><ul class=\"same\"><li><span "
                  "class=\"name\">negative</span> (input <code>-3</code>)</li></ul>\n</details>");
    const std::size_t zero = page.find("<span class=\"name\">zero</span>");
    const std::size_t beyond = page.find("<h4>beyond the exercise (not counted)</h4>");
    const std::size_t open = page.find("<span class=\"name\">not a number</span>");
    // A text that is not found gives npos, the largest std::size_t, so each comparison fails if
    // its left side is missing. The last position has nothing after it to be compared with, hence
    // the separate check against npos.
    EXPECT_LT(same, zero);
    EXPECT_LT(zero, beyond);
    EXPECT_LT(beyond, open);
    EXPECT_NE(open, std::string::npos);
}

TEST(Page, EachProgramsLineSaysWhatTheTextReportSays)
{
    CheckResult result = a_class();
    result.folder = "class";
    const std::string report = text_report(result);
    const std::vector<std::string> lines = between(html_page(result, "class"), "<h3>", "</h3>");
    // Three programs each for the first two submissions. The third handed in nothing and has no
    // program blocks, so it adds no heading.
    ASSERT_EQ(lines.size(), 6u);
    // The newlines on both sides make the heading match a whole line of the report, not a part of
    // a longer one.
    for (const std::string& line : lines)
        EXPECT_NE(report.find("\n" + text_of(line) + "\n"), std::string::npos)
            << "not a line of the text report:\n"
            << text_of(line);
}

TEST(Page, AClassIsSummedUpInAGridWhoseCellsLeadToThePrograms)
{
    const std::string page = html_page(a_class(), "class");
    // The cells run row by row, submissions down and programs across. Each piece starts with the
    // rest of the class attribute and ends with the cell's text, so colour class, link, title and
    // text are checked together.
    const std::vector<std::string> cells = {
        " match\"><a href=\"#s0-gcd-lcm\" title=\"Ana Ruiz, gcd-lcm: match\">ok",
        " differs partial\"><a href=\"#s0-square-cube\" title=\"Ana Ruiz, square-cube: "
        "differs\">1/2",
        " compile-error\"><a href=\"#s0-sum-two\" title=\"Ana Ruiz, sum-two: compile-error\">build",
        " differs\"><a href=\"#s1-gcd-lcm\" title=\"Ben Okafor, gcd-lcm: differs\">0/1",
        " missing\"><a href=\"#s1-square-cube\" title=\"Ben Okafor, square-cube: missing\">-",
        " not-executable\"><a href=\"#s1-sum-two\" title=\"Ben Okafor, sum-two: "
        "not-executable\">no-x",
        // A submission that handed in nothing has no program blocks to lead to, and its cells
        // say so apart from a program missing.
        " missing\"><a href=\"#s2\" title=\"Cy Tan, gcd-lcm: nothing handed in\">none",
        " missing\"><a href=\"#s2\" title=\"Cy Tan, square-cube: nothing handed in\">none",
        " missing\"><a href=\"#s2\" title=\"Cy Tan, sum-two: nothing handed in\">none"};
    EXPECT_EQ(between(page, "<td class=\"cell", "</a></td>"), cells);
    // One total for each submission, then one for the class: a single match among 3 x 3 = 9
    // programs. The 1/2 of a partly right program adds nothing to it.
    EXPECT_EQ(between(page, "<td class=\"total\">", "</td>"),
              (std::vector<std::string>{"1/3", "0/3", "0/3", "1/9"}));
    // The matches under each program, in the grid's column order: gcd-lcm was solved by one
    // submission, the other two by none.
    EXPECT_EQ(between(page, "<td class=\"count\">", "</td>"),
              (std::vector<std::string>{"1", "0", "0"}));
    EXPECT_TRUE(links_resolve(page));
    for (const char* fragment :
         {"<h4>identical sources</h4>\n<h5 class=\"alike\">byte for byte</h5><ul "
          "class=\"identical\"><li>gcd-lcm: "
          "<a href=\"#s0-gcd-lcm\">Ana Ruiz</a>, <a href=\"#s1-gcd-lcm\">Ben Okafor</a></li></ul>",
          "<li>warning: the cache folder lies within the class</li>",
          "<li>skipped: <code>readme.txt</code> (a file at the class&#39;s top, not a "
          "submission&#39;s folder)</li>",
          "<h2>Cy Tan</h2>\n<p>nothing handed in</p>",
          "<li><code>notes.txt</code>: named like no program</li>"})
        EXPECT_NE(page.find(fragment), std::string::npos) << "not in the page:\n" << fragment;
}

TEST(Page, OneSubmissionsPageHoldsNothingOfTheOthers)
{
    // The third argument is the index of the submission to show. Its id stays s1 on a page of its
    // own and is not counted anew from 0.
    const std::string page = html_page(a_class(), "class", 1);
    EXPECT_NE(page.find("<section class=\"submission\" id=\"s1\"><h2>Ben Okafor</h2>"),
              std::string::npos);
    // Ben Okafor shares a source with Ana Ruiz in this class, so a link left over from that group
    // would point at #s0-gcd-lcm, which this page does not have.
    EXPECT_TRUE(links_resolve(page));
    // Each text comes from another part of the class page: the grid, the two other submissions,
    // the skipped files and the warnings.
    for (const char* other : {"class=\"grid\"", "Ana Ruiz", "Cy Tan", "readme.txt", "cache"})
        EXPECT_EQ(page.find(other), std::string::npos) << other;
}

// The lines on weaker bounds stand first on the page of the class, for they are about the
// machine, not about the cases; the page handed back to a student has none of them.
TEST(Page, TheLinesOnWeakerBoundsComeFirstOnTheTeachersPageAlone)
{
    CheckResult result = a_class();
    // Markup in one line and an escape character in the other show that these lines are escaped
    // like the names are.
    result.weaker = {"No box (--no-box): <b>seen</b>", "Weaker bounds: \x1b[2J"};
    const std::string shown = "<div class=\"weaker\"><p>No box (--no-box): &lt;b&gt;seen&lt;/b&gt;"
                              "</p><p>Weaker bounds: \\x1b[2J</p></div>\n<h1>";
    const std::string page = html_page(result, "class");
    // 9 is the length of "<header>\n", so `at` is the first byte after it. Comparing from there,
    // up to and including <h1>, proves that nothing stands before the lines or between them and
    // the title.
    const std::size_t at = page.find("<header>\n") + 9;
    EXPECT_TRUE(same_bytes(shown, page.substr(at, shown.size())));
    const std::string handed_back = html_page(result, "class", 1);
    for (const char* teachers : {"class=\"weaker\"", "No box", "Weaker bounds"})
        EXPECT_EQ(handed_back.find(teachers), std::string::npos) << teachers;
}

// One hostile name with the two forms it must take. They differ in quotes: the page writes them as
// entities, while a browser writing out text escapes &, < and > but leaves quotes plain.
struct Hostile
{
    std::string what;
    std::string name;
    std::string shown;   // in the page's markup
    std::string in_text; // in the browser's elements, written out again
};

// Two names are split into adjacent literals because a hex escape takes in every hex digit after
// it: "\x01b" would be one character, and the f of "fdp" would join \xae.
const Hostile kHostile[] = {
    {"a script", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
     "&lt;script&gt;alert(1)&lt;/script&gt;"},
    {"an attribute", "\" onmouseover=\"alert(1)", "&quot; onmouseover=&quot;alert(1)",
     "\" onmouseover=\"alert(1)"},
    {"quotes, markup and a reference", "it's <i>&amp;</i>", "it&#39;s &lt;i&gt;&amp;amp;&lt;/i&gt;",
     "it's &lt;i&gt;&amp;amp;&lt;/i&gt;"},
    {"controls",
     "a\x01"
     "b\x1b[31m\n",
     "a\\x01b\\x1b[31m\\x0a", "a\\x01b\\x1b[31m\\x0a"},
    {"a bidi override",
     "cod\xe2\x80\xae"
     "fdp.exe",
     "cod\\xe2\\x80\\xaefdp.exe", "cod\\xe2\\x80\\xaefdp.exe"},
};

TEST(Page, NamesFromOutsideStayText)
{
    CheckResult result;
    result.is_class = true;
    result.programs = {"gcd-lcm", "sum-two"};
    // The same name goes into every place that can hold outside text: submission, file, case,
    // input, output, reason, compiler message, unmatched file, skipped entry and warning.
    for (const Hostile& h : kHostile)
    {
        ProgramResult differs =
            ran("gcd-lcm", h.name, {judged(h.name, h.name, "6 36\n", h.name + "\n")});
        ProgramResult broken = not_run("sum-two", Verdict::compile_error, h.name);
        broken.compiler = {h.name};
        result.submissions.push_back({h.name, {differs, broken}, {{h.name, h.name}}, false});
        result.skipped.push_back({h.name, h.name});
        result.warnings.push_back(h.name);
    }
    // The page's title is the script name too, so the search below covers the title as well.
    const std::string page = html_page(result, kHostile[0].name);
    // The search is over the whole page, so it also requires that the page has no script or <i> of
    // its own.
    for (const char* raw : {"<script", "<i>", "\" onmouseover", "\x01", "\x1b", "\xe2\x80\xae"})
        EXPECT_EQ(page.find(raw), std::string::npos) << "in the page: " << escaped(raw);
    // These four cover text in a heading, in a span, inside an attribute and in a list. The
    // attribute matters most for the name with quotes, which would otherwise end the title early.
    for (const Hostile& h : kHostile)
        for (const std::string& fragment :
             {"<h2>" + h.shown + "</h2>", "<span class=\"name\">" + h.shown + "</span>",
              " title=\"" + h.shown + ", gcd-lcm: differs\">", "<li>warning: " + h.shown + "</li>"})
            EXPECT_NE(page.find(fragment), std::string::npos) << h.what << ": not in the page:\n"
                                                              << fragment;

    const Scratch scratch;
    const std::string path = scratch.path() + "/page.html";
    // The stream is a temporary, destroyed at the end of this statement; that flushes and closes
    // the file before the browser opens it.
    std::ofstream(path, std::ios::binary) << page;
    const std::string elements = rendered(path);
    // Looks at the elements the browser built, so markup that the text search missed but a parser
    // would accept still shows here.
    EXPECT_EQ(elements.find("<script"), std::string::npos);
    EXPECT_EQ(elements.find("<i>"), std::string::npos);
    for (const Hostile& h : kHostile)
        EXPECT_NE(elements.find("<h2>" + h.in_text + "</h2>"), std::string::npos) << h.what;
}

TEST(Page, TheCheckersPageOfTheClassRendersWithItsGridAndItsDifferences)
{
    const Scratch scratch;
    const std::string path = scratch.path() + "/page.html";
    const RunResult run = checker({kClass, "--html", path});
    // The fixture class has programs that fail, such as the square-cube with 0/5, so the status to
    // expect is 1 and not 0. Without this the test stops, as there may be no page to render.
    ASSERT_EQ(run.status.code, 1) << escaped(run.err, 2000);

    const std::string elements = rendered(path);
    // These are the browser's elements written out again, which is why the apostrophe in moka'ab
    // is plain here and not &#39; as in the page's source.
    for (const std::string& fragment :
         {std::string("<td class=\"cell differs\"><a href=\"#s0-square-cube\" title=\"faults, "
                      "square-cube: differs\">0/5</a></td>"),
          std::string("<td class=\"cell match\"><a href=\"#s1-square-cube\" title=\"layouts, "
                      "square-cube: match\">ok</a></td>"),
          std::string("<section class=\"program differs\" id=\"s0-square-cube\">"),
          std::string("<pre class=\"bytes out\">moraba <mark> </mark>9\\n\nmoka'ab  27</pre>"),
          std::string("<pre class=\"bytes out\">moraba <mark></mark>9\\n\nmoka'ab  27</pre>")})
        EXPECT_NE(elements.find(fragment), std::string::npos) << "not in the page:\n" << fragment;

    const std::string picture = scratch.path() + "/page.png";
    const RunResult shot = chromium({"--screenshot=" + picture, "--window-size=1280,1600"}, path);
    EXPECT_TRUE(shot.status.success()) << shot.failure << escaped(shot.err, 2000);
    const std::string png = file_bytes(picture);
    // More than 8 bytes means there is something beyond the signature that the next line checks;
    // those eight bytes open every PNG file.
    EXPECT_GT(png.size(), 8u);
    EXPECT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
}

// What a merged part may hold in numbers: 100000 submissions, each sharing its source with the
// next, and one program with 100000 cases that fail each in a way of its own. The groups and
// the page take time that grows with them, not with their square.
TEST(Page, AClassOfManySubmissionsAndCasesIsPutOnThePageInSeconds)
{
    constexpr std::size_t kMany = 100000;
    CheckResult result;
    result.is_class = true;
    result.programs = {"sum-two"};
    for (std::size_t i = 0; i < kMany; i++)
    {
        ProgramResult p = not_run("sum-two", Verdict::compile_error, "no");
        // Dividing by 2 gives neighbours the same digest: 0 and 1 share one, 99998 and 99999 share
        // that of 49999. The result is 50000 groups of two.
        p.source_digest = sha256(std::to_string(i / 2));
        p.shape_digest = p.source_digest;
        p.names_digest = p.source_digest;
        result.submissions.push_back({"s" + std::to_string(i), {p}, {}, false});
    }
    // The reference is taken after the last push_back into submissions, since a vector that grows
    // moves its elements and would leave it dangling.
    ProgramResult& differs = result.submissions[0].programs[0];
    differs.verdict = Verdict::differs;
    for (std::size_t i = 0; i < kMany; i++)
    {
        CaseResult c;
        c.name = "c" + std::to_string(i);
        c.reason = Reason::exit_status;
        c.summary = "exit status 1";
        // A digest of the case's own name makes every difference distinct, so no two cases fold
        // into one block and the page has to hold all 100000.
        c.difference = sha256(c.name);
        differs.cases.push_back(c);
    }
    // The clock starts after the class is built, so the bound covers the grouping and the page
    // alone. Comparing all pairs would take some 10^10 steps.
    const auto start = std::chrono::steady_clock::now();
    result.identical = identical_sources(result.submissions, result.programs);
    const std::string page = html_page(result, "class");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.identical.size(), kMany / 2);
    // The last pair, with the list's closing tag right after it, shows that the groups were
    // written to the end and in the order of the submissions.
    EXPECT_NE(page.find("<li>sum-two: <a href=\"#s99998-sum-two\">s99998</a>, <a "
                        "href=\"#s99999-sum-two\">s99999</a></li></ul>"),
              std::string::npos);
    EXPECT_LT(took.count(), 20) << "seconds";
}

} // namespace
