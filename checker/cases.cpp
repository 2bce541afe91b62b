#include "cases.hpp"

#include "case_json.hpp"
#include "files.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

namespace
{

using nlohmann::json;

std::string text_field(const json& object, const char* key, const std::string& where)
{
    if (!object.contains(key))
        throw std::runtime_error(where + ": no \"" + key + "\"");
    if (!object[key].is_string())
        throw std::runtime_error(where + ": \"" + key + "\" must be a string");
    return object[key].get<std::string>();
}

std::string optional_text(const json& object, const char* key, const std::string& where)
{
    return object.contains(key) ? text_field(object, key, where) : "";
}

// The place an object of the file is named by in an error: the file, or the case or dialogue
// it lies in.
std::string place(const json& root, const std::vector<std::string>& within, const std::string& path)
{
    if (within.empty())
        return path;
    // The value ends where the key came, so the list and the element that `within` names are
    // there, the element the list's last.
    if (within.size() >= 2 && (within[0] == "cases" || within[0] == "terminal") &&
        root[within[0]].is_array())
    {
        const json& one = root[within[0]].back();
        const bool named = one.is_object() && one.contains("name") && one["name"].is_string();
        const std::string kind = within[0] == "cases" ? "case" : "terminal dialogue";
        return path + ": " +
               (named ? kind + " \"" + one["name"].get<std::string>() + "\"" : "a " + kind);
    }
    return path + ": within " + as_json_string(within[0]);
}

// The file's one object; what it is not is said with the file's name.
json parse_object(const std::string& path, const std::string& text)
{
    CaseJson parsed = parse_json_file(path, text);
    if (parsed.twice)
        throw std::runtime_error(place(parsed.value, parsed.twice->within, path) + ": the key " +
                                 as_json_string(parsed.twice->key) + " is written twice");
    if (!parsed.value.is_object())
        throw std::runtime_error(path + ": must hold one object, with \"program\" and \"cases\"");
    return std::move(parsed.value);
}

// The keys of each kind of object, in the order a file is written in.
const std::vector<std::string> kFileKeys = {"program", "cases", "terminal"};
const std::vector<std::string> kCaseKeys = {"name",    "note",   "open",   "input", "output",
                                            "timeout", "labels", "hidden", "points"};
const std::vector<std::string> kDialogueKeys = {"name", "screen", "lines", "hidden", "points"};
const std::vector<std::string> kLineKeys = {"type", "screen"};

// Refuses a key that `known` does not hold; `kind` is what has the keys, as "a case".
void only_known_keys(const json& object, const std::vector<std::string>& known,
                     const std::string& named, const std::string& kind)
{
    for (const auto& item : object.items())
    {
        if (std::find(known.begin(), known.end(), item.key()) != known.end())
            continue;
        std::string keys;
        for (std::size_t i = 0; i < known.size(); i++)
            keys += (i == 0 ? "" : i + 1 == known.size() ? " and " : ", ") + known[i];
        throw std::runtime_error(named + ": unknown key " + as_json_string(item.key()) + "; " +
                                 kind + " has " + keys);
    }
}

bool truth_field(const json& object, const char* key, const std::string& named)
{
    if (!object.contains(key))
        return false;
    if (!object[key].is_boolean())
        throw std::runtime_error(named + ": \"" + key + "\" must be true or false");
    return object[key].get<bool>();
}

// What a case or a dialogue is worth.
std::optional<double> read_points(const json& object, const std::string& named)
{
    if (!object.contains("points"))
        return std::nullopt;
    const json& points = object["points"];
    if (!points.is_number() || !std::isfinite(points.get<double>()) || points.get<double>() < 0 ||
        points.get<double>() > static_cast<double>(kMostPoints))
        throw std::runtime_error(named + ": \"points\" must be a number, at least 0 and at most " +
                                 std::to_string(kMostPoints));
    return points.get<double>();
}

// The list under `key`, which may be left out.
json list_field(const json& root, const char* key, const std::string& path)
{
    if (root.contains(key) && !root[key].is_array())
        throw std::runtime_error(path + ": \"" + key + "\" must be a list");
    return root.value(key, json::array());
}

// A case's own bound, in the milliseconds the clock counts: one under a millisecond would be
// none at all (no bound), so it is refused rather than taken so, or rounded to what the teacher
// did not write.
std::chrono::milliseconds read_timeout(const json& c, const std::string& named)
{
    if (!c["timeout"].is_number() || !(c["timeout"].get<double>() >= 0.001) ||
        c["timeout"].get<double>() > 3600)
        throw std::runtime_error(named + ": \"timeout\" must be a number of seconds, "
                                         "at least 0.001 (a millisecond) and at most 3600");
    return std::chrono::milliseconds(static_cast<long long>(c["timeout"].get<double>() * 1000));
}

// A case's labels: each a word, as a ctest label must be.
std::vector<std::string> read_labels(const json& c, const std::string& named)
{
    if (!c["labels"].is_array())
        throw std::runtime_error(named + ": \"labels\" must be a list of words");
    std::vector<std::string> labels;
    for (const json& label : c["labels"])
    {
        if (!label.is_string() || label.get<std::string>().empty() ||
            label.get<std::string>().find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") !=
                std::string::npos)
            throw std::runtime_error(named + ": a label must be a word of letters, "
                                             "digits, - and _");
        labels.push_back(label.get<std::string>());
    }
    return labels;
}

Case read_case(const json& c, const std::string& path)
{
    const std::string where = path + ": a case";
    if (!c.is_object())
        throw std::runtime_error(where + " must be an object");
    Case one;
    one.name = text_field(c, "name", where);
    const std::string named = path + ": case \"" + one.name + "\"";
    only_known_keys(c, kCaseKeys, named, "a case");
    one.note = optional_text(c, "note", named);
    one.open = truth_field(c, "open", named);
    one.input = text_field(c, "input", named);
    if (c.contains("output"))
        one.output = text_field(c, "output", named);
    if (c.contains("timeout"))
        one.timeout = read_timeout(c, named);
    if (c.contains("labels"))
        one.labels = read_labels(c, named);
    one.hidden = truth_field(c, "hidden", named);
    one.points = read_points(c, named);
    return one;
}

TerminalDialogue read_dialogue(const json& t, const std::string& path)
{
    const std::string where = path + ": a terminal dialogue";
    if (!t.is_object())
        throw std::runtime_error(where + " must be an object");
    TerminalDialogue dialogue;
    dialogue.name = text_field(t, "name", where);
    const std::string named = path + ": terminal dialogue \"" + dialogue.name + "\"";
    only_known_keys(t, kDialogueKeys, named, "a terminal dialogue");
    dialogue.screen = text_field(t, "screen", named);
    if (!t.contains("lines") || !t["lines"].is_array())
        throw std::runtime_error(named + ": \"lines\" must be a list");
    if (t["lines"].empty())
        throw std::runtime_error(named + ": \"lines\" must hold at least one line");
    for (const json& l : t["lines"])
    {
        if (!l.is_object())
            throw std::runtime_error(named + ": a line must be an object");
        only_known_keys(l, kLineKeys, named, "a line");
        dialogue.lines.push_back({text_field(l, "type", named), text_field(l, "screen", named)});
    }
    dialogue.hidden = truth_field(t, "hidden", named);
    dialogue.points = read_points(t, named);
    return dialogue;
}

// `, "hidden": true` and `, "points": N` where they are set, as a file writes them.
std::string worth_text(bool hidden, const std::optional<double>& points)
{
    std::string text = hidden ? ", \"hidden\": true" : "";
    if (points)
        text += ", \"points\": " + (*points == std::floor(*points)
                                        ? std::to_string(static_cast<long long>(*points))
                                        : json(*points).dump());
    return text;
}

} // namespace

std::string case_file_bytes(const std::string& path)
{
    std::optional<std::string> bytes = read_file(path);
    if (!bytes)
        throw std::runtime_error(path + ": cannot be read");
    return std::move(*bytes);
}

CaseFile case_file_from_text(const std::string& path, const std::string& text)
{
    const json root = parse_object(path, text);
    CaseFile file;
    file.path = path;
    file.program = text_field(root, "program", path);
    only_known_keys(root, kFileKeys, path, "a case file");
    std::set<std::string> names;
    for (const json& c : list_field(root, "cases", path))
    {
        Case one = read_case(c, path);
        if (!names.insert(as_test_name(one.name)).second)
            throw std::runtime_error(path + ": case \"" + one.name +
                                     "\": another case has the same name");
        file.cases.push_back(std::move(one));
    }
    for (const json& t : list_field(root, "terminal", path))
        file.terminal.push_back(read_dialogue(t, path));
    return file;
}

CaseFile read_case_file(const std::string& path)
{
    return case_file_from_text(path, case_file_bytes(path));
}

std::vector<std::string> case_file_paths(const std::string& folder)
{
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".json")
            paths.push_back(entry.path().string());
    if (error)
        throw std::runtime_error(folder + ": cannot be read");
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<CaseFile> read_case_folder(const std::string& folder)
{
    std::vector<CaseFile> files;
    for (const std::string& path : case_file_paths(folder))
        files.push_back(read_case_file(path));
    return files;
}

std::string case_file_text(const CaseFile& file)
{
    std::string text = "{\"program\": " + as_json_string(file.program) + ",\n \"cases\": [";
    for (std::size_t i = 0; i < file.cases.size(); i++)
    {
        const Case& c = file.cases[i];
        text += std::string(i == 0 ? "\n" : ",\n") + "  {\"name\": " + as_json_string(c.name);
        if (!c.note.empty())
            text += ", \"note\": " + as_json_string(c.note);
        if (c.open)
            text += ", \"open\": true";
        text += ", \"input\": " + as_json_string(c.input);
        if (c.output)
            text += ", \"output\": " + as_json_string(*c.output);
        const long long ms = c.timeout.count();
        if (ms > 0)
            text +=
                ", \"timeout\": " + (ms % 1000 == 0 ? std::to_string(ms / 1000)
                                                    : json(static_cast<double>(ms) / 1000).dump());
        for (std::size_t j = 0; j < c.labels.size(); j++)
            text += (j == 0 ? ", \"labels\": [" : ", ") + as_json_string(c.labels[j]) +
                    (j + 1 == c.labels.size() ? "]" : "");
        text += worth_text(c.hidden, c.points);
        text += "}";
    }
    text += "\n ]";
    if (!file.terminal.empty())
    {
        text += ",\n \"terminal\": [";
        for (std::size_t i = 0; i < file.terminal.size(); i++)
        {
            const TerminalDialogue& t = file.terminal[i];
            text += std::string(i == 0 ? "\n" : ",\n") + "  {\"name\": " + as_json_string(t.name) +
                    ", \"screen\": " + as_json_string(t.screen) + worth_text(t.hidden, t.points) +
                    ",\n   \"lines\": [";
            for (std::size_t j = 0; j < t.lines.size(); j++)
                text += std::string(j == 0 ? "\n" : ",\n") +
                        "    {\"type\": " + as_json_string(t.lines[j].type) +
                        ", \"screen\": " + as_json_string(t.lines[j].screen) + "}";
            text += "\n   ]}";
        }
        text += "\n ]";
    }
    return text + "}\n";
}

std::string as_test_name(const std::string& text)
{
    std::string name;
    for (const char ch : text)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}
