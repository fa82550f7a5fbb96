// What every GUI test process does before its tests: the leak checker's
// suppressions (caches the font library keeps for the life of the process)
// and the display check. Include from exactly one file of a test binary (its
// main).
#pragma once

#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace vistaro_test {

// False, with a message naming xvfb-run, when there is no display. Otherwise
// chooses the X11 backend (screenshots come from the X server) and no
// accessibility bus, unless the caller chose otherwise.
inline bool PrepareGuiProcess()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) {
        std::fprintf(stderr, "GUI tests need a display: run them under xvfb-run "
                             "(xvfb-run -a -s \"-screen 0 1920x1080x24\"; scripts/test does so when none is set)\n");
        return false;
    }
    setenv("GDK_BACKEND", "x11", 0);
    setenv("NO_AT_BRIDGE", "1", 0);
    return true;
}

} // namespace vistaro_test
