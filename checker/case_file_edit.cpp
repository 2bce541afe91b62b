#include "case_file_edit.hpp"

#include "case_json.hpp"

#include <stdexcept>

std::string with_outputs(const std::string& text,
                         const std::vector<std::optional<std::string>>& outputs)
{
    const std::vector<std::optional<std::size_t>> ends = parse_case_json(text).input_ends;
    std::string edited = text;
    // From the last case back, so that the offsets still to come stay where they were.
    for (std::size_t i = outputs.size(); i-- > 0;)
    {
        if (!outputs[i])
            continue;
        if (i >= ends.size() || !ends[i] || text[*ends[i] - 1] != '"')
            throw std::logic_error("no input to write an output after");
        edited.insert(*ends[i], ", \"output\": " + as_json_string(*outputs[i]));
    }
    return edited;
}
