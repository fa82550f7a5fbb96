#include "base/config_store.h"

#include <boost/lexical_cast.hpp>

#include <cstdio>
#include <locale>
#include <map>

namespace qxapi {
namespace {

std::map<std::string, std::string> ConfigurationStore;
std::map<std::string, std::function<void()>> ConfigurationCallbacks;

// Upper-cased with the process-wide locale, the same for stores and lookups.
std::string StoreKey(const std::string& key)
{
    std::string upper = key;
    std::use_facet<std::ctype<char>>(std::locale()).toupper(upper.data(), upper.data() + upper.size());
    return upper;
}

std::string FormatNumber(double value, int precision)
{
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.*g", precision, value);
    return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

template <typename T>
T GetConverted(const char* key, const T& def)
{
    T result = def;
    if (!key)
        return result;
    try {
        const auto it = ConfigurationStore.find(StoreKey(key));
        if (it != ConfigurationStore.end())
            result = boost::lexical_cast<T>(it->second);
    } catch (...) {
        result = def;
    }
    return result;
}

} // namespace

void SetConfigString(const char* key, const std::string& value)
{
    if (!key)
        return;
    try {
        const std::string stored = StoreKey(key);
        ConfigurationStore[stored] = value;
        const auto callback = ConfigurationCallbacks.find(stored);
        if (callback != ConfigurationCallbacks.end() && callback->second)
            callback->second();
    } catch (...) {
        // A set never reports failures; what was stored stays.
    }
}

void SetConfigInt(const char* key, const int& value)
{
    try {
        SetConfigString(key, std::to_string(value));
    } catch (...) {
    }
}

void SetConfigFloat(const char* key, const float& value)
{
    try {
        SetConfigString(key, FormatNumber(value, 9));
    } catch (...) {
    }
}

void SetConfigDouble(const char* key, const double& value)
{
    try {
        SetConfigString(key, FormatNumber(value, 17));
    } catch (...) {
    }
}

std::string GetConfigString(const char* key, const std::string& def)
{
    return GetConverted<std::string>(key, def);
}

bool GetConfigBool(const char* key, const bool& def)
{
    return GetConverted<bool>(key, def);
}

int GetConfigInt(const char* key, const int& def)
{
    return GetConverted<int>(key, def);
}

double GetConfigDouble(const char* key, const double& def)
{
    return GetConverted<double>(key, def);
}

float GetConfigFloat(const char* key, const float& def)
{
    return GetConverted<float>(key, def);
}

void RegisterConfigCallback(const std::string& key, std::function<void()> callback)
{
    ConfigurationCallbacks[StoreKey(key)] = std::move(callback);
}

} // namespace qxapi
