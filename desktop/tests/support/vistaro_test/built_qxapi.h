// The imaging library of this build, loaded by its path, so that the
// program's binding (which opens the library by its soname) finds it.
#pragma once

#include <platform/dynamic_library.h>

namespace vistaro_test {

// True when the library is loaded. Needs QXAPI_LIBRARY, the path of the
// built libqxapi.so.0, defined for the test binary.
inline bool LoadBuiltQxapi()
{
    static const bool loaded = platform::OpenLibrary(QXAPI_LIBRARY) != nullptr;
    return loaded;
}

} // namespace vistaro_test
