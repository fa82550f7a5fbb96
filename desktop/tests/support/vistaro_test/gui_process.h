// What every GUI test process does before its tests: the leak checker's
// suppressions (caches the font library keeps for the life of the process)
// and a display of its own. Include from exactly one file of a test binary
// (its main).
#pragma once

#include <cstdlib>

#include "vistaro_test/own_display.h"

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace vistaro_test {

// False, with a message, when no display of the process's own could be
// made. Otherwise chooses the X11 backend (screenshots come from the X
// server) and, unless the caller chose otherwise, no accessibility bus.
inline bool PrepareGuiProcess()
{
    if (!UseOwnDisplay())
        return false;
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 0);
    return true;
}

} // namespace vistaro_test
