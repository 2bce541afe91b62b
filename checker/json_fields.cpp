#include "json_fields.hpp"

#include "escape.hpp"

#include <cmath>

using nlohmann::json;

std::string in_quotes(const std::string& value)
{
    constexpr std::size_t kShownBytes = 60;
    if (value.size() <= kShownBytes)
        return "\"" + readable(value) + "\"";
    return "\"" + readable(value.substr(0, kShownBytes)) + "...\"";
}

At At::operator/(const std::string& key) const
{
    return At(path_.empty() ? key : path_ + "." + key);
}

At At::operator[](std::size_t index) const
{
    return At(path_ + "[" + std::to_string(index) + "]");
}

void At::refuse(const std::string& what) const
{
    throw Refused(path_ + ": " + what);
}

Object::Object(const json& value, const At& at) : value_(value), at_(at)
{
    if (!value.is_object())
        at.refuse("not an object");
}

const json& Object::field(const std::string& key) const
{
    const auto found = value_.find(key);
    if (found == value_.end())
        at(key).refuse("missing");
    return *found;
}

std::string Object::text(const std::string& key) const
{
    const json& value = field(key);
    if (!value.is_string())
        at(key).refuse("not a string");
    return value.get<std::string>();
}

std::string Object::text_or_none(const std::string& key) const
{
    return has(key) ? text(key) : std::string();
}

bool Object::flag(const std::string& key) const
{
    const json& value = field(key);
    if (!value.is_boolean())
        at(key).refuse("not true or false");
    return value.get<bool>();
}

std::size_t Object::count(const std::string& key) const
{
    const json& value = field(key);
    // A float or a negative number is refused before it is converted, which could overflow.
    if (!value.is_number_unsigned())
        at(key).refuse("not a whole number from 0 up");
    return value.get<std::size_t>();
}

double Object::number(const std::string& key, double least, double most) const
{
    const json& value = field(key);
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < least ||
        value.get<double>() > most)
        at(key).refuse("not a number from " + json(least).dump() + " to " + json(most).dump());
    return value.get<double>();
}

const json& Object::list(const std::string& key) const
{
    const json& value = field(key);
    if (!value.is_array())
        at(key).refuse("not a list");
    return value;
}

std::vector<std::string> Object::lines(const std::string& key) const
{
    std::vector<std::string> lines;
    const json& all = list(key);
    for (std::size_t i = 0; i < all.size(); i++)
    {
        if (!all[i].is_string())
            at(key)[i].refuse("not a string");
        lines.push_back(all[i].get<std::string>());
    }
    return lines;
}

std::string Object::digest(const std::string& key) const
{
    const std::string value = text(key);
    if (value.size() != 64 || value.find_first_not_of("0123456789abcdef") != std::string::npos)
        at(key).refuse("not a SHA-256 digest");
    return value;
}
