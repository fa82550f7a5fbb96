// The process-wide configuration store: upper-cased keys to texts.
//
// Getters return the caller's default for an absent key or a text that does
// not convert (number_text.h: the whole text by the "C" rules whatever the
// locales, no blanks; bools are "1"/"0" with an optional sign; doubles
// accept inf, infinity and nan; a float is the double rounded to float,
// +-infinity beyond its range).
// Setters store the text and then fire the key's change callback; they
// swallow every exception, the callback's included. Keys must not be null.
// Every function may be called before or after initialisation. Nothing here
// is locked: callers serialise their calls into the library.
#pragma once

#include <functional>
#include <string>

#include <pugixml.hpp>

// The names of the keys that several parts of the library share.
#include "base/config_keys.h"

namespace qxapi {

// The value as text: ints as signed decimals, floats with 9 and doubles
// with 17 significant digits ("%.*g" in the "C" locale; "inf", "-inf",
// "nan", "-nan").
void SetConfigString(const char* key, const std::string& value);
void SetConfigInt(const char* key, const int& value);
void SetConfigFloat(const char* key, const float& value);
void SetConfigDouble(const char* key, const double& value);

std::string GetConfigString(const char* key, const std::string& def);
bool GetConfigBool(const char* key, const bool& def);
int GetConfigInt(const char* key, const int& def);
double GetConfigDouble(const char* key, const double& def);
float GetConfigFloat(const char* key, const float& def);

// One callback per upper-cased key; a second registration replaces the
// first. Callbacks run on the thread of the set, after the value is stored,
// also when the value did not change.
void RegisterConfigCallback(const std::string& key, std::function<void()> callback);

// Empties the store and drops every callback: the state at load. Not
// exported; for the fuzz targets, which read many configurations in one
// process.
void ResetConfigStore();

// Attribute readers shared by the library's XML readers. The value is the
// node's first attribute of exactly that name. An empty or missing value
// sets out to def and returns false; otherwise the function returns true and
// out takes the converted value (as GetConfigInt / GetConfigDouble would
// convert it; when the conversion fails out keeps its content).
bool GetAttributeInt(int& out, const pugi::xml_node& node, const char* name, const int& def);
bool GetAttributeDouble(double& out, const pugi::xml_node& node, const char* name, const double& def);
bool GetAttributeString(std::string& out, const pugi::xml_node& node, const char* name, const std::string& def);

} // namespace qxapi
