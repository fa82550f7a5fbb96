#include "base/config_store.h"

#include "base/number_text.h"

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

// The text stored under key; null when there is none or the lookup fails.
const std::string* StoredText(const char* key) noexcept
{
    if (!key)
        return nullptr;
    try {
        const auto it = ConfigurationStore.find(StoreKey(key));
        return it == ConfigurationStore.end() ? nullptr : &it->second;
    } catch (...) {
        return nullptr;
    }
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
        SetConfigString(key, FormatGeneral(value, 9));
    } catch (...) {
    }
}

void SetConfigDouble(const char* key, const double& value)
{
    try {
        SetConfigString(key, FormatGeneral(value, 17));
    } catch (...) {
    }
}

std::string GetConfigString(const char* key, const std::string& def)
{
    try {
        const std::string* text = StoredText(key);
        return text ? *text : def;
    } catch (...) {
        return def;
    }
}

bool GetConfigBool(const char* key, const bool& def)
{
    bool value = def;
    if (const std::string* text = StoredText(key))
        ParseBoolText(*text, value);
    return value;
}

int GetConfigInt(const char* key, const int& def)
{
    int value = def;
    if (const std::string* text = StoredText(key))
        ParseIntText(*text, value);
    return value;
}

double GetConfigDouble(const char* key, const double& def)
{
    double value = def;
    if (const std::string* text = StoredText(key))
        ParseDoubleText(*text, value);
    return value;
}

float GetConfigFloat(const char* key, const float& def)
{
    double value = 0.0;
    const std::string* text = StoredText(key);
    return text && ParseDoubleText(*text, value) ? DoubleToFloat(value) : def;
}

void RegisterConfigCallback(const std::string& key, std::function<void()> callback)
{
    ConfigurationCallbacks[StoreKey(key)] = std::move(callback);
}

void ResetConfigStore()
{
    ConfigurationStore.clear();
    ConfigurationCallbacks.clear();
}

} // namespace qxapi
