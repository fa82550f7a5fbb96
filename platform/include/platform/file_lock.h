// An exclusive lock that cooperating processes take on a lock file before
// they read, change and write a file they share (flock(2) on the lock file,
// created when missing; advisory: a process that does not ask is not held
// back).
//
// Paths are narrow UTF-8 texts in std::filesystem::path.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>

namespace platform {

class FileLock {
public:
    // Takes the lock on `lockFile`, waiting up to `wait` while another
    // process (or another open of the file in this one) holds it.
    FileLock(const std::filesystem::path& lockFile, std::chrono::milliseconds wait);
    // Releases it.
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    // Why it is not held: the system's reason of a lock file that cannot be
    // opened, or std::errc::resource_unavailable_try_again when another kept
    // it past the wait.
    std::error_code Error() const { return error_; }

private:
    int fd_ = -1;
    std::error_code error_;
};

} // namespace platform
