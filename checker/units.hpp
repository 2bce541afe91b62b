// Quantities as the reports write them.
#pragma once

#include <cstddef>
#include <string>

// A bound in bytes as the reports give it: "1 GiB", "64 MiB", "16.2 GiB".
std::string size_in_units(std::size_t bytes);
