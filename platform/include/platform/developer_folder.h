// The developer folder: where development routines write the files that
// Windows builds wrote to fixed folders (C:\temp\..., J:\temp\...).
#pragma once

#include <filesystem>

namespace platform {

// $QUORVEX_DEV_DIR when set and not empty, else quorvex-dev in $TMPDIR (or
// /tmp when TMPDIR is unset or empty). Read from the environment at every
// call; nothing is created.
std::filesystem::path DeveloperFolder();

} // namespace platform
