// The page to share: the results of a check as one self-contained HTML page.
#pragma once

#include "results.hpp"

#include <cstddef>
#include <optional>
#include <string>

// The page for the whole check of `folder` (as the teacher gave it), a hidden case marked so; or
// the page of one submission alone (`only`, its index), which is what is handed back to that
// student: nothing of the teacher's (the folder, the lines on weaker bounds, the options), and
// of a hidden case its name and how it ended.
std::string html_page(const CheckResult& result, const std::string& folder,
                      std::optional<std::size_t> only = std::nullopt);
