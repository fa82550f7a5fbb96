// The process-wide configuration store: upper-cased keys to texts.
//
// Getters return the caller's default for an absent key or a text that does
// not convert; setters fire the key's change callback. Every function may be
// called before or after initialisation.
#pragma once

#include <functional>
#include <string>

#include <pugixml.hpp>

namespace qxapi {

void SetConfigString(const char* key, const std::string& value);
void SetConfigInt(const char* key, const int& value);
void SetConfigFloat(const char* key, const float& value);
void SetConfigDouble(const char* key, const double& value);

std::string GetConfigString(const char* key, const std::string& def);
bool GetConfigBool(const char* key, const bool& def);
int GetConfigInt(const char* key, const int& def);
double GetConfigDouble(const char* key, const double& def);
float GetConfigFloat(const char* key, const float& def);

// One callback per upper-cased key; a second registration replaces the first.
void RegisterConfigCallback(const std::string& key, std::function<void()> callback);

// Attribute readers shared by the library's XML readers.
bool GetAttributeInt(int& out, const pugi::xml_node& node, const char* name, const int& def);
bool GetAttributeDouble(double& out, const pugi::xml_node& node, const char* name, const double& def);

} // namespace qxapi
