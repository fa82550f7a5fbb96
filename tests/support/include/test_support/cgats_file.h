// CGATS reference files of colour charts.
#pragma once

#include <string>
#include <vector>

namespace test_support {

enum class cgats_form {
    plain,      // SAMPLE_ID, SAMPLE_NAME and 36 values, 380..730 nm
    instrument, // an "X-Rite" INSTRUMENTATION line and 31 values, 400..700 nm
};

// A CGATS.17 text of the spectra (reflectances, one per sample), fields
// separated by `separator`, lines ended by `line_end`. In the instrument
// form every spectrum gives its values for 400..700 nm (indices 2..32).
std::string cgats_text(const std::vector<std::vector<double>>& spectra, cgats_form form = cgats_form::plain,
                       const std::string& separator = " ", const std::string& line_end = "\n");

// `text`, a plain-form cgats_text whose fields are separated by `separator`,
// with the value of band `band` (0: 380 nm) of data row `row` (from 1)
// replaced by `value`: any text, or empty for a missing value. Throws
// std::out_of_range when the text has no such row.
std::string with_cgats_value(const std::string& text, int row, int band, const std::string& value,
                             const std::string& separator = " ");

// A tab-separated table of `sets` rows of `fields` cells, each `cell`,
// after its two counts and without field names: the most cells for the
// fewest bytes of file.
std::string cgats_cells_text(int fields, int sets, const std::string& cell);

// The scrambled form of a reference: one decimal byte value per line.
std::string scrambled_reference_text(const std::vector<unsigned char>& container);

} // namespace test_support
