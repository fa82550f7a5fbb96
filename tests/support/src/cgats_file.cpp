/*
 * Builds CGATS text fixtures for tests. cgats_cells_text fills a grid where every cell holds the
 * same text. cgats_text writes spectra with fixed wavelength ranges in one of two forms.
 * with_cgats_value replaces one band of one data row of such text, and scrambled_reference_text
 * lists bytes as decimal lines.
 */
#include "test_support/cgats_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <stdexcept>

namespace test_support {

namespace {

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

} // namespace

std::string cgats_cells_text(int fields, int sets, const std::string& cell)
{
    std::string row = cell;
    for (int i = 1; i < fields; ++i)
        row += "\t" + cell;
    row += "\n";
    std::string text =
        "NUMBER_OF_FIELDS\t" + std::to_string(fields) + "\nNUMBER_OF_SETS\t" + std::to_string(sets) + "\nBEGIN_DATA\n";
    // The extra 9 bytes hold the closing "END_DATA\n".
    text.reserve(text.size() + row.size() * static_cast<std::size_t>(sets) + 9);
    for (int i = 0; i < sets; ++i)
        text += row;
    return text + "END_DATA\n";
}

std::string cgats_text(const std::vector<std::vector<double>>& spectra, cgats_form form, const std::string& separator,
                       const std::string& line_end)
{
    const bool instrument = form == cgats_form::instrument;
    // The instrument form covers 400 to 700 nm, which is (700 − 400) / 10 + 1 = 31 values. It
    // starts at index 2 of each spectrum, so a spectrum that begins at 380 nm in 10 nm steps lines
    // up in both forms. The other form covers 380 to 730 nm, which is 36 values.
    const int first_nm = instrument ? 400 : 380, last_nm = instrument ? 700 : 730;
    const std::size_t first_index = instrument ? 2 : 0;
    const int values = (last_nm - first_nm) / 10 + 1;

    std::string text = "CGATS.17" + line_end;
    text += "ORIGINATOR" + separator + "\"quorvex tests\"" + line_end;
    if (instrument)
        text += "INSTRUMENTATION" + separator + "\"X-Rite i1Pro\"" + line_end;
    // The count includes the sample id and sample name columns as well as the bands.
    text += "NUMBER_OF_FIELDS" + separator + std::to_string(values + 2) + line_end;
    text += "BEGIN_DATA_FORMAT" + line_end + "SAMPLE_ID" + separator + "SAMPLE_NAME";
    for (int nm = first_nm; nm <= last_nm; nm += 10)
        text += separator + "SPECTRAL_" + std::to_string(nm);
    text += line_end + "END_DATA_FORMAT" + line_end;
    text += "NUMBER_OF_SETS" + separator + std::to_string(spectra.size()) + line_end;
    text += "BEGIN_DATA" + line_end;
    for (std::size_t k = 0; k < spectra.size(); ++k) {
        text += std::to_string(k + 1) + separator + "P" + std::to_string(k + 1);
        for (int v = 0; v < values; ++v)
            text += separator + number(spectra[k].at(first_index + v));
        text += line_end;
    }
    text += "END_DATA" + line_end;
    return text;
}

std::string with_cgats_value(const std::string& text, int row, int band, const std::string& value,
                             const std::string& separator)
{
    // The BEGIN_DATA line, not BEGIN_DATA_FORMAT.
    std::size_t line = text.find("BEGIN_DATA");
    // A match counts only when a line break follows its 10 characters directly, which
    // BEGIN_DATA_FORMAT fails because "_FORMAT" follows.
    while (line != std::string::npos && text.find_first_of("\r\n", line) != line + 10)
        line = text.find("BEGIN_DATA", line + 1);
    // Rows count from 1: the first step moves past the BEGIN_DATA line itself. Searching for '\n'
    // handles both LF and CRLF endings.
    for (int r = 0; r < row && line != std::string::npos; ++r) {
        line = text.find('\n', line);
        if (line != std::string::npos)
            ++line;
    }
    // Running off the text or landing on END_DATA means there are fewer data rows than asked for.
    if (line == std::string::npos || text.compare(line, 8, "END_DATA") == 0)
        throw std::out_of_range("no data row " + std::to_string(row));
    const std::size_t line_end = text.find_first_of("\r\n", line);
    // The row's fields: sample id, sample name, then the bands.
    std::size_t start = line;
    // Skips band + 2 separators, one after the id, one after the name and one after each earlier
    // band. Band 0 therefore lands on the first spectral value.
    for (int field = 0; field < band + 2; ++field) {
        start = text.find(separator, start);
        if (start == std::string::npos || start > line_end)
            throw std::out_of_range("no band " + std::to_string(band));
        start += separator.size();
    }
    // The field ends at the next separator or at the line end, whichever comes first; a failed
    // find returns npos, so min picks the line end.
    const std::size_t end = std::min(text.find(separator, start), line_end);
    // Only that field changes; separators and line endings elsewhere are kept as they are.
    return text.substr(0, start) + value + text.substr(end);
}

std::string scrambled_reference_text(const std::vector<unsigned char>& container)
{
    std::string text;
    // Each byte becomes one decimal number on its own line.
    for (unsigned char byte : container)
        text += std::to_string(byte) + "\n";
    return text;
}

} // namespace test_support
