// Replacing a file whole: the new content goes to a temporary file of its
// own in the target's folder, which is renamed over the target once it is
// complete, so a failure never leaves the target half written.
//
// Paths are narrow UTF-8 texts in std::filesystem::path.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

// A new, empty file under a unique hidden name in the target's folder that
// takes the target's place on Commit. Unless committed, the temporary file
// goes with the object. A writer opens TemporaryPath itself (for writing,
// truncating) and closes it before Commit.
class ReplacementFile {
public:
    explicit ReplacementFile(std::filesystem::path target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // False when no temporary file could be created (Error says why).
    bool Created() const { return !temporary_.empty(); }
    const std::filesystem::path& TemporaryPath() const { return temporary_; }

    // Renames the temporary file over the target; false when that fails.
    bool Commit();

    // The system's reason of the failed creation or renaming; empty while
    // none failed.
    std::error_code Error() const { return error_; }

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::error_code error_;
    bool committed_ = false;
};

// Writes the bytes through a ReplacementFile. Empty, or the system's reason
// of the step that failed (the target then is as it was).
std::error_code ReplaceFileContent(const std::filesystem::path& target, std::string_view bytes);

} // namespace platform
