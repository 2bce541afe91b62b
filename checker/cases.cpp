#include "cases.hpp"

#include "files.hpp"

#include <algorithm>
#include <cctype>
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

// A string as JSON, with every byte that is not printable ASCII escaped.
std::string quoted(const std::string& text)
{
    return json(text).dump(-1, ' ', true);
}

// The file's one object; what it is not is said with the file's name.
json read_object(const std::string& path)
{
    const std::optional<std::string> bytes = read_file(path);
    if (!bytes)
        throw std::runtime_error(path + ": cannot be read");
    json root;
    try
    {
        root = json::parse(*bytes);
    }
    catch (const json::parse_error& e)
    {
        throw std::runtime_error(path + ": not valid JSON: " + e.what());
    }
    if (!root.is_object())
        throw std::runtime_error(path + ": must hold one object, with \"program\" and \"cases\"");
    return root;
}

// The list under `key`, which may be left out.
json list_field(const json& root, const char* key, const std::string& path)
{
    if (root.contains(key) && !root[key].is_array())
        throw std::runtime_error(path + ": \"" + key + "\" must be a list");
    return root.value(key, json::array());
}

std::chrono::milliseconds read_timeout(const json& c, const std::string& named)
{
    if (!c["timeout"].is_number() || c["timeout"].get<double>() <= 0 ||
        c["timeout"].get<double>() > 3600)
        throw std::runtime_error(named + ": \"timeout\" must be a number of seconds, "
                                         "above 0 and at most 3600");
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
    one.note = optional_text(c, "note", named);
    if (c.contains("open"))
    {
        if (!c["open"].is_boolean())
            throw std::runtime_error(named + ": \"open\" must be true or false");
        one.open = c["open"].get<bool>();
    }
    one.input = text_field(c, "input", named);
    if (c.contains("output"))
        one.output = text_field(c, "output", named);
    if (c.contains("timeout"))
        one.timeout = read_timeout(c, named);
    if (c.contains("labels"))
        one.labels = read_labels(c, named);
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
    dialogue.screen = text_field(t, "screen", named);
    if (!t.contains("lines") || !t["lines"].is_array())
        throw std::runtime_error(named + ": \"lines\" must be a list");
    if (t["lines"].empty())
        throw std::runtime_error(named + ": \"lines\" must hold at least one line");
    for (const json& l : t["lines"])
    {
        if (!l.is_object())
            throw std::runtime_error(named + ": a line must be an object");
        dialogue.lines.push_back({text_field(l, "type", named), text_field(l, "screen", named)});
    }
    return dialogue;
}

} // namespace

CaseFile read_case_file(const std::string& path)
{
    const json root = read_object(path);
    CaseFile file;
    file.path = path;
    file.program = text_field(root, "program", path);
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

std::vector<CaseFile> read_case_folder(const std::string& folder)
{
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".json")
            paths.push_back(entry.path().string());
    if (error)
        throw std::runtime_error(folder + ": cannot be read");
    std::sort(paths.begin(), paths.end());
    std::vector<CaseFile> files;
    for (const std::string& path : paths)
        files.push_back(read_case_file(path));
    return files;
}

std::string case_file_text(const CaseFile& file)
{
    std::string text = "{\"program\": " + quoted(file.program) + ",\n \"cases\": [";
    for (std::size_t i = 0; i < file.cases.size(); i++)
    {
        const Case& c = file.cases[i];
        text += std::string(i == 0 ? "\n" : ",\n") + "  {\"name\": " + quoted(c.name);
        if (!c.note.empty())
            text += ", \"note\": " + quoted(c.note);
        if (c.open)
            text += ", \"open\": true";
        text += ", \"input\": " + quoted(c.input);
        if (c.output)
            text += ", \"output\": " + quoted(*c.output);
        const long long ms = c.timeout.count();
        if (ms > 0)
            text +=
                ", \"timeout\": " + (ms % 1000 == 0 ? std::to_string(ms / 1000)
                                                    : json(static_cast<double>(ms) / 1000).dump());
        for (std::size_t j = 0; j < c.labels.size(); j++)
            text += (j == 0 ? ", \"labels\": [" : ", ") + quoted(c.labels[j]) +
                    (j + 1 == c.labels.size() ? "]" : "");
        text += "}";
    }
    text += "\n ]";
    if (!file.terminal.empty())
    {
        text += ",\n \"terminal\": [";
        for (std::size_t i = 0; i < file.terminal.size(); i++)
        {
            const TerminalDialogue& t = file.terminal[i];
            text += std::string(i == 0 ? "\n" : ",\n") + "  {\"name\": " + quoted(t.name) +
                    ", \"screen\": " + quoted(t.screen) + ",\n   \"lines\": [";
            for (std::size_t j = 0; j < t.lines.size(); j++)
                text += std::string(j == 0 ? "\n" : ",\n") +
                        "    {\"type\": " + quoted(t.lines[j].type) +
                        ", \"screen\": " + quoted(t.lines[j].screen) + "}";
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
