#include "base/api_state.h"

namespace qxapi {

extern const bool LibraryObjectsBuilt;

unsigned HandleCounter = 0;
int LastError = 0;

unsigned NextHandle()
{
    return ++HandleCounter;
}

namespace {

// The default references take the first two handles while the library's
// static objects are built (library_objects.cpp); this reference links that
// file into every program that takes handles.
[[gnu::used]] const bool* const library_objects = &LibraryObjectsBuilt;

} // namespace
} // namespace qxapi
