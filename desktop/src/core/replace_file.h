// Writing a whole file so that a failure never leaves it half written.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vistaro {

// Writes the bytes to a temporary name beside `path` and renames it over
// `path`; false, with the temporary removed, when any step fails.
bool ReplaceFileContent(const std::filesystem::path& path, std::string_view bytes);

// The same, with the system's reason for a failure in `error`.
bool ReplaceFileContent(const std::filesystem::path& path, std::string_view bytes, std::error_code& error);

} // namespace vistaro
