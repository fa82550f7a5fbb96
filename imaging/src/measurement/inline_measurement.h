// Labelled-component measurement straight from a raw scan: every labelled
// pixel's 12 channel values are sampled from the raw image where the
// transformation's warp tables place it, dark- and shading-corrected, and
// summed per label and column as for a multichannel image.
#pragma once

#include <vector>

#include <qxapi/qxapi_measurement.h>

struct WhiteReference;

namespace qxapi {

// Measures into `records` (emptied first). A null white reference means the
// default one. Returns 0 (measured), 4 (unknown transformation) or 9
// (InvalidParameter: raw resolutions differ, WR_mode neither "cached" nor
// "cache", or sizes that do not fit, each logged). Unknown image handles
// throw the image store's IImageManager::Exception.
int MeasureLabeledComponentsInline(unsigned labels, unsigned transformation, unsigned raw,
                                   WhiteReference* whiteReference, std::vector<LabeledComponentResult>& records);

} // namespace qxapi
