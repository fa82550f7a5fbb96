// The host program's configuration object: texts under keys, and the folder
// of its configuration file. The host implements it; the library reads
// parameters through Get during a call and never keeps the object.
//
// The order of the virtual operations is the interface with the host
// program: append, never reorder.
#pragma once

#include <filesystem>
#include <string>

class IConfiguration {
public:
    virtual ~IConfiguration() = default;
    // The folder of the configuration file.
    virtual void SetDirectory(const std::filesystem::path& directory) = 0;
    virtual std::filesystem::path GetDirectory() = 0;
    // Stores value under key (keys compare exactly, case-sensitive).
    virtual void Set(const std::string& key, const std::string& value) = 0;
    // The text under key, or defaultValue when the key is absent; inserts
    // nothing and fails for no key.
    virtual std::string Get(const std::string& key, const std::string& defaultValue) = 0;
};
