// Fixed files of the development routines, in the developer folder.
#pragma once

#include <filesystem>

namespace qxapi {

// The developer folder (created when missing; a failure is not reported)
// joined with the relative name.
std::filesystem::path DeveloperFile(const std::filesystem::path& name);

} // namespace qxapi
