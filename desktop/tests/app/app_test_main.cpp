// The main of the application tests: each test builds the application
// itself (with its own command line), in a fresh process.
#include <gtest/gtest.h>

#include <wx/app.h>

#include "vistaro_test/gui_process.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!vistaro_test::PrepareGuiProcess())
        return 1;
    wxSetAssertHandler(nullptr);
    return RUN_ALL_TESTS();
}
