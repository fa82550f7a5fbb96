#include "base/data_directory.h"

#include "base/path_text.h"

#include <platform/folders.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qxapi {
namespace fs = std::filesystem;

std::wstring DataDirectoryOverride;

std::wstring GetDataDirectory()
{
    if (!DataDirectoryOverride.empty())
        return DataDirectoryOverride;
    if (const char* variable = std::getenv("QUORVEX_DATA_DIR"))
        return NarrowToWidePath(variable);
    const fs::path profile = platform::AllUsersProfileFolder();
    if (profile.empty())
        return {};
    const fs::path directory = platform::LibraryDataFolder(profile);
    return NarrowToWidePath(directory.native());
}

std::string DataFilePath(const std::string& dataDirectory, const std::string& path)
{
    if (path.empty() || dataDirectory.empty() || fs::path(path).is_absolute())
        return path;
    return (fs::path(dataDirectory) / path).string();
}

std::string DataFilePath(const std::string& path)
{
    return DataFilePath(WidePathToUtf8(GetDataDirectory()), path);
}

std::string ReadConfigurationFile(const std::string& dataDirectory)
{
    const fs::path directory(dataDirectory);
    if (!fs::exists(fs::status(directory)))
        return {};
    std::ifstream file(directory / "qxapi.xml", std::ios::binary);
    if (!file)
        return {};
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (const auto zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    return text;
}

} // namespace qxapi
