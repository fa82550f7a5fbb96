// The label table of one measurement: per label, per column of its span, a
// pixel count and one float sum per channel; and the records made from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <lattix/raster_descriptor.h>
#include <qxapi/qxapi_measurement.h>

#include "colour/condition_table.h"

namespace qxapi {

// Columns of a condition's arrays when a measurement builds them.
inline constexpr int MeasurementColumns = 1824;

// Label values: the low 16 bits of a label pixel.
inline constexpr int LabelValues = 65536;

// The label of a pixel: its first two bytes, low byte first.
inline unsigned LabelAt(const unsigned char* pixel)
{
    return pixel[0] | (static_cast<unsigned>(pixel[1]) << 8);
}

// Per-column sums of one label. Slots cover columns first .. first + columns
// - 1, a span that widens (with slack) as the label is met further out, so
// memory follows the labelled columns, not the image width.
struct ComponentColumns {
    int first = 0;
    int columns = 0;
    std::vector<std::int32_t> counts;
    std::vector<float> sums; // columns x channels
};

class LabelTable {
public:
    // Channels per slot (6 or 12); columns 0 .. width - 1 may be met.
    LabelTable(int channels, int width);

    int Channels() const { return channels_; }

    // The region of a label (1 .. 65535), created empty when first met.
    ComponentColumns& Region(unsigned label);

    // Widens a region's span to hold column x (0 <= x < width).
    void Widen(ComponentColumns& region, int x) const;

    // Adds one pixel of column x with `Channels()` values.
    void Add(unsigned label, int x, const float* values);

    // Adds every labelled pixel of the data image (Channels() adjacent float
    // samples per pixel); the label image covers the data image.
    void AccumulateImage(const raster_descriptor_t& labels, const raster_descriptor_t& data);

    // The records in ascending label order: per column with pixels the
    // channel means are reconstructed with the condition's block of that
    // column (which must exist for every column met), the column spectra
    // averaged, then XYZ and L*a*b* against D50.
    std::vector<LabeledComponentResult> Records(const CPIReconstruction& condition) const;

private:
    int channels_;
    int width_;
    std::vector<std::int32_t> index_; // label -> region, -1 when not met
    std::vector<ComponentColumns> regions_;
};

// Why a label image cannot label `width` x `height` pixels: nullopt when it
// can (pixels of at least 16 bits, large enough, memory present).
std::optional<std::string> LabelImageMisfit(const raster_descriptor_t& labels, int width, int height);

// The selected condition (SelectedConditionName), stored empty (12 channels)
// when missing, held for the measurement; its column arrays built for
// MeasurementColumns columns when it has none, with `channels` as the channel
// count when given.
ConditionUse MeasurementCondition(std::optional<int> channels = std::nullopt);

// Why a condition cannot reconstruct `width` columns of `channels`: nullopt
// when it can (columns 0 .. width - 1 lie in its arrays and its blocks hold
// at least `channels` rows; a 6-row matrix in a 12-row block serves 6).
std::optional<std::string> ConditionMisfit(const CPIReconstruction& condition, int width, int channels);

// The two halves of QVEX_MeasureLabeledComponents, for 6 and 12 channels,
// each with its own result storage (valid until its next call). A misfit of
// the sizes is logged and answered with null and LastError 9; *count is
// written on success only.
const LabeledComponentResult* MeasureLabeledComponents6(const raster_descriptor_t& labels,
                                                        const raster_descriptor_t& data, int* count);
const LabeledComponentResult* MeasureLabeledComponents12(const raster_descriptor_t& labels,
                                                         const raster_descriptor_t& data, int* count);

} // namespace qxapi
