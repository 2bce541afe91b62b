#include "units.hpp"

std::string size_in_units(std::size_t bytes)
{
    constexpr std::size_t kGiB = std::size_t{1} << 30;
    if (bytes % kGiB == 0)
        return std::to_string(bytes / kGiB) + " GiB";
    // Above a GiB, in tenths of one, rounded down.
    if (bytes > kGiB)
        return std::to_string(bytes / kGiB) + "." + std::to_string(bytes % kGiB * 10 / kGiB) +
               " GiB";
    return std::to_string(bytes >> 20) + " MiB";
}
