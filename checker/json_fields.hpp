// The fields of a JSON that may come from where students reach, each read as the type that a
// check writes it; where one is not, the refusal says where it lies and what is wrong with it.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

// What a JSON holds that no check writes: where in it, and what is wrong there.
struct Refused : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A value of the JSON as a refusal shows it: quoted, escaped, and cut after its first bytes,
// so that the line stays one short line whatever the JSON holds.
std::string in_quotes(const std::string& value);

// Where a value lies in the JSON, as keys and indices from its top:
// "submissions[0].programs[3].verdict".
class At
{
  public:
    At() = default;

    At operator/(const std::string& key) const;
    At operator[](std::size_t index) const;

    [[noreturn]] void refuse(const std::string& what) const;

  private:
    explicit At(std::string path) : path_(std::move(path))
    {
    }

    std::string path_;
};

// An object of the JSON, its fields read one by one, each of the type a check writes.
class Object
{
  public:
    Object(const nlohmann::json& value, const At& at);

    At at(const std::string& key) const
    {
        return at_ / key;
    }

    [[noreturn]] void refuse(const std::string& what) const
    {
        at_.refuse(what);
    }

    bool has(const std::string& key) const
    {
        return value_.contains(key);
    }

    const nlohmann::json& field(const std::string& key) const;
    std::string text(const std::string& key) const;
    // A string that the check leaves out where it is empty.
    std::string text_or_none(const std::string& key) const;
    bool flag(const std::string& key) const;
    std::size_t count(const std::string& key) const;
    // A number from `least` to `most`.
    double number(const std::string& key, double least, double most) const;
    const nlohmann::json& list(const std::string& key) const;
    std::vector<std::string> lines(const std::string& key) const;
    // A SHA-256 digest in hexadecimal, as sha256() writes it.
    std::string digest(const std::string& key) const;

  private:
    const nlohmann::json& value_;
    At at_;
};

// The code of a name at `key`, one of the table's but `none`; otherwise the JSON is refused as
// holding no code of `what`.
template <typename Code>
Code code_of(const Object& o, const std::string& key, Code (*named)(const std::string&), Code none,
             const std::string& what)
{
    const std::string name = o.text(key);
    Code code = none;
    try
    {
        code = named(name);
    }
    catch (const std::invalid_argument&)
    {
    }
    if (code == none)
        o.at(key).refuse(in_quotes(name) + " is no code of " + what);
    return code;
}
