#include "case_json.hpp"

#include <iterator>
#include <utility>

namespace
{

using nlohmann::json;

// Walks the text one byte at a time, as the parser reads it, and leaves in `taken` how many
// bytes it has walked past: at each event of the parser, how far its lexer has read.
class CountingIterator
{
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const std::string& text, std::size_t at, std::size_t* taken)
        : text_(&text), at_(at), taken_(taken)
    {
    }
    reference operator*() const
    {
        return (*text_)[at_];
    }
    CountingIterator& operator++()
    {
        *taken_ = ++at_;
        return *this;
    }
    CountingIterator operator++(int)
    {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const
    {
        return at_ == other.at_;
    }

  private:
    const std::string* text_;
    std::size_t at_;
    std::size_t* taken_;
};

// Builds the value from the parser's events, as the library's own parser does, and notes on
// the way what the value cannot hold.
class Builder
{
  public:
    explicit Builder(const std::size_t& taken) : taken_(taken)
    {
    }

    CaseJson parsed;

    bool null()
    {
        return put(nullptr);
    }
    bool boolean(bool value)
    {
        return put(value);
    }
    bool number_integer(json::number_integer_t value)
    {
        return put(value);
    }
    bool number_unsigned(json::number_unsigned_t value)
    {
        return put(value);
    }
    bool number_float(json::number_float_t value, const std::string&)
    {
        return put(value);
    }
    bool binary(json::binary_t& value)
    {
        return put(json::binary(std::move(value)));
    }
    bool string(std::string& value)
    {
        if (open_.size() == 3 && open_[0].key == "cases" && open_[1].value->is_array() &&
            open_[2].key == "input")
            parsed.input_ends.back() = taken_;
        return put(std::move(value));
    }
    bool start_object(std::size_t)
    {
        check_json_depth(open_.size() + 1);
        open_.push_back({put_container(json::object()), {}});
        return true;
    }
    // The parse stops at a key written twice, so that the value still holds the objects around
    // it as they were when it came.
    bool key(std::string& key)
    {
        if (open_.back().value->contains(key))
        {
            parsed.twice = TwiceWritten{where(), key};
            return false;
        }
        open_.back().key = std::move(key);
        return true;
    }
    bool end_object()
    {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t)
    {
        check_json_depth(open_.size() + 1);
        open_.push_back({put_container(json::array()), {}});
        return true;
    }
    bool end_array()
    {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const json::exception& error)
    {
        throw NotJson(error.what());
    }

  private:
    struct Open
    {
        json* value;
        std::string key; // an object's latest key
    };

    // The value in its place: the top, the next element of a list, or under an object's key.
    json* put_container(json value)
    {
        if (open_.empty())
        {
            parsed.value = std::move(value);
            return &parsed.value;
        }
        Open& within = open_.back();
        if (within.value->is_array())
        {
            if (open_.size() == 2 && open_[0].key == "cases")
                parsed.input_ends.emplace_back();
            within.value->push_back(std::move(value));
            return &within.value->back();
        }
        if (open_.size() == 1 && within.key == "cases")
            parsed.input_ends.clear();
        json& slot = (*within.value)[within.key];
        slot = std::move(value);
        return &slot;
    }
    bool put(json value)
    {
        put_container(std::move(value));
        return true;
    }

    // Where the innermost open object lies: the keys and indices of the ones around it.
    std::vector<std::string> where() const
    {
        std::vector<std::string> within;
        for (std::size_t i = 0; i + 1 < open_.size(); i++)
            within.push_back(open_[i].value->is_array() ? std::to_string(open_[i].value->size() - 1)
                                                        : open_[i].key);
        return within;
    }

    const std::size_t& taken_;
    // The objects and lists begun and not yet ended, the outermost first. Each points into its
    // parent, which gains no element while it is open, so the pointer stays good.
    std::vector<Open> open_;
};

} // namespace

void check_json_depth(std::size_t depth)
{
    if (depth > kDeepestJson)
        throw TooDeep("nested more than " + std::to_string(kDeepestJson) +
                      " deep in objects and lists");
}

CaseJson parse_case_json(const std::string& text)
{
    std::size_t taken = 0;
    Builder builder(taken);
    json::sax_parse(CountingIterator(text, 0, &taken), CountingIterator(text, text.size(), &taken),
                    &builder);
    return std::move(builder.parsed);
}

std::string as_json_string(const std::string& text)
{
    return json(text).dump(-1, ' ', true);
}

CaseJson parse_json_file(const std::string& path, const std::string& text)
{
    try
    {
        return parse_case_json(text);
    }
    catch (const NotJson& e)
    {
        throw std::runtime_error(path + ": not valid JSON: " + e.what());
    }
    catch (const TooDeep& e)
    {
        throw std::runtime_error(path + ": " + e.what());
    }
}
