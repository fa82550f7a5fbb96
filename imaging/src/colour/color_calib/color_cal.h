// The colour calibration: reference spectra of a chart (CGATS text, plain
// or scrambled) and the calibration driver.
//
// Reference file: lines split into fields at runs of blanks and tabs (a
// run is one separator; blanks before the first field and after the last
// end nothing). "INSTRUMENTATION" with a field containing
// "X-Rite" or "XRite-CI64" switches to 31 values (400..700 nm; 380 and 390
// take the 400 nm value, 710..730 the 700 nm value). Rows after BEGIN_DATA
// up to END_DATA are data: their last 36 (31) fields are the reflectances
// (1 = perfect white), each a whole decimal number. A trailing carriage
// return is dropped from every line; lines without a field are skipped.
//
// Scrambled reference: one decimal integer per line whose low 8 bits are a
// byte of the scrambled container of the reference text.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

namespace qxapi {

using ReferenceSpectrum = std::vector<double>; // 36 values, 380..730 nm

// The fields of one line; none for a line of blanks.
std::vector<std::string> SplitCGATSLine(std::string_view line);

// The spectra of a reference text. Throws qxapi::Exception "Invalid CGATS
// file." for no data row, and for a row with fewer fields than it takes or a
// value that is not a number a qxapi::Exception that names
// `file` (when not empty), the line, the data row, the field (counted from
// 1, with its wavelength) and the value.
std::vector<ReferenceSpectrum> ReadCGATSText(std::string_view text, std::string_view file = {});

// ReadCGATSText of a file; qxapi::Exception "unable to read file" when it
// cannot be opened.
std::vector<ReferenceSpectrum> ReadCGATS(const std::string& path);

// One spectrum per row, 32-bit float, as many columns as the first one has.
cv::Mat ReferenceMatrix(const std::vector<ReferenceSpectrum>& spectra);

// ReferenceMatrix of ReadCGATS.
cv::Mat ReadReferenceSpectra(const std::string& path);

// The bytes of a scrambled reference file, one per line (leading blanks, an
// optional sign and digits; 0 without a number; low 8 bits). Nothing for a
// file that cannot be opened.
std::vector<unsigned char> ReadScrambledLines(const std::string& path);

// The reference matrix of a plain or scrambled reference file; a scrambled
// one is unscrambled and read in memory.
cv::Mat ReadReferenceFile(const std::string& path);

// Message of the input check.
extern const char* const CalibrationImageText;

// The calibration of a chart image (12 interleaved 32-bit float channels)
// against a reference file: measures the chart, solves for the matrix,
// writes the archive to `outputFile`, deltaE.txt beside it and the grid
// preview, and hands the differences to the image store. Returns 0, or -1
// after writing "Exception :" and the message (or "Unknown exception!") and
// a line end to `log`.
int DoCalib(unsigned image, const std::string& referenceFile, const std::string& outputFile, std::ostream& log);

} // namespace qxapi
