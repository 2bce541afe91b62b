// A program of the collection, as the checker and the tests know it.
#pragma once

#include <string>

struct ProgramInfo
{
    std::string name;
    std::string subsystem;
};
