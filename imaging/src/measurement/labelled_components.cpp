/*
 * Sums a measurement per label and per column, then turns the sums into one record per label.
 * Pixels come either in runs from a label image laid over a float multichannel image
 * (AccumulateImage), or one at a time through Add. Each label owns a ComponentColumns span that
 * Widen grows on demand. Records then averages each column, reconstructs a spectrum with that
 * column's condition block, averages the column spectra, and derives XYZ and L*a*b*. MeasureImage
 * checks the inputs before accumulating and keeps its results in per-channel-count static storage.
 */
#include "measurement/labelled_components.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <qxapi/qxapi_base.h>

#include "base/api_state.h"
#include "base/logging.h"
#include "colour/colorimetry.h"
#include "colour/condition_table.h"
#include "colour/measurement_conditions.h"
#include "colour/reconstruct.h"

namespace qxapi {

namespace {

const unsigned char* Row(const raster_descriptor_t& d, int y)
{
    return d.data + static_cast<std::ptrdiff_t>(y) * (d.line_pitch / 8);
}

// Adds a run of pixels of one region, columns x .. x + n - 1, to their slots:
// every slot's sums in row order, as pixel by pixel.
template <int K>
void AddRun(ComponentColumns& region, int x, int n, const unsigned char* p, std::ptrdiff_t dataStep)
{
    // The precondition is that the span already covers columns x to x + n - 1; callers widen
    // first.
    std::int32_t* counts = region.counts.data() + (x - region.first);
    float* sums = region.sums.data() + static_cast<std::ptrdiff_t>(x - region.first) * K;
    for (int k = 0; k < n; ++k, p += dataStep, sums += K) {
        ++counts[k];
        float values[K];
        // memcpy reads the K floats without assuming the pixel address is float-aligned.
        std::memcpy(values, p, sizeof values);
        for (int c = 0; c < K; ++c)
            sums[c] += values[c];
    }
}

template <int K>
void AccumulateRows(LabelTable& table, const raster_descriptor_t& labels, const raster_descriptor_t& data)
{
    const std::ptrdiff_t labelStep = labels.pixel_pitch / 8;
    const std::ptrdiff_t dataStep = data.pixel_pitch / 8;
    const int width = data.size.x;
    // The width comes from the data image. LabelImageMisfit has ensured the label image is at
    // least as large.
    for (int y = 0; y < data.size.y; ++y) {
        const unsigned char* l = Row(labels, y);
        const unsigned char* p = Row(data, y);
        unsigned current = 0;
        ComponentColumns* region = nullptr;
        int x = 0;
        while (x < width) {
            const unsigned label = LabelAt(l + x * labelStep);
            int end = x + 1;
            // Finds the end of the run of equal labels, so a region is looked up once per run
            // rather than once per pixel.
            while (end < width && LabelAt(l + end * labelStep) == label)
                ++end;
            if (label != 0) {
                if (label != current) {
                    // The pointer is refetched on each label change because Region may append to
                    // regions_, which can move every region. Label-0 runs never call Region, so
                    // the cached pointer stays valid across them.
                    region = &table.Region(label);
                    current = label;
                }
                if (x < region->first || x >= region->first + region->columns)
                    table.Widen(*region, x);
                if (end - 1 >= region->first + region->columns)
                    table.Widen(*region, end - 1);
                AddRun<K>(*region, x, end - x, p + x * dataStep, dataStep);
            }
            x = end;
        }
    }
}

template <int K>
LabeledComponentResult Record(unsigned label, const ComponentColumns& region, const CPIReconstruction& condition)
{
    double accumulator[ReconstructionBands] = {};
    int columns = 0;
    for (int slot = 0; slot < region.columns; ++slot) {
        const std::int32_t count = region.counts[slot];
        // Slack slots with no pixels add nothing and are not counted as columns.
        if (count == 0)
            continue;
        float means[K];
        const float* sums = region.sums.data() + static_cast<std::ptrdiff_t>(slot) * K;
        for (int c = 0; c < K; ++c)
            means[c] = static_cast<float>(static_cast<double>(sums[c]) / count);
        float spectrum[ReconstructionBands];
        // Uses the absolute column's block, not the slot index.
        const double* block = condition.ColumnBlock(region.first + slot);
        if constexpr (K == 12)
            ReconstructPixel12(means, block, spectrum);
        else
            ReconstructPixel6(means, block, spectrum);
        // Every column with pixels weighs the same, whatever its count. A column of 100 pixels and
        // a column of 1 pixel contribute equally.
        for (int i = 0; i < ReconstructionBands; ++i)
            accumulator[i] += spectrum[i];
        ++columns;
    }

    LabeledComponentResult r{};
    r.label = static_cast<std::int32_t>(label);
    for (int i = 0; i < ReconstructionBands; ++i)
        r.spectrum[i] = static_cast<float>(accumulator[i] / columns);
    float xyz[3];
    SpectrumToXYZ(r.spectrum, D50WeightSums.y, xyz);
    r.X = xyz[0];
    r.Y = xyz[1];
    r.Z = xyz[2];
    double lab[3];
    XYZToLab(xyz[0], xyz[1], xyz[2], lab);
    r.L = static_cast<float>(lab[0]);
    r.a = static_cast<float>(lab[1]);
    r.b = static_cast<float>(lab[2]);
    return r;
}

template <int K>
const LabeledComponentResult* MeasureImage(const raster_descriptor_t& labels, const raster_descriptor_t& data,
                                           int* count, std::vector<LabeledComponentResult>& storage)
{
    const ConditionUse use = MeasurementCondition();
    const CPIReconstruction& condition = *use;
    std::optional<std::string> misfit = LabelImageMisfit(labels, data.size.x, data.size.y);
    // The pitches are in bits. The channel pitch of 32 requires adjacent floats, and the pixel
    // pitch must hold at least K of them.
    if (!misfit && (!data.data || data.bits_per_sample != 32 || data.sample_encoding != encoding_float ||
                    data.channel_pitch != 32 || data.pixel_pitch < 32 * K))
        misfit = "data samples are not adjacent 32-bit floats";
    if (!misfit)
        misfit = ConditionMisfit(condition, data.size.x, K);
    if (misfit) {
        LogLine("QVEX_MeasureLabeledComponents: " + *misfit);
        // The failure is reported through LastError and a null result, and *count is left
        // unwritten.
        LastError = InvalidParameter;
        return nullptr;
    }

    LabelTable table(K, data.size.x);
    table.AccumulateImage(labels, data);
    storage = table.Records(condition);
    if (count)
        *count = static_cast<int>(storage.size());
    // A successful call with no labelled pixels also returns null, with *count set to 0.
    return storage.empty() ? nullptr : storage.data();
}

} // namespace

// Holds one index entry per 16-bit label value, each -1 until that label is met.
LabelTable::LabelTable(int channels, int width) : channels_(channels), width_(width), index_(LabelValues, -1) {}

ComponentColumns& LabelTable::Region(unsigned label)
{
    // Only the low 16 bits of the label select the slot.
    std::int32_t& slot = index_[label & 0xFFFFu];
    if (slot < 0) {
        slot = static_cast<std::int32_t>(regions_.size());
        regions_.emplace_back();
    }
    return regions_[static_cast<std::size_t>(slot)];
}

void LabelTable::Widen(ComponentColumns& region, int x) const
{
    int first = x;
    int last = x;
    if (region.columns > 0) {
        // The span grows by at least its own width, so widening stays amortised.
        const int slack = region.columns;
        const int oldLast = region.first + region.columns - 1;
        // The span grows at least by its current width toward x, clamped to columns 0 to width -
        // 1. For example, with span 10 to 14 (columns 5), x = 16 gives a new span of 10 to 19, and
        // x = 2 gives 2 to 14.
        first = x < region.first ? std::max(0, std::min(x, region.first - slack)) : region.first;
        last = x > oldLast ? std::min(width_ - 1, std::max(x, oldLast + slack)) : oldLast;
    }
    const int columns = last - first + 1;
    std::vector<std::int32_t> counts(static_cast<std::size_t>(columns), 0);
    std::vector<float> sums(static_cast<std::size_t>(columns) * channels_, 0.0f);
    if (region.columns > 0) {
        const int shift = region.first - first;
        // The old slots keep their columns: they are copied at the offset by which `first` moved
        // left.
        std::copy(region.counts.begin(), region.counts.end(), counts.begin() + shift);
        std::copy(region.sums.begin(), region.sums.end(), sums.begin() + static_cast<std::ptrdiff_t>(shift) * channels_);
    }
    region.first = first;
    region.columns = columns;
    region.counts = std::move(counts);
    region.sums = std::move(sums);
}

void LabelTable::Add(unsigned label, int x, const float* values)
{
    ComponentColumns& region = Region(label);
    // Widening happens only when x falls outside the span. That is the same test AccumulateRows
    // uses.
    if (x < region.first || x >= region.first + region.columns)
        Widen(region, x);
    const int slot = x - region.first;
    ++region.counts[slot];
    float* sums = region.sums.data() + static_cast<std::ptrdiff_t>(slot) * channels_;
    for (int c = 0; c < channels_; ++c)
        sums[c] += values[c];
}

void LabelTable::AccumulateImage(const raster_descriptor_t& labels, const raster_descriptor_t& data)
{
    if (channels_ == 12)
        AccumulateRows<12>(*this, labels, data);
    else
        AccumulateRows<6>(*this, labels, data);
}

std::vector<LabeledComponentResult> LabelTable::Records(const CPIReconstruction& condition) const
{
    EnsureColorimetry();
    std::vector<LabeledComponentResult> records;
    // Iterating label values from 1 yields ascending label order whatever order labels were met
    // in, and it skips label 0.
    for (unsigned label = 1; label < LabelValues; ++label) {
        const std::int32_t slot = index_[label];
        if (slot < 0)
            continue;
        const ComponentColumns& region = regions_[static_cast<std::size_t>(slot)];
        records.push_back(channels_ == 12 ? Record<12>(label, region, condition) : Record<6>(label, region, condition));
    }
    return records;
}

std::optional<std::string> LabelImageMisfit(const raster_descriptor_t& labels, int width, int height)
{
    if (!labels.data)
        return "label image has no pixel memory";
    // Needs at least 16 bits per pixel so that both bytes read by LabelAt lie inside the pixel.
    if (labels.pixel_pitch < 16 || labels.channels * labels.bits_per_sample < 16)
        return "label pixels narrower than 16 bits";
    if (labels.size.x < width || labels.size.y < height)
        return "label image " + std::to_string(labels.size.x) + " x " + std::to_string(labels.size.y) +
               " does not cover " + std::to_string(width) + " x " + std::to_string(height);
    return std::nullopt;
}

ConditionUse MeasurementCondition(std::optional<int> channels)
{
    // A missing condition is stored empty instead of failing.
    return UseMeasurementCondition(SelectedConditionName(), MeasurementColumns, channels, MissingCondition::StoreEmpty);
}

std::optional<std::string> ConditionMisfit(const CPIReconstruction& condition, int width, int channels)
{
    // A width equal to columnCount fits. For example, 1824 columns fit 1824.
    if (width > condition.columnCount)
        return "image width " + std::to_string(width) + " exceeds the condition's " +
               std::to_string(condition.columnCount) + " columns";
    if (condition.channelCount < channels)
        return "condition blocks of " + std::to_string(condition.channelCount) + " rows for " +
               std::to_string(channels) + " channels";
    return std::nullopt;
}

const LabeledComponentResult* MeasureLabeledComponents6(const raster_descriptor_t& labels,
                                                        const raster_descriptor_t& data, int* count)
{
    // Each channel count keeps its own static storage, so a 6-channel call leaves 12-channel
    // results valid, and the reverse. Each call replaces its own earlier results.
    static std::vector<LabeledComponentResult> storage;
    return MeasureImage<6>(labels, data, count, storage);
}

const LabeledComponentResult* MeasureLabeledComponents12(const raster_descriptor_t& labels,
                                                         const raster_descriptor_t& data, int* count)
{
    static std::vector<LabeledComponentResult> storage;
    return MeasureImage<12>(labels, data, count, storage);
}

} // namespace qxapi
