// A fresh, empty directory below the temp folder, removed with its content
// when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes content (bytes as given) to path() / name, creating folders on
    // the way; returns the file's path.
    std::filesystem::path write_file(const std::filesystem::path& name, std::string_view content) const;

private:
    std::filesystem::path path_;
};

// The bytes of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Sets (or, with a null value, unsets) an environment variable and restores
// the previous state when it goes.
class scoped_env {
public:
    scoped_env(const char* name, const char* value);
    ~scoped_env();
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    std::string name_;
    std::string previous_;
    bool had_previous_;
};

} // namespace test_support
