// The JSON of a check's results read back in-process: what a check writes, with every field
// that the file carries set, reads back as the same results.
#include "programs.hpp"
#include "results_json.hpp"
#include "shards.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{

const std::string kDigestA(64, 'a');
const std::string kDigestB(64, 'b');
const std::string kDigestC(64, 'c');

// The first name from `stem` on that falls in `part` of `parts`.
std::string name_in_part(const std::string& stem, std::size_t part, std::size_t parts)
{
    for (int i = 0;; i++)
        if (const std::string name = stem + std::to_string(i); shard_of(name, parts) == part)
            return name;
}

CaseResult passed_case()
{
    CaseResult c;
    c.name = "worked\x7f example";
    c.note = "the example of the exercise";
    c.input = "12 18\n";
    c.typed = true;
    c.passed = true;
    c.seconds = 0.25;
    return c;
}

// A failure with every field: its outputs compared, kept in part and one of them no UTF-8, its
// standard error, its exit status and signal.
CaseResult failed_case()
{
    CaseResult c;
    c.name = "odd input";
    c.input = "x\n";
    c.reason = Reason::signal;
    c.summary = "ended by SIGFPE";
    c.detail = {"input: x", "expected: a", "actual: b", "first difference: line 2, column 2"};
    c.difference = kDigestC;
    c.expected = "ab\n\xff\xfe";
    c.actual = "ab\nz";
    c.expected_size = 5000;
    c.actual_size = 4;
    c.differs_at = 4;
    c.differs_line = 2;
    c.differs_column = 2;
    c.compared = true;
    c.error_output = "oops\x80";
    c.error_size = 3000;
    c.exit_code = 3;
    c.signal = SIGFPE;
    c.seconds = 1.5;
    return c;
}

ProgramResult program(const std::string& name, Verdict verdict)
{
    ProgramResult p;
    p.program = name;
    p.verdict = verdict;
    return p;
}

CheckResult every_field()
{
    const std::string first = kPrograms[0].name;
    const std::string second = kPrograms[1].name;
    CheckResult result;
    result.folder = "class\x01/2026";
    result.weaker = {"the memory bound is weaker here"};
    result.cases_identity = kDigestA;
    result.shard = 2;
    result.shards = 3;
    result.is_class = true;
    result.programs = {first, second};
    result.warnings = {"a warning of \x02 the class"};
    result.skipped = {{"notes.txt", "not a folder"}};

    SubmissionResult ana{name_in_part("ana\x03", 2, 3), {}, {}};
    ProgramResult differs = program(first, Verdict::differs);
    differs.found = first + "/main\x04.cpp";
    differs.name_differs = true;
    differs.shared = Shared::handed_in;
    differs.source_digest = kDigestA;
    differs.shape_digest = kDigestB;
    differs.names_digest = kDigestC;
    CaseResult open = failed_case();
    open.counted = false;
    differs.cases = {passed_case(), failed_case(), open};
    ProgramResult build = program(second, Verdict::compile_error);
    build.why = "it does not compile\x05";
    build.code = Unrun::compile_error;
    build.compiler = {"main.cpp:3: error: expected ';'"};
    build.source_digest = kDigestC;
    build.shape_digest = kDigestC;
    build.names_digest = kDigestA;
    ana.programs = {differs, build};
    ana.not_graded = {{"extra.cpp", "not a program of the collection", Unlisted::hidden}};
    ana.provenance = {.student = "Ana\x06 Ortiz",
                      .id = "123456",
                      .commit = "0123456789abcdef0123456789abcdef01234567",
                      .committed = "2027-01-15T23:59:00+01:00",
                      .marked_late = true,
                      .from = "ana.zip",
                      .late_of = "Ana\x06 Ortiz 123456",
                      .late_files_apart = true};
    ana.handed_in = ana.provenance.committed;
    ana.handed_in_at = 1800053940;
    ana.dated_by_commit = true;

    // The same shape as ana's first program, other bytes: a group, not byte for byte.
    SubmissionResult ben{name_in_part("ben", 2, 3), {}, {}};
    ProgramResult match = program(first, Verdict::match);
    match.source_digest = kDigestC;
    match.shape_digest = kDigestB;
    match.names_digest = kDigestC;
    match.cases = {passed_case()};
    ProgramResult none = program(second, Verdict::missing);
    none.why = "not handed in";
    none.code = Unrun::missing;
    ben.programs = {match, none};
    ben.provenance.marked_on_time = true;

    SubmissionResult cy{name_in_part("cy", 2, 3), {}, {}};
    cy.empty = true;
    cy.programs = {none, none};
    cy.programs[0].program = first;

    // The checker's own failures: a case it could not carry out, and a compile.
    SubmissionResult dee{name_in_part("dee", 2, 3), {}, {}};
    ProgramResult lost = program(first, Verdict::incomplete);
    CaseResult ours = passed_case();
    ours.passed = false;
    ours.reason = Reason::checker;
    ours.summary = "not graded: the checker failed, not the program: the box did not start";
    ours.detail = {"input: 12 18\\n"};
    ours.difference = kDigestB;
    lost.cases = {passed_case(), ours};
    ProgramResult unbuilt = program(second, Verdict::incomplete);
    unbuilt.why = "not graded: the checker failed, not the program: the compiler could not be run";
    unbuilt.code = Unrun::checker;
    dee.programs = {lost, unbuilt};

    result.submissions = {ana, ben, cy, dee};
    result.identical = identical_sources(result.submissions, result.programs);
    return result;
}

TEST(ResultsJson, WhatACheckWritesReadsBackAsTheSameResults)
{
    const CheckResult result = every_field();
    ASSERT_EQ(result.identical.size(), 1u);
    const std::string written = json_results(result);
    const CheckResult read = results_from_json(nlohmann::json::parse(written), kPrograms);
    // Written again, the results read back are the same bytes: no field is lost or changed.
    EXPECT_EQ(json_results(read), written);
    // The bytes that the JSON escapes, or holds as hexadecimal digits, come back as they were.
    const CaseResult& c = read.submissions[0].programs[0].cases[1];
    EXPECT_EQ(c.expected, "ab\n\xff\xfe");
    EXPECT_EQ(c.error_output, "oops\x80");
    EXPECT_EQ(c.signal, SIGFPE);
    EXPECT_EQ(read.folder, result.folder);
    EXPECT_EQ(read.warnings, result.warnings);
    EXPECT_EQ(read.submissions[0].name, result.submissions[0].name);
    EXPECT_EQ(read.submissions[0].programs[0].found, result.submissions[0].programs[0].found);
    EXPECT_EQ(read.submissions[0].programs[0].cases[0].name, "worked\x7f example");
    EXPECT_EQ(read.submissions[0].programs[1].why, "it does not compile\x05");
    EXPECT_EQ(read.submissions[0].not_graded[0].code, Unlisted::hidden);
    EXPECT_EQ(read.submissions[0].provenance.student, "Ana\x06 Ortiz");
    EXPECT_TRUE(read.submissions[0].dated_by_commit);
    EXPECT_EQ(read.identical[0].submissions,
              (std::vector<std::string>{result.submissions[0].name, result.submissions[1].name}));
    EXPECT_EQ(read.identical[0].alike, Alike::but_for_layout);
    EXPECT_EQ(read.submissions[0].programs[0].names_digest, kDigestC);
}

} // namespace
