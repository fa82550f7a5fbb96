// The region measurement's checks and its result table, without windows.
#pragma once

#include <string>

#include <qxapi/qxapi_images.h>
#include <qxapi/qxapi_measurement.h>

#include "core/cgats_file.h"

namespace vistaro {

// What the region dialog makes of the chosen pair of images.
enum class RegionImagesCheck { Usable, DifferentSize, Unusable };

struct RegionImage {
    bool known = false; // the type (and for the label image the sample format) could be queried
    int type = -1;      // ApiImageType
    int sampleFormat = -1; // ApiSampleFormat
    int width = 0;
    int height = 0;
};

// Usable for an 8-bit unsigned RGB label image and a multichannel data
// image of the same size; DifferentSize when only the sizes differ.
RegionImagesCheck CheckRegionImages(const RegionImage& label, const RegionImage& data);

// The texts of the two refusals.
inline constexpr const char* DifferentSizeText = "The selected images must have the same size.";
inline constexpr const char* UnusableImagesText =
    "The selected images cannot be used.\nPlease select one 8-bit RGB image and one multichannel image.";

// 36 rows (380 nm + 10 nm x row) and one column per record, each cell the
// record's spectrum value in nine significant digits; no labels.
TextTable MeasurementResultTable(const LabeledComponentResult* records, int count);

// "%.*g" with `digits` significant digits; "nan", "inf" with a leading "-"
// when the sign bit is set.
std::string SignificantText(double value, int digits);

} // namespace vistaro
