// ZIP archives for the measurement-condition readers, written with libzip.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct zip_entry {
    std::string name;
    // The entry's bytes, stored as given.
    std::string data;
    // Empty: stored unencrypted; otherwise traditional PKWARE encryption.
    std::string password;
};

// Writes a new archive at path (replacing a file there) holding the entries
// in order. Throws std::runtime_error with libzip's message on failure.
void write_zip_archive(const std::filesystem::path& path, const std::vector<zip_entry>& entries);

// A matrix as text: values separated by one tab in "%.17g", every row ended
// by a line feed.
std::string matrix_text(const std::vector<std::vector<double>>& matrix);

} // namespace test_support
