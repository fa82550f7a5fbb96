// Scoring a calibration: CIEDE2000 per patch between predicted and
// reference spectra, the statistics printed and the difference file.
//
// Spectra here are reflectances (1 = perfect white); grids have one element
// per chart patch, rows x columns.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace qxapi {

// L*, a*, b* (CV_32FC3, rows x columns) of the spectra (P x 36, one per
// patch in row-major order), each scaled to 0..255 first.
cv::Mat SpectraToLabGrid(const cv::Mat& spectra, int rows, int columns);

// CIEDE2000 (predicted, reference) per element, CV_32F. Leaves 0 in the
// last error, as QVEX_DeltaE type 2 does.
cv::Mat DeltaE2000Rows(const cv::Mat& predictedLab, const cv::Mat& referenceLab);

// SpectraToLabGrid of both, then DeltaE2000Rows.
cv::Mat ComputePatchDeltaE(const cv::Mat& predicted, const cv::Mat& reference, int rows, int columns,
                           cv::Mat& predictedLab, cv::Mat& referenceLab);

// The grid as one list per row.
std::vector<std::vector<float>> MatrixToRows(const cv::Mat& grid);

// Prints the maximum and minimum with their first positions, the mean and
// the share of values above (1 + factor) x mean to standard output.
void ReportDeltaEStatistics(const cv::Mat& grid, float factor);

// Writes the CV_32F matrix as text: "%.10g" values each followed by a tab,
// rows separated by "\n", none after the last. Prints the path and size to
// standard output; a file that cannot be opened is only logged.
void writeMatToFile(const cv::Mat& matrix, const char* path);

} // namespace qxapi
