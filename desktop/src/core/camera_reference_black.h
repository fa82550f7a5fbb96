// The black-reference command's decisions: the sample depth and the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vistaro {

// The choices of "camera dynamics", in the radio box's order.
enum class CameraDynamics { CurrentApiSettings, Force8Bit, Force16Bit };

// 16-bit unless forced to 8 bits or, for the current settings, the
// library's `camoutputmode` (no value reads as "8bit/ch") is exactly
// "8bit/ch".
bool BlackReferenceIsSixteenBit(CameraDynamics dynamics, const std::optional<std::string>& camoutputmode);

// The library's `camoutputmode` now; empty when it has no value.
std::optional<std::string> CurrentCamOutputMode();

// <parent of the configuration folder>/QxApi/blackref.{16,8}.current.
std::filesystem::path BlackReferencePath(const std::filesystem::path& configurationFolder, bool sixteenBit);

} // namespace vistaro
