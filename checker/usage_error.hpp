// A usage error: what the teacher must mend before anything is graded (an option, a folder, a
// file, the set-up). The checker says it in one line and ends with exit status 2.
#pragma once

#include <stdexcept>

struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};
