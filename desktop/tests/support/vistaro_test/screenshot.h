// A PNG of the whole virtual screen, taken from the X server.
#pragma once

#include <filesystem>

namespace vistaro_test {

// Writes <screenshot folder>/<name>.png after letting the toolkit paint;
// returns the path (empty when the screen could not be read).
std::filesystem::path WriteScreenshot(const std::string& name);

} // namespace vistaro_test
