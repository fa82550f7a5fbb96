// The main of the in-process GUI tests: builds a toolkit application, then
// runs the tests on the GUI thread. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>

#include "gui_test_app.h"

namespace gui_test {
std::exception_ptr escaped;
} // namespace gui_test

namespace {

class GuiTestApp final : public wxApp {
public:
    bool OnInit() override { return true; }
    // What escapes an event handler, for the tests to look at.
    bool OnExceptionInMainLoop() override
    {
        gui_test::escaped = std::current_exception();
        return true;
    }
};

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

// The leak checker's suppressions: caches the font library keeps for the
// life of the process.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!HasDisplay()) {
        std::fprintf(stderr, "GUI tests need a display: run them under xvfb-run "
                             "(xvfb-run -a -s \"-screen 0 1920x1080x24\"; scripts/test does so when none is set)\n");
        return 1;
    }
    // The X11 backend (screenshots come from the X server) and no
    // accessibility bus, unless the caller chose otherwise.
    setenv("GDK_BACKEND", "x11", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    wxSetAssertHandler(nullptr);
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "the toolkit could not start\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
