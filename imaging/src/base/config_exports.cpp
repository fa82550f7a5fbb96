// The exported functions of the configuration store and its no-op load
// and save.
#include "base/api_error.h"
#include "base/api_state.h"
#include "base/config_store.h"

#include <qxapi/qxapi_base.h>

#include <string>

namespace {

// What the exported getters ask for as default, to tell an absent key or a
// text that does not convert.
const char* const TextMarker = "japoijgpaoiwjepfoaijwf";
constexpr int IntMarker = 73984755;
constexpr float FloatMarker = 73984752.0f;

int Report(int code)
{
    qxapi::LastError = code;
    return code;
}

} // namespace

extern "C" {

QVEX_API int QVEX_SetConfigurationString(const char* key, const char* value)
{
    if (!key || !value)
        return Report(InvalidParameter);
    qxapi::SetConfigString(key, value);
    return Report(Ok);
}

QVEX_API int QVEX_SetConfigurationInt(const char* key, int value)
{
    if (!key)
        return Report(InvalidParameter);
    qxapi::SetConfigInt(key, value);
    return Report(Ok);
}

QVEX_API int QVEX_SetConfigurationFloat(const char* key, float value)
{
    if (!key)
        return Report(InvalidParameter);
    qxapi::SetConfigFloat(key, value);
    return Report(Ok);
}

QVEX_API int QVEX_GetConfigurationString(const char* key, const char** value)
{
    if (!key || !value)
        return Report(InvalidParameter);
    static std::string text;
    std::string found = qxapi::GetConfigString(key, TextMarker);
    if (found == TextMarker)
        return Report(UnknownParameter);
    text = std::move(found);
    *value = text.c_str();
    return Report(Ok);
}

QVEX_API int QVEX_GetConfigurationInt(const char* key, int* value)
{
    if (!key || !value)
        return Report(InvalidParameter);
    const int found = qxapi::GetConfigInt(key, IntMarker);
    if (found == IntMarker)
        return Report(UnknownParameter);
    *value = found;
    return Report(Ok);
}

QVEX_API int QVEX_GetConfigurationFloat(const char* key, float* value)
{
    if (!key || !value)
        return Report(InvalidParameter);
    const float found = qxapi::GetConfigFloat(key, FloatMarker);
    if (found == FloatMarker)
        return Report(UnknownParameter);
    *value = found;
    return Report(Ok);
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
