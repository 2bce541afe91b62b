// A case file's outputs written into its own text, every other byte of it kept as it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The text with `, "output": ...` inserted right after the input of each case i for which
// outputs[i] holds one, quoted as the house layout quotes it. The text is a case file read
// already; throws nlohmann::json::type_error where an output is not UTF-8.
std::string with_outputs(const std::string& text,
                         const std::vector<std::optional<std::string>>& outputs);
