/*
 * Writes zip archives for tests through libzip, with one entry per zip_entry and optional
 * traditional PKWARE encryption when an entry has a password, and renders a matrix of doubles as
 * tab-separated text with one line per row.
 */
#include "test_support/archive_writer.h"

#include <cstdio>
#include <stdexcept>

#include <zip.h>

namespace test_support {

void write_zip_archive(const std::filesystem::path& path, const std::vector<zip_entry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open failed with " + std::to_string(error));

    // fail discards the open archive and throws with libzip's error text, so the loop stops at the
    // first error and nothing is written.
    auto fail = [archive](const std::string& what) {
        const std::string message = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error(message);
    };
    for (const zip_entry& entry : entries) {
        // The buffers live in `entries` until zip_close has written them.
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        if (!source)
            fail("zip_source_buffer");
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The source is freed here because zip_file_add did not take it over when it failed.
            zip_source_free(source);
            fail("zip_file_add");
        }
        if (!entry.password.empty() &&
            zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                    entry.password.c_str()) != 0)
            fail("zip_file_set_encryption");
    }
    if (zip_close(archive) != 0)
        fail("zip_close");
}

std::string matrix_text(const std::vector<std::vector<double>>& matrix)
{
    std::string text;
    char number[40];
    for (const auto& row : matrix) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += '\t';
            // %.17g prints enough digits for each double to read back exactly.
            std::snprintf(number, sizeof number, "%.17g", row[i]);
            text += number;
        }
        text += '\n';
    }
    return text;
}

} // namespace test_support
