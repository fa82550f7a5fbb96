// What every GUI test process does before its tests: the leak checker's
// suppressions (caches the font library keeps for the life of the process),
// a display of its own and the toolkit's settings for tests. Include from
// exactly one file of a test binary (its main).
#pragma once

#include <gtest/gtest.h>

#include <wx/debug.h>

#include <cstdlib>
#include <optional>

#include "vistaro_test/await.h"
#include "vistaro_test/own_display.h"
#include "vistaro_test/own_temporary_folder.h"
#include "vistaro_test/test_limit.h"
#include "vistaro_test/test_steps.h"

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace vistaro_test {

// Starts each test's budget of waits.
class TestWaits final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { StartTestWaits(); }
};

// The start of a GUI test binary's main: GoogleTest reads its flags; unless
// the run only lists the tests, the process gets the watcher of its limit, a
// display and a temporary folder of its own, the X11 backend (screenshots
// come from the X server), unless the caller chose otherwise no
// accessibility bus, the toolkit's assertions no handler (a failed one would
// show a box and wait) and each test its budget of waits. The exit code when
// the run ends here: the list written, or no display or folder to be had
// (with a message).
inline std::optional<int> StartGuiTests(int& argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    WatchTestLimit();
    SetProcessStep("its start: its X server and temporary folder");
    if (!UseOwnDisplay() || !UseOwnTemporaryFolder())
        return 1;
    SetProcessStep("its start: the toolkit");
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 0);
    wxSetAssertHandler(nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestWaits);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestSteps);
    return std::nullopt;
}

} // namespace vistaro_test
