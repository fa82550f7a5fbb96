/*
 * Subtracts a black reference from float images. DarkRow interleaves the reference's channel rows
 * into one row matching a packed pixel layout; SubtractDarkRow removes it from each packed row as
 * one run. ApplyDarkCorrection uses that pair for packed images and otherwise subtracts each
 * channel through its own view.
 */
#include <cstddef>
#include <vector>

#include "base/logging.h"
#include "base/packed_pixels.h"
#include "base/sample_bytes.h"
#include "raster_core/packed_layout.h"
#include "raw/raw_steps.h"

namespace qxapi {

namespace {

// Logs why a reference cannot correct the image.
bool ReferenceFits(const raster_descriptor_t& image, const BlackReference* black)
{
    if (black->GetChannelCount() != static_cast<unsigned>(image.channels)) {
        LogLine("number of channels mismatch between image and dark image\n");
        return false;
    }
    // A wider reference is accepted; only its first width values are used.
    if (black->GetWidth() < static_cast<unsigned>(image.size.x)) {
        LogLine("black reference narrower than the image, no dark correction\n");
        return false;
    }
    return true;
}

bool AlignedRows(const raster_descriptor_t& d)
{
    // Both the base and the line pitch must be float-aligned so that every row start, not only the
    // first, is aligned.
    return IsAlignedFor<float>(d.data) && (d.line_pitch / 8) % static_cast<int>(alignof(float)) == 0;
}

} // namespace

std::vector<float> DarkRow(const raster_descriptor_t& image, const BlackReference* black)
{
    // An empty row here makes SubtractDarkRow do nothing, as it is shorter than any non-empty run.
    if (!black || !HasFloatSamples(image) || !ReferenceFits(image, black))
        return {};
    const int channels = image.channels;
    const int width = image.size.x;
    std::vector<float> row(static_cast<std::size_t>(width) * channels);
    for (int c = 0; c < channels; ++c) {
        const float* values = black->GetChannelRow(c);
        for (int x = 0; x < width; ++x)
            row[static_cast<std::size_t>(x) * channels + c] = values[x];
    }
    return row;
}

void SubtractDarkRow(const raster_descriptor_t& image, const std::vector<float>& row)
{
    const int run = image.size.x * image.channels;
    // The row is matched against the first width × channels samples of each line, so non-packed
    // images are left untouched.
    if (!HasFloatSamples(image) || !is_packed(image) || row.size() < static_cast<std::size_t>(run))
        return;
    const float* __restrict dark = row.data();
    const bool aligned = AlignedRows(image);
    for (int y = 0; y < image.size.y; ++y) {
        unsigned char* line = get_sl_pointer(image, y);
        if (aligned) {
            float* __restrict p = reinterpret_cast<float*>(line);
            for (int i = 0; i < run; ++i)
                p[i] -= dark[i];
        } else {
            for (int i = 0; i < run; ++i)
                StoreSample(line + 4 * i, LoadSample<float>(line + 4 * i) - dark[i]);
        }
    }
}

void ApplyDarkCorrection(const raster_descriptor_t& binned, const BlackReference* black)
{
    if (!black || !HasFloatSamples(binned))
        return;
    if (is_packed(binned)) {
        SubtractDarkRow(binned, DarkRow(binned, black));
        return;
    }
    // Checked here because this path reads the reference directly instead of going through
    // DarkRow.
    if (!ReferenceFits(binned, black))
        return;
    for (int c = 0; c < binned.channels; ++c) {
        const raster_descriptor_t view = binned.get_channel_descriptor(static_cast<unsigned>(c));
        const float* values = black->GetChannelRow(c);
        const std::ptrdiff_t step = view.pixel_pitch / 8;
        for (int y = 0; y < view.size.y; ++y) {
            unsigned char* line = get_sl_pointer(view, y);
            for (int x = 0; x < view.size.x; ++x)
                StoreSample(line + x * step, LoadSample<float>(line + x * step) - values[x]);
        }
    }
}

} // namespace qxapi
