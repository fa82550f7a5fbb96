#include "base/developer_files.h"

#include <system_error>

#include <platform/developer_folder.h>

namespace qxapi {

std::filesystem::path DeveloperFile(const std::filesystem::path& name)
{
    const std::filesystem::path path = platform::DeveloperFolder() / name;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return path;
}

} // namespace qxapi
