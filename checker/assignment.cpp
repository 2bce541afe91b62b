#include "assignment.hpp"

#include "case_json.hpp"
#include "cases.hpp"
#include "files.hpp"
#include "ignore.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace
{

using nlohmann::json;

// A key as the errors name it: plain where it is a word, else quoted as JSON quotes it.
std::string key_name(const std::string& key)
{
    const bool word = !key.empty() && key.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                            "0123456789-_") == std::string::npos;
    return word ? key : json(key).dump(-1, ' ', true);
}

// Reads the file's values, one at a time, where each error names the file and the key.
class Reader
{
  public:
    explicit Reader(std::string path) : path_(std::move(path))
    {
    }

    [[noreturn]] void fail(const std::string& key, const std::string& expected) const
    {
        throw std::runtime_error(path_ + ": " + key + ": " + expected);
    }

    // Every key of the object is one of `known`; it is an object to begin with.
    void only(const json& object, const std::string& key,
              const std::vector<std::string>& known) const
    {
        if (!object.is_object())
            fail(key, "must be an object");
        std::string names;
        for (std::size_t i = 0; i < known.size(); i++)
            names += (i == 0 ? "" : i + 1 == known.size() ? " and " : ", ") + known[i];
        for (const auto& [name, value] : object.items())
            if (std::find(known.begin(), known.end(), name) == known.end())
                fail(key.empty() ? key_name(name) : key + "." + key_name(name),
                     "unknown key; " + (key.empty() ? "an assignment file" : key) + " has " +
                         names);
    }

    double number(const json& value, const std::string& key, double least, double most,
                  bool least_too = true) const
    {
        const std::string bounds =
            (least_too ? "at least " : "above ") + shown(least) + " and at most " + shown(most);
        if (!value.is_number() || !std::isfinite(value.get<double>()) ||
            value.get<double>() < least || (!least_too && value.get<double>() == least) ||
            value.get<double>() > most)
            fail(key, "must be a number " + bounds);
        return value.get<double>();
    }

    std::string text(const json& value, const std::string& key) const
    {
        if (!value.is_string() || value.get<std::string>().empty())
            fail(key, "must be a string, not empty");
        return value.get<std::string>();
    }

    std::string choice(const json& value, const std::string& key, const std::string& one,
                       const std::string& other) const
    {
        if (!value.is_string() || (value != one && value != other))
            fail(key, "must be \"" + one + "\" or \"" + other + "\"");
        return value.get<std::string>();
    }

    std::vector<std::string> texts(const json& value, const std::string& key) const
    {
        if (!value.is_array())
            fail(key, "must be a list of strings");
        std::vector<std::string> list;
        for (std::size_t i = 0; i < value.size(); i++)
            list.push_back(text(value[i], key + "[" + std::to_string(i) + "]"));
        return list;
    }

    static std::string shown(double n)
    {
        return n == std::floor(n) ? std::to_string(static_cast<long long>(n)) : json(n).dump();
    }

  private:
    std::string path_;
};

// The text as one JSON object, no key written twice in an object.
json parse(const std::string& path, const std::string& text)
{
    const CaseJson parsed = parse_json_file(path, text);
    if (parsed.twice)
    {
        std::string key;
        for (const std::string& within : parsed.twice->within)
            key += key_name(within) + ".";
        throw std::runtime_error(path + ": " + key + key_name(parsed.twice->key) +
                                 ": written twice in one object");
    }
    if (!parsed.value.is_object())
        throw std::runtime_error(path + ": must hold one object, with \"version\" and "
                                        "\"programs\"");
    return parsed.value;
}

AssignedProgram read_program(const Reader& read, const std::string& name, const json& value,
                             bool all_or_nothing)
{
    const std::string key = "programs." + key_name(name);
    AssignedProgram program;
    program.name = name;
    program.all_or_nothing = all_or_nothing;
    if (value.is_number())
    {
        program.points = read.number(value, key, 0, static_cast<double>(kMostPoints), false);
        return program;
    }
    if (!value.is_object())
        read.fail(key, "must be the program's points, or an object with points, earn, "
                       "case_points and hidden");
    read.only(value, key, {"points", "earn", "case_points", "hidden"});
    if (value.contains("points"))
        program.points = read.number(value["points"], key + ".points", 0,
                                     static_cast<double>(kMostPoints), false);
    if (value.contains("earn"))
        program.all_or_nothing = read.choice(value["earn"], key + ".earn", "proportional",
                                             "all-or-nothing") == "all-or-nothing";
    if (value.contains("case_points"))
    {
        if (!value["case_points"].is_object())
            read.fail(key + ".case_points", "must be an object of case names and points");
        for (const auto& [c, points] : value["case_points"].items())
            program.case_points[c] = read.number(points, key + ".case_points." + key_name(c), 0,
                                                 static_cast<double>(kMostPoints));
    }
    if (value.contains("hidden"))
        program.hidden = read.texts(value["hidden"], key + ".hidden");
    return program;
}

void read_pass(const Reader& read, const json& pass, Assignment& assignment)
{
    read.only(pass, "pass", {"points", "share"});
    if (pass.size() != 1)
        read.fail("pass", "must hold one of points and share");
    if (pass.contains("points"))
        assignment.pass_points =
            read.number(pass["points"], "pass.points", 0, static_cast<double>(kMostPoints));
    else
        assignment.pass_share = read.number(pass["share"], "pass.share", 0, 1);
}

void read_late(const Reader& read, const json& late, Assignment& assignment)
{
    read.only(late, "late", {"deadline", "per_day", "cap", "dates"});
    assignment.late = true;
    if (!late.contains("deadline"))
        read.fail("late.deadline", "missing; a late rule needs its deadline");
    assignment.deadline = read.text(late["deadline"], "late.deadline");
    const std::optional<std::int64_t> at = time_of(assignment.deadline);
    if (!at)
        read.fail("late.deadline", "must be a date and time that exist, with their offset from "
                                   "UTC, as 2027-01-15T23:59:00+01:00 or 2027-01-15T22:59Z");
    assignment.deadline_at = *at;
    if (late.contains("per_day"))
        assignment.per_day = read.number(late["per_day"], "late.per_day", 0, 1);
    if (late.contains("cap"))
        assignment.cap = read.number(late["cap"], "late.cap", 0, 1);
    if (!late.contains("dates"))
        read.fail("late.dates", "missing; a late rule needs the file that says when each "
                                "submission was handed in");
    assignment.dates = read.text(late["dates"], "late.dates");
}

// The keys that say how the cases are taken.
void read_cases(const Reader& read, const json& root, Assignment& assignment)
{
    if (root.contains("cases"))
        assignment.cases = read.texts(root["cases"], "cases");
    if (root.contains("hidden_cases"))
        assignment.hidden_cases = read.texts(root["hidden_cases"], "hidden_cases");
    if (root.contains("standard_error"))
        assignment.error_output_fails =
            read.choice(root["standard_error"], "standard_error", "fails", "shown") == "fails";
    if (root.contains("open"))
        assignment.open_run = read.choice(root["open"], "open", "run", "skip") == "run";
}

int two_digits(const std::string& s, std::size_t at)
{
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

} // namespace

Assignment read_assignment(const std::string& path)
{
    const std::optional<std::string> text = read_file(path);
    if (!text)
        throw std::runtime_error(path + ": cannot be read");
    const json root = parse(path, *text);
    const Reader read(path);
    read.only(root, "",
              {"$schema", "version", "title", "programs", "earn", "cases", "hidden_cases",
               "standard_error", "open", "pass", "late", "ignore"});
    if (!root.contains("version") || root["version"] != kAssignmentVersion)
        read.fail("version", "must be " + std::to_string(kAssignmentVersion) +
                                 ", the version of assignment files this checker reads");
    Assignment assignment;
    assignment.path = path;
    if (root.contains("title"))
        assignment.title = read.text(root["title"], "title");
    const bool all_or_nothing =
        root.contains("earn") &&
        read.choice(root["earn"], "earn", "proportional", "all-or-nothing") == "all-or-nothing";
    if (!root.contains("programs") || !root["programs"].is_object() || root["programs"].empty())
        read.fail("programs", "must be an object that names at least one program");
    for (const auto& [name, value] : root["programs"].items())
        assignment.programs.push_back(read_program(read, name, value, all_or_nothing));
    read_cases(read, root, assignment);
    if (root.contains("ignore"))
        assignment.ignore = read.texts(root["ignore"], "ignore");
    for (std::size_t i = 0; i < assignment.ignore.size(); i++)
        if (const std::string why = unfit_pattern(assignment.ignore[i]); !why.empty())
            read.fail("ignore[" + std::to_string(i) + "]", why);
    if (root.contains("pass"))
        read_pass(read, root["pass"], assignment);
    if (root.contains("late"))
        read_late(read, root["late"], assignment);
    return assignment;
}

std::optional<std::int64_t> time_of(const std::string& written)
{
    // 2027-01-15T23:59 and then :00 where seconds are written, then Z or +01:00.
    const std::string& s = written;
    const auto digits = [&](std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to; i++)
            if (i >= s.size() || s[i] < '0' || s[i] > '9')
                return false;
        return true;
    };
    if (s.size() < 17 || !digits(0, 4) || s[4] != '-' || !digits(5, 7) || s[7] != '-' ||
        !digits(8, 10) || (s[10] != 'T' && s[10] != ' ') || !digits(11, 13) || s[13] != ':' ||
        !digits(14, 16))
        return std::nullopt;
    std::size_t at = 16;
    int second = 0;
    if (s[at] == ':' && digits(17, 19))
    {
        second = two_digits(s, 17);
        at = 19;
    }
    int offset = 0;
    if (s.substr(at) != "Z")
    {
        if (s.size() != at + 6 || (s[at] != '+' && s[at] != '-') || !digits(at + 1, at + 3) ||
            s[at + 3] != ':' || !digits(at + 4, at + 6))
            return std::nullopt;
        offset = (two_digits(s, at + 1) * 60 + two_digits(s, at + 4)) * (s[at] == '-' ? -1 : 1);
    }
    using namespace std::chrono;
    const year_month_day day{year(std::stoi(s.substr(0, 4))), month(two_digits(s, 5)),
                             std::chrono::day(two_digits(s, 8))};
    const int hour = two_digits(s, 11);
    const int minute = two_digits(s, 14);
    if (!day.ok() || hour > 23 || minute > 59 || second > 59 || offset > 18 * 60 ||
        offset < -18 * 60)
        return std::nullopt;
    const std::int64_t days = sys_days(day).time_since_epoch().count();
    return days * 86400 + hour * 3600 + minute * 60 + second - offset * 60;
}

std::string beside(const Assignment& assignment, const std::string& path)
{
    return (fs::path(assignment.path).parent_path() / path).string();
}
