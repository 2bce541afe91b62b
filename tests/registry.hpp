// Tests registered at start-up from data (the case files, the list of programs), each with the
// labels that ctest gives it.
#pragma once

#include "cases.hpp"

#include <functional>
#include <string>
#include <vector>

// Registers one test, `suite.name`, running `body`, with ctest labels beside the default one.
void register_test(const std::string& suite, const std::string& name,
                   const std::vector<std::string>& labels, std::function<void()> body);

// Lists every test for ctest, one a line: its name, the gtest filter that runs it alone, and
// its labels, separated by tabs.
void list_tests_for_ctest();

// The folder of our own executables, and the path of the named program in it.
std::string program_path(const std::string& program);

// Every case file of the collection, read once.
const std::vector<CaseFile>& collection_cases();

// The subsystem of a program of the collection.
std::string subsystem_of(const std::string& program);

// The registrations, each in the file of the tests it registers.
void register_dialogue_tests();
void register_collection_tests();
