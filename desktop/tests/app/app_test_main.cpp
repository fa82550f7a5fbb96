// The main of the application tests: each test builds the application
// itself (with its own command line), in a fresh process.
#include <gtest/gtest.h>

#include <optional>

#include "vistaro_test/gui_process.h"

int main(int argc, char** argv)
{
    if (const std::optional<int> ended = vistaro_test::StartGuiTests(argc, argv))
        return *ended;
    return RUN_ALL_TESTS();
}
