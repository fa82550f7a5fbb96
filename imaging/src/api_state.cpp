#include "api_state.h"

namespace qxapi {

unsigned HandleCounter = 0;
int LastError = 0;

unsigned NextHandle()
{
    return ++HandleCounter;
}

namespace {

// The default references take the first two handles at load, black first.
// Their objects are made at initialisation.
[[maybe_unused]] const unsigned BlackReferenceHandle = NextHandle();
[[maybe_unused]] const unsigned WhiteReferenceHandle = NextHandle();

} // namespace
} // namespace qxapi
