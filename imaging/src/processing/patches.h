// Patch detection and the development test functions, the stitch
// calibration among them. Fixed files live in the developer folder.
#pragma once

#include <array>
#include <filesystem>

#include <qxapi/IConfiguration.h>

namespace qxapi {

// The offsets (dx, then dy) of the right strip of the pairs 0|1, 2|3, 4|5
// and 6|7 against the left one, in pixels; zero at load.
extern std::array<double, 8> StitchCalibration;

// The stitch file: the record's 64 bytes, little-endian doubles.
std::filesystem::path StitchFilePath();

// Channel `detectinchannel` of the image as an edge map of 0 and 255,
// saved as "debug.tif" through a temporary image that is removed on every
// path. Parameters: `detectinchannel` (int, 0), `lowpass` (bool, false),
// `threshold` (int, 16; its low byte). A text that does not convert throws
// boost::bad_lexical_cast.
void DetectPatches(unsigned image, IConfiguration& parameters);

// 0 StitchCalibrate, 1 StitchApply, 3 StitchApplyAlternate, 6
// ScanColumnTransitions, 8 RunAutoRegisterTest (the handle is not used);
// other kinds do nothing.
void RunTestFunction(int kind, unsigned image);

// Markers of the eight strips of channel 2 (channel 0 with fewer than three
// channels) at `marker_threshold` 50, which stays set; the mean offsets of
// the markers each pair shares (NaN without one) into StitchCalibration
// and the stitch file. A file that cannot be written is logged.
void StitchCalibrate(unsigned image);

// Moves the odd strips by the calibration (read from the stitch file while
// its first value is below 1e-10) and feathers the 65-pixel seams. 8-bit
// and float images; reads and writes are clipped to the row.
void StitchApply(unsigned image);

// Moves the right half of the image 124 columns left and 15 rows down,
// feathering the seam; rows 0 to 14 are kept.
void StitchApplyAlternate(unsigned image);

} // namespace qxapi
