// Generated data directories of the imaging library: qxapi.xml, a black
// reference file, a measurement-condition archive, a crosstalk filter and a
// white-reference TIFF, each written only when asked for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support/archive_writer.h"
#include "test_support/image_file_fixture.h"

namespace test_support {

struct data_directory_spec {
    // Whole text of qxapi.xml; not written when unset.
    std::optional<std::string> qxapi_xml;
    // Bytes of the default black reference, "blackref.8.current".
    std::optional<std::string> black_reference;
    // A measurement-condition archive named archive_name ("NAME.DAT").
    std::string archive_name;
    std::vector<zip_entry> archive_entries;
    // filters/<filter_name>.xml holding a valid one-set filter.
    std::string filter_name;
    // white.tif with these tags and pixels.
    std::optional<tiff_spec> white_tiff;
    std::vector<unsigned char> white_pixels;
};

// Asks `spec` for white.tif as a 6 x 2 RGB image of level 200 everywhere.
void set_flat_white_tiff(data_directory_spec& spec);

// Creates `root` (and its parents) and writes the files `spec` lists into it.
// Throws std::runtime_error when a file cannot be written.
void write_data_directory(const std::filesystem::path& root, const data_directory_spec& spec);

// qxapi.xml with one `configuration` element holding the attributes in the
// given order (written as given, so duplicates and any case stay) and, when
// not empty, a `references` child holding `references` verbatim.
std::string qxapi_xml(const std::vector<std::pair<std::string, std::string>>& attributes,
                      const std::string& references = {});

// A valid crosstalk filter named `name`: one 8-bit set of three coefficients.
std::string crosstalk_filter_xml(const std::string& name);

} // namespace test_support
