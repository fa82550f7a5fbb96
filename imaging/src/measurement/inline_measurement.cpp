/*
 * Measures labelled components straight from a raw scan, without first building a rectified
 * multichannel image. It reads the measurement settings, builds a dark row and a white row, and
 * checks that the label image, the condition, the warp tables and the raw image fit together. It
 * then visits every labelled pixel, samples its 12 corrected channel values through
 * SampleWarpedPixel12, and adds them to a LabelTable. The records come from LabelTable::Records,
 * in the same way as for an ordinary multichannel image.
 */
#include "measurement/inline_measurement.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include <qxapi/qxapi_base.h>

#include "base/api_state.h"
#include "base/config_store.h"
#include "base/logging.h"
#include "colour/measurement_conditions.h"
#include "measurement/inline_sampling.h"
#include "measurement/labelled_components.h"
#include "raster_core/packed_layout.h"
#include "rectify/transformation_registry.h"
#include "references/black_reference.h"
#include "references/white_reference.h"
#include "store/image_store.h"

namespace qxapi {

namespace {

// Floats in one dark or white row: 3 channels for each of the 7296 columns, so 21888.
constexpr int RowValues = 3 * InlineRowColumns;

// One row of `width` pixels of 3 float channels over `values`.
raster_descriptor_t RowOf(const float* values, int width, const raster_descriptor_t& raw)
{
    // The descriptor is 32-bit float with 3 channels, and it copies the raw image's channel
    // organisation and resolution. The const is cast away only because the descriptor's data
    // pointer is non-const; the sampling views built over it only read.
    raster_descriptor_t row = *make_packed_descriptor({width, 1}, 3, 32, encoding_float, raw.channel_org, raw.resolution);
    row.data = reinterpret_cast<unsigned char*>(const_cast<float*>(values));
    return row;
}

std::optional<std::string> RawMisfit(const raster_descriptor_t& raw, int rowColumns)
{
    // Pitches are in bits. A channel pitch of 8 bits with a pixel pitch of at least 24 bits means
    // three adjacent byte samples per pixel.
    if (!raw.data || raw.bits_per_sample != 8 || raw.channels < 3 || raw.channel_pitch != 8 || raw.pixel_pitch < 24)
        return "raw image is not 8-bit with 3 interleaved channels";
    // rowColumns is 7296, or less when the black reference is narrower. Each raw column needs its
    // own dark and white value.
    if (raw.size.x > rowColumns)
        return "raw image width " + std::to_string(raw.size.x) + " exceeds the " + std::to_string(rowColumns) +
               " columns of the dark and white rows";
    return std::nullopt;
}

std::optional<std::string> TablesMisfit(const std::vector<WarpTable>& tables, int width)
{
    // Only the first 12 tables are used. Each must hold an entry for every label column x, because
    // SampleWarpedPixel12 indexes tables[k][x].
    if (tables.size() < InlineChannels)
        return std::to_string(tables.size()) + " warp tables for 12 channels";
    for (int k = 0; k < InlineChannels; ++k)
        if (tables[k].size() < static_cast<std::size_t>(width))
            return "warp table " + std::to_string(k) + " shorter than the label image";
    return std::nullopt;
}

int Refuse(const std::string& why)
{
    // Every refusal is logged under the public entry point's name and answered with
    // InvalidParameter.
    LogLine("QVEX_MeasureLabeledComponentsInlineEx: " + why);
    return InvalidParameter;
}

} // namespace

int MeasureLabeledComponentsInline(unsigned labels, unsigned transformation, unsigned raw,
                                   WhiteReference* whiteReference, std::vector<LabeledComponentResult>& records)
{
    // The output is emptied first, so an early return never leaves stale records.
    records.clear();
    if (!whiteReference)
        whiteReference = GetDefaultWhiteReference();
    const auto labelImage = ImageManager().ImageFromHandle(labels);
    const auto rawImage = ImageManager().ImageFromHandle(raw);
    CRig* rig = TransformationFromHandle(transformation);
    if (!rig)
        return UnknownTransformationHandle;
    const raster_descriptor_t& l = labelImage->get_descriptor();
    const raster_descriptor_t& r = rawImage->get_descriptor();

    // dynamicshading and WR_mode are strings compared exactly below. The target level is the value
    // that a pixel matching the white row maps to.
    const std::string dynamicShading = GetConfigString("dynamicshading", "off");
    const std::string mode = GetConfigString("WR_mode", "normal");
    const float target = GetConfigFloat("dynamicshadingtargetlevel", 240.0f);
    if (r.resolution.x != r.resolution.y)
        return Refuse("raw resolutions differ");
    // Only the cached white-reference mode is supported, and it may be spelled "cached" or
    // "cache". Anything else refuses before any image is checked.
    if (mode != "cached" && mode != "cache")
        return Refuse("WR_mode is not \"cached\"");

    // `use` must outlive every use of `condition`, which refers into it. Passing 12 channels means
    // arrays built here are built for 12 channels.
    const ConditionUse use = MeasurementCondition(InlineChannels);
    const CPIReconstruction& condition = *use;
    const std::vector<WarpTable>& tables = rig->GetWarpTables();

    // The dark row: the default black reference when valid, else zeros.
    static const std::vector<float> zeros(RowValues, 0.0f);
    // Without a valid default black reference, nothing is subtracted.
    const float* dark = zeros.data();
    int rowColumns = InlineRowColumns;
    const BlackReference* black = GetBlackReference(DefaultBlackReferenceHandle);
    if (black && black->IsValid()) {
        if (black->GetChannelCount() != 3 || !black->GetInterleavedData())
            return Refuse("default black reference without 3 channels");
        dark = black->GetInterleavedData();
        // A narrower black reference narrows the raw width allowed by RawMisfit.
        rowColumns = std::min<int>(rowColumns, static_cast<int>(black->GetWidth()));
    }

    // The white row: the reference's profile when shading comes before the
    // transform and the reference is 7296 columns wide, else T (no shading).
    std::vector<float> level;
    const float* white = nullptr;
    // The profile is used only when both conditions hold. Otherwise the row is filled with the
    // target, so target / white is 1 and only the dark row is subtracted. For example, with a
    // target of 240: 240 / 240 = 1.
    if (dynamicShading == "before geo. transform" && whiteReference && whiteReference->GetWidth() == InlineRowColumns) {
        const std::vector<float>* profile = whiteReference->GetInterleavedProfile();
        if (whiteReference->GetChannelCount() != 3 || !profile || profile->size() < static_cast<std::size_t>(RowValues))
            return Refuse("white reference without 3 channels");
        white = profile->data();
    } else {
        level.assign(RowValues, target);
        white = level.data();
    }

    // The checks run in order and stop at the first misfit, so only one reason is logged.
    std::optional<std::string> misfit = LabelImageMisfit(l, l.size.x, l.size.y);
    if (!misfit)
        misfit = ConditionMisfit(condition, l.size.x, InlineChannels);
    if (!misfit)
        misfit = TablesMisfit(tables, l.size.x);
    if (!misfit)
        misfit = RawMisfit(r, rowColumns);
    if (misfit)
        return Refuse(*misfit);

    // Both rows are cut to the raw width, which RawMisfit has bounded by rowColumns.
    const RawChannelViews views = SplitRawChannels12(r, RowOf(dark, r.size.x, r), RowOf(white, r.size.x, r));
    const WarpTable* channelTables[InlineChannels];
    for (int k = 0; k < InlineChannels; ++k)
        channelTables[k] = &tables[k];

    LabelTable table(InlineChannels, l.size.x);
    // Pitches are in bits, so dividing by 8 gives byte steps.
    const std::ptrdiff_t step = l.pixel_pitch / 8;
    float values[InlineChannels];
    for (int y = 0; y < l.size.y; ++y) {
        const unsigned char* p = l.data + static_cast<std::ptrdiff_t>(y) * (l.line_pitch / 8);
        for (int x = 0; x < l.size.x; ++x, p += step) {
            const unsigned label = LabelAt(p);
            // Label 0 is background. A pixel whose sample is rejected is not counted at all, so it
            // adds nothing to its column count or sums.
            if (label != 0 && SampleWarpedPixel12(views, values, channelTables, x, y, target))
                table.Add(label, x, values);
        }
    }
    // Labels that were met but had every pixel rejected never get a region, because only Add
    // creates one. They therefore yield no record.
    records = table.Records(condition);
    return Ok;
}

} // namespace qxapi
