// The folder of the running program (GetModuleFileName without the file
// name), where the program finds its `scanners` and `doc` folders.
#pragma once

#include <filesystem>

namespace platform {

// The folder of the file the kernel's link /proc/self/exe names; empty when
// it cannot be read.
std::filesystem::path ExecutableFolder();

} // namespace platform
