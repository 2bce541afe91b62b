#include "codes.hpp"

#include <stdexcept>

namespace
{

// The code whose row has the name, of a table of one row for each.
template <typename Row, std::size_t N>
auto named(const Row (&rows)[N], const std::string& name, const char* what)
{
    for (const Row& row : rows)
        if (name == row.name)
            return row.code;
    throw std::invalid_argument(std::string("no ") + what + " \"" + name + "\"");
}

} // namespace

Verdict verdict_named(const std::string& name)
{
    return named(kVerdicts, name, "verdict");
}

Reason reason_named(const std::string& name)
{
    return named(kReasons, name, "reason");
}

Unlisted unlisted_named(const std::string& name)
{
    return named(kUnlisted, name, "code");
}

Unrun unrun_named(const std::string& name)
{
    return named(kUnrun, name, "code");
}

Shared shared_named(const std::string& name)
{
    return named(kShared, name, "sharing");
}
