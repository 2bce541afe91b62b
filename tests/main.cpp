// The test runner. The dialogue tests and the checks over the whole collection are registered
// from the case files and the list of programs before the tests run; with --ctest_list it
// lists every test for ctest instead.
#include "registry.hpp"
#include "sandbox.hpp"

#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    register_dialogue_tests();
    register_collection_tests();
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--ctest_list") == 0)
    {
        list_tests_for_ctest();
        return 0;
    }
    return RUN_ALL_TESTS();
}
