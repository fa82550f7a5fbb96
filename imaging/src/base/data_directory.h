// The data directory of the library and the reading of its qxapi.xml.
#pragma once

#include <string>

namespace qxapi {

// Set by QVEX_InitializeEx and never cleared; empty at load.
extern std::wstring DataDirectoryOverride;

// The data directory, in this order: DataDirectoryOverride when not empty;
// the variable QUORVEX_DATA_DIR when it exists, even when empty; the folder
// velmora/qxapi below the ALLUSERSPROFILE folder (the platform's data root
// when the variable is unset). May be empty; whether it exists is left to
// the callers.
std::wstring GetDataDirectory();

// A file that qxapi.xml or a configuration key names: a relative path lies in
// dataDirectory (UTF-8), so that a copied or moved data directory keeps its
// files. An absolute or empty path, or an empty directory, leaves the path as
// it is.
std::string DataFilePath(const std::string& dataDirectory, const std::string& path);

// DataFilePath in the data directory GetDataDirectory resolves now.
std::string DataFilePath(const std::string& path);

// The whole text of qxapi.xml in dataDirectory (the UTF-8 text of the
// resolved data directory), up to its first zero byte; empty when the
// directory or the file does not exist or the file cannot be opened. An
// error other than "not found" while examining the directory leaves as
// std::filesystem::filesystem_error.
std::string ReadConfigurationFile(const std::string& dataDirectory);

} // namespace qxapi
