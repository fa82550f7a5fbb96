// The main of the application tests: each test builds the application
// itself (with its own command line); one test per process.
#include <gtest/gtest.h>

#include <wx/app.h>

#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) {
        std::fprintf(stderr, "GUI tests need a display: run them under xvfb-run "
                             "(xvfb-run -a -s \"-screen 0 1920x1080x24\"; scripts/test does so when none is set)\n");
        return 1;
    }
    setenv("GDK_BACKEND", "x11", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    wxSetAssertHandler(nullptr);
    return RUN_ALL_TESTS();
}
