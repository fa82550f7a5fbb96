// Replacing a file whole: the new content goes to a temporary file of its
// own beside the target, which is renamed over the target once it is
// complete and on the disk, so a failure or a power cut never leaves the
// target half written.
//
// - The new file takes the target's permissions, and its owner and group
//   where the system allows.
// - A target that is a symbolic link stays a link: the file it points to
//   (through every link of the chain) is replaced, beside itself.
// - A hard link is replaced, not written through: the target's name gets
//   the new file, other names of the old file keep the old content.
// - A target whose permissions grant nobody write access, or that this user
//   may not write, is refused ("the file is read-only") and kept, also for
//   the superuser. So is a target that is no regular file once its links
//   are followed, a device node or a FIFO ("not a regular file"); a folder
//   is never renamed over ("Is a directory").
// - A folder this user cannot write refuses the replacement of any file in
//   it, a writable one included: the temporary file cannot be made there.
// - The temporary file is written and committed through the descriptor of
//   its creation (O_EXCL), never opened again by its name, so a name swapped
//   for a link in a folder that others may write leads no write, chmod or
//   chown elsewhere; a name that no longer names that file when the commit
//   comes is refused ("the temporary file was replaced") and not renamed.
// - The file is synced to the disk before the rename, its folder after.
// - A temporary file left behind by a crash is hidden and named after the
//   target, ".<target name>.<16 hex digits>.tmp": it never carries the
//   target's extension, so no scan for data files picks it up.
// - A temporary file that cannot be removed stays behind: when its folder
//   stopped being writable during the work (or the commit failed for that
//   reason), the name remains with whatever was written. The owner's
//   LeftoverReport, when given, receives its path and the system's reason.
//
// Paths are narrow UTF-8 texts in std::filesystem::path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace platform {

// Refusals of a replacement that are not the system's own errors.
enum class ReplacementRefusal {
    ReadOnly = 1,          // "the file is read-only"
    NotRegular = 2,        // "not a regular file"
    TemporaryReplaced = 3, // "the temporary file was replaced"
};

const std::error_category& ReplacementCategory();
std::error_code make_error_code(ReplacementRefusal refusal);

// Told of a temporary file that could not be removed and stays: its path
// and the system's reason. Called from the destructor: it must not throw.
using LeftoverReport = void (*)(const std::filesystem::path& temporary, std::error_code reason);

// A new, empty file under a temporary name beside the target that takes
// the target's place on Commit. Unless committed, the temporary file goes
// with the object. A writer writes through Descriptor() (or Write), or
// through a duplicate of it that it closes itself before Commit; it never
// opens TemporaryPath.
class ReplacementFile {
public:
    explicit ReplacementFile(std::filesystem::path target, LeftoverReport leftover = nullptr);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // False when the target is refused or no temporary file could be
    // created (Error says why).
    bool Created() const { return !temporary_.empty(); }
    const std::filesystem::path& TemporaryPath() const { return temporary_; }

    // The temporary file, open for reading and writing at offset 0, until
    // Commit. The object keeps it and closes it.
    int Descriptor() const { return fd_; }

    // A descriptor of the temporary file of the caller's own (close-on-exec,
    // sharing Descriptor()'s offset), for a writer that closes what it
    // writes through; -1 with errno set when none can be made.
    int Duplicate() const;

    // Writes all the bytes at the descriptor's offset; false with Error set
    // when a write fails.
    [[nodiscard]] bool Write(std::string_view bytes);

    // Gives the file the target's permissions and owner, syncs it, checks
    // that its name still names it, renames it over the target and syncs
    // the folder. False when a step up to the rename fails (Error says why;
    // the target then is as it was).
    [[nodiscard]] bool Commit();

    // The reason of the failed creation, write or commit; empty while none
    // failed.
    std::error_code Error() const { return error_; }

private:
    // True while TemporaryPath names the file created.
    bool NamesTheFile() const;
    void Close();

    std::filesystem::path target_; // the file replaced: the target, its links followed
    std::filesystem::path temporary_;
    LeftoverReport leftover_;
    int fd_ = -1;
    std::uint64_t device_ = 0; // of the file created
    std::uint64_t inode_ = 0;
    std::error_code error_;
    bool keepsMode_ = false; // the target exists: its mode and owner go to the new file
    unsigned mode_ = 0;
    unsigned owner_ = 0;
    unsigned group_ = 0;
    bool committed_ = false;
};

// Reserves the disk space of the first `bytes` of the open file `fd` (the
// file grows to them, reading as zeros) where its file system can, so that
// a full disk fails here, before anything is written. Empty when reserved
// or when the file system reserves no space ahead; otherwise the system's
// reason.
std::error_code ReserveSpace(int fd, std::uint64_t bytes);

// Replaces the target's content with the bytes through a ReplacementFile.
// True when the target holds them; otherwise false, the target as it was
// and `reason` the system's reason of the step that failed (or a
// ReplacementRefusal).
[[nodiscard]] bool ReplaceFileContent(const std::filesystem::path& target, std::string_view bytes,
                                      std::error_code& reason);
// The same, telling `leftover` of a temporary file that stays.
[[nodiscard]] bool ReplaceFileContent(const std::filesystem::path& target, std::string_view bytes,
                                      std::error_code& reason, LeftoverReport leftover);

} // namespace platform

template <>
struct std::is_error_code_enum<platform::ReplacementRefusal> : std::true_type {};
