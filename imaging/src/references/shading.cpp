#include "references/shading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/channel_threads.h"
#include "base/config_store.h"
#include "base/logging.h"
#include "base/packed_pixels.h"
#include "base/sample_bytes.h"
#include "raster_core/packed_layout.h"
#include "references/column_means.h"
#include "references/target_levels.h"

namespace qxapi {

namespace {

// Rows a stripe thread of the correction takes at least.
constexpr int StripeRows = 64;

// Logs why the correction cannot run.
bool UsableInputs(const raster_descriptor_t& image, const WhiteReference* white)
{
    if (!white) {
        LogLine("no white reference, shading correction skipped\n");
        return false;
    }
    if (!HasByteAlignedFloatSamples(image)) {
        LogLine("shading correction: float image expected\n");
        return false;
    }
    return true;
}

// Corrects channel c of the image with reference[c] and target[c] (one value
// per column each).
void CorrectChannels(const raster_descriptor_t& image, const std::vector<const float*>& reference,
                     const std::vector<const float*>& target, float minLevel)
{
    const int channels = image.channels;
    const int width = image.size.x;
    // Packed rows are one run of width x channels samples: one kernel pass
    // over that run corrects every channel.
    if (!is_packed(image)) {
        for (int c = 0; c < channels; ++c)
            ApplyShadingFloat(image.get_channel_descriptor(static_cast<unsigned>(c)), reference[c], target[c],
                              minLevel);
        return;
    }
    const std::size_t run = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    std::vector<float> interleaved_reference(run);
    std::vector<float> interleaved_target(run);
    for (int c = 0; c < channels; ++c)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(x) * channels + c;
            interleaved_reference[i] = reference[c][x];
            interleaved_target[i] = target[c][x];
        }
    ApplyShadingFloat(whole_row_view(image), interleaved_reference.data(), interleaved_target.data(), minLevel);
}

std::vector<const float*> Pointers(const std::vector<std::vector<float>>& rows, int count)
{
    std::vector<const float*> pointers;
    for (int c = 0; c < count; ++c)
        pointers.push_back(rows[static_cast<std::size_t>(c)].data());
    return pointers;
}

void PaintRow(const raster_descriptor_t& image, double row)
{
    if (!(row >= 0.0 && row < image.size.y))
        return;
    const int y = static_cast<int>(row);
    for (int c = 0; c < image.channels; ++c) {
        const raster_descriptor_t view = image.get_channel_descriptor(static_cast<unsigned>(c));
        unsigned char* line = get_sl_pointer(view, y);
        for (int x = 0; x < view.size.x; ++x)
            StoreSample(line + static_cast<std::ptrdiff_t>(x) * (view.pixel_pitch / 8), 255.0f);
    }
}

int ApplyDynamicShading(const raster_descriptor_t& image, const std::vector<double>& targetLevels,
                        const WhiteReferenceParameters& parameters, float minLevel)
{
    const double syncpos = GetConfigDouble(config_keys::SyncPos, -1.0);
    if (!(syncpos >= 0.0)) {
        LogLine("sync pos is invalid (marker not detected?)\n");
        return 0;
    }
    const std::vector<std::vector<float>> targets = ComputeTargetLevelProfiles(targetLevels, image);
    if (targets.empty()) {
        LogLine("failed to compute target levels");
        return 0;
    }
    const double start = parameters.start;
    const double end = parameters.end;
    if (!(start >= -1e9) || !(end >= -1e9) || start > end) {
        LogLine("reference area for dynamic shading was not set or is invalid");
        return 0;
    }

    // The resolution is in pixels per inch.
    const double ppmm = image.resolution.y / 25.4;
    const double first_row = std::trunc(ppmm * start + syncpos + 0.5);
    const double last_row = std::trunc(ppmm * end + syncpos + 0.5);
    const double first = std::max(first_row, 0.0);
    const double last = std::min(last_row, static_cast<double>(image.size.y) - 1.0);
    if (!(first <= last)) {
        LogLine("reference area for dynamic shading lies outside the image\n");
        return 0;
    }

    // Every band is measured before any channel is corrected.
    std::vector<std::vector<float>> means;
    for (int c = 0; c < image.channels; ++c) {
        means.push_back(ColumnMeanRange<float>(image.get_channel_descriptor(static_cast<unsigned>(c)),
                                               static_cast<int>(first), static_cast<int>(last), 1.0));
        if (means.back().size() < static_cast<std::size_t>(image.size.x)) {
            LogLine("reference area for dynamic shading lies outside the image\n");
            return 0;
        }
    }
    CorrectChannels(image, Pointers(means, image.channels), Pointers(targets, image.channels), minLevel);

    if (parameters.showArea) {
        PaintRow(image, first_row);
        PaintRow(image, last_row);
    }
    return 0;
}

// The kernel over a contiguous run; a clone per instruction-set level is
// chosen at load time (the division dominates).
__attribute__((target_clones("arch=x86-64-v3", "default")))
void ShadeRun(float* __restrict p, const float* __restrict r, const float* __restrict t, float minLevel, int count)
{
    if (minLevel > 0.0f) {
        for (int x = 0; x < count; ++x)
            p[x] = r[x] <= minLevel ? p[x] : (t[x] * p[x]) / r[x];
    } else {
        for (int x = 0; x < count; ++x)
            p[x] = (t[x] * p[x]) / r[x];
    }
}

} // namespace

void ApplyShadingFloat(const raster_descriptor_t& view, const float* reference, const float* target, float minLevel)
{
    const int width = view.size.x;
    const std::ptrdiff_t step = view.pixel_pitch / 8;
    const auto rows = [&](int first, int count) {
        for (int y = first; y < first + count; ++y) {
            unsigned char* line = get_sl_pointer(view, y);
            if (step == static_cast<std::ptrdiff_t>(sizeof(float)) && IsAlignedFor<float>(line)) {
                ShadeRun(reinterpret_cast<float*>(line), reference, target, minLevel, width);
                continue;
            }
            for (int x = 0; x < width; ++x) {
                unsigned char* at = line + x * step;
                if (minLevel <= 0.0f || reference[x] > minLevel)
                    StoreSample(at, (target[x] * LoadSample<float>(at)) / reference[x]);
            }
        }
    };
    if (const int stripes = StripeCount(view.size.y, StripeRows); stripes == 1)
        rows(0, view.size.y);
    else
        RunStripeThreads(view.size.y, stripes, rows);
}

int ApplyStaticShading(const raster_descriptor_t& image, const std::vector<double>& targetLevels,
                       WhiteReference* white)
{
    if (!UsableInputs(image, white))
        return 0;
    const std::vector<std::vector<float>>* profiles = white->GetProfiles();
    bool fits = white->GetWidth() == image.size.x && white->GetChannelCount() >= image.channels && profiles &&
                profiles->size() >= static_cast<std::size_t>(image.channels);
    for (int c = 0; fits && c < image.channels; ++c)
        fits = (*profiles)[static_cast<std::size_t>(c)].size() >= static_cast<std::size_t>(image.size.x);
    if (!fits) {
        LogLine("shading correction: size mismatch\n");
        return 0;
    }
    const float minLevel = static_cast<float>(white->GetParameters()->minLevel);
    const std::vector<std::vector<float>> targets = ComputeTargetLevelProfiles(targetLevels, image);
    if (targets.empty()) {
        LogLine("failed to compute target levels");
        return 0;
    }
    CorrectChannels(image, Pointers(*profiles, image.channels), Pointers(targets, image.channels), minLevel);
    return 0;
}

int ApplyShadingCorrection(const raster_descriptor_t& image, const std::vector<double>& targetLevels,
                           WhiteReference* white)
{
    if (!UsableInputs(image, white))
        return 0;
    const WhiteReferenceParameters parameters = *white->GetParameters();
    const float minLevel = static_cast<float>(parameters.minLevel);
    if (!white->IsShadingEnabled())
        return 0;
    if (white->IsParametric() == 0)
        return ApplyStaticShading(image, targetLevels, white);
    return ApplyDynamicShading(image, targetLevels, parameters, minLevel);
}

} // namespace qxapi
