// The chart's patch grid: laid out from three marker corners, checked
// against the image, and measured channel by channel.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "colour/color_calib/color_calibrator.h"

namespace qxapi {

// Message of the layout check (code 21).
extern const char* const InvalidChartLayoutText;

// Lays out rows x columns patches from corner 3 of the ordered markers (m0
// top-left, m1 top-right, m2 bottom-right), e the column and a the row
// offset: column step c = (m1 - m0) / (columns - 1 - 2e), row step
// r = (m2 - m1) / (rows + 1 - 2a), origin m0 - e c - a r; patch (i, j) has
// corners P0 = o + j c + i r, P0 + c, P0 + c + r, P0 + r. Every patch is
// shrunk by `inset` and collects its pixels against the preview's size.
// Single precision but the two reciprocals. A zero divisor or a step that is
// not finite throws IImageManager::Exception 21 before any patch is built.
void BuildPatchGrid(ColorCalibrator& calibrator, float inset);

// The number of patches with a corner outside 0..W x 0..H (the preview's
// size, borders included), setting every patch's flag; -3 with a message on
// standard error when there is no preview or no patch.
int CheckGridVisibility(ColorCalibrator& calibrator);

// The mean of every channel over each patch's pixels (single-precision
// sums, 0 for a patch without pixels) into the patch-means matrix and the
// patches. Prints the image's geometry to standard output; a failing image
// query prints its code's name and leaves the means as they were.
void AveragePatches(ColorCalibrator& calibrator, unsigned image);

// Writes the preview with every measured pixel green to `path` (format by
// extension), replacing an earlier file whole. An empty path does nothing;
// a failed write is logged with its reason and otherwise ignored.
void SaveGridDebugImage(const ColorCalibrator& calibrator, const cv::Mat& preview, const std::string& path);

} // namespace qxapi
