// The exported functions of the configuration store and its no-op load
// and save.
#include <qxapi/qxapi_base.h>

#include <string>

#include "base/api_error.h"
#include "base/api_state.h"
#include "base/config_store.h"

namespace {

// What the exported getters ask for as default, to tell an absent key or a
// text that does not convert.
const char* const TextMarker = "japoijgpaoiwjepfoaijwf";
constexpr int IntMarker = 73984755;
constexpr float FloatMarker = 73984752.0f;

// Room for a path from the first call on, so that the pointers of earlier
// calls read the latest value in all but exceptional cases.
constexpr std::size_t TextRoom = 4096;

} // namespace

extern "C" {

// Allocation failure (of a key or value text) answers 1 (BugCheck): the
// store's own bookkeeping failed.

QVEX_API int QVEX_SetConfigurationString(const char* key, const char* value)
{
    int result = InvalidParameter;
    qxapi::StoreLastError guard(result);
    if (!key || !value)
        return result;
    try {
        qxapi::SetConfigString(key, value);
        result = Ok;
    } catch (...) {
        result = qxapi::FailureCode(BugCheck);
    }
    return result;
}

QVEX_API int QVEX_SetConfigurationInt(const char* key, int value)
{
    int result = InvalidParameter;
    qxapi::StoreLastError guard(result);
    if (!key)
        return result;
    qxapi::SetConfigInt(key, value);
    return result = Ok;
}

QVEX_API int QVEX_SetConfigurationFloat(const char* key, float value)
{
    int result = InvalidParameter;
    qxapi::StoreLastError guard(result);
    if (!key)
        return result;
    qxapi::SetConfigFloat(key, value);
    return result = Ok;
}

QVEX_API int QVEX_GetConfigurationString(const char* key, const char** value)
{
    static qxapi::ResultText text(TextRoom);
    int result = InvalidParameter;
    qxapi::StoreLastError guard(result);
    if (!key || !value)
        return result;
    try {
        const std::string found = qxapi::GetConfigString(key, TextMarker);
        if (found == TextMarker)
            return result = UnknownParameter;
        *value = text.Publish(found);
        result = Ok;
    } catch (...) {
        result = qxapi::FailureCode(BugCheck);
    }
    return result;
}

QVEX_API int QVEX_GetConfigurationInt(const char* key, int* value)
{
    int result = InvalidParameter;
    qxapi::StoreLastError guard(result);
    if (!key || !value)
        return result;
    const int found = qxapi::GetConfigInt(key, IntMarker);
    if (found == IntMarker)
        return result = UnknownParameter;
    *value = found;
    return result = Ok;
}

QVEX_API int QVEX_GetConfigurationFloat(const char* key, float* value)
{
    int result = InvalidParameter;
    qxapi::StoreLastError guard(result);
    if (!key || !value)
        return result;
    const float found = qxapi::GetConfigFloat(key, FloatMarker);
    if (found == FloatMarker)
        return result = UnknownParameter;
    *value = found;
    return result = Ok;
}

// Nothing to load or save: the store lives in memory.
QVEX_API int QVEX_LoadConfiguration(void)
{
    qxapi::LastError = Ok;
    return Ok;
}

QVEX_API int QVEX_SaveConfiguration(void)
{
    qxapi::LastError = Ok;
    return Ok;
}

} // extern "C"
