#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/sample_bytes.h"
#include "raster_core/packed_layout.h"
#include "base/sample_types.h"
#include "raw/raw_steps.h"

namespace qxapi {

namespace {

// Sums the first min(bin height, maxRows) rows of a one-channel view
// column by column into float accumulators and writes
// (float)(sum * scale / n) into row `row` of the one-channel float view
// `out`. Contiguous rows take the vectorisable path.
template <typename Sample>
void BinChannelRow(const raster_descriptor_t& bin, const raster_descriptor_t& out, int row, double scale,
                   int maxRows, float* __restrict sums)
{
    const int width = bin.size.x;
    const int n = std::min(bin.size.y, maxRows);
    const std::ptrdiff_t in_step = bin.pixel_pitch / 8;
    unsigned char* out_line = get_sl_pointer(out, row);
    const std::ptrdiff_t out_step = out.pixel_pitch / 8;
    const double count = n;
    const bool contiguous = in_step == static_cast<std::ptrdiff_t>(sizeof(Sample)) &&
                            out_step == static_cast<std::ptrdiff_t>(sizeof(float)) && IsAlignedFor<float>(out_line);

    // One row per bin: one pass, the sum being 0 + sample and the division
    // by 1 exact.
    if (n == 1 && contiguous && IsAlignedFor<Sample>(get_sl_pointer(bin, 0))) {
        const Sample* __restrict in = reinterpret_cast<const Sample*>(get_sl_pointer(bin, 0));
        float* __restrict o = reinterpret_cast<float*>(out_line);
        for (int x = 0; x < width; ++x)
            o[x] = static_cast<float>(static_cast<double>(0.0f + static_cast<float>(in[x])) * scale);
        return;
    }

    for (int r = 0; r < n; ++r) {
        const unsigned char* line = get_sl_pointer(bin, r);
        if (in_step == static_cast<std::ptrdiff_t>(sizeof(Sample)) && IsAlignedFor<Sample>(line)) {
            const Sample* __restrict in = reinterpret_cast<const Sample*>(line);
            if (r == 0)
                for (int x = 0; x < width; ++x)
                    sums[x] = 0.0f + static_cast<float>(in[x]);
            else
                for (int x = 0; x < width; ++x)
                    sums[x] += static_cast<float>(in[x]);
        } else {
            for (int x = 0; x < width; ++x) {
                const float v = static_cast<float>(LoadSample<Sample>(line + x * in_step));
                sums[x] = (r == 0 ? 0.0f : sums[x]) + v;
            }
        }
    }

    if (contiguous) {
        float* __restrict o = reinterpret_cast<float*>(out_line);
        if ((n & (n - 1)) == 0) {
            // Dividing by a power of two is multiplying by its exact inverse.
            const double inverse = 1.0 / count;
            for (int x = 0; x < width; ++x)
                o[x] = static_cast<float>(static_cast<double>(sums[x]) * scale * inverse);
        } else {
            for (int x = 0; x < width; ++x)
                o[x] = static_cast<float>(static_cast<double>(sums[x]) * scale / count);
        }
    } else {
        for (int x = 0; x < width; ++x)
            StoreSample(out_line + x * out_step, static_cast<float>(static_cast<double>(sums[x]) * scale / count));
    }
}

template <typename Sample>
void BinAllRows(const raster_descriptor_t& raw, int t, const raster_descriptor_t& binned, double scale, int maxRows)
{
    const int rows = binned.size.y;
    // Three channels side by side in both images: each row is one run.
    if (raw.channels == 3 && is_packed(raw) && is_packed(binned)) {
        const raster_descriptor_t in = whole_row_view(raw);
        const raster_descriptor_t out = whole_row_view(binned);
        std::vector<float> sums(static_cast<std::size_t>(in.size.x));
        for (int i = 0; i < rows; ++i)
            BinChannelRow<Sample>(in.get_section_descriptor({0, i * t}, {in.size.x, t}), out, i, scale, maxRows,
                                  sums.data());
        return;
    }
    std::vector<float> sums(static_cast<std::size_t>(raw.size.x));
    for (int c = 0; c < 3; ++c) {
        const raster_descriptor_t in = raw.get_channel_descriptor(c < raw.channels ? static_cast<unsigned>(c) : 0u);
        const raster_descriptor_t out = binned.get_channel_descriptor(static_cast<unsigned>(c));
        for (int i = 0; i < rows; ++i)
            BinChannelRow<Sample>(in.get_section_descriptor({0, i * t}, {in.size.x, t}), out, i, scale, maxRows,
                                  sums.data());
    }
}

} // namespace

void BinRows(const raster_descriptor_t& raw, int rowsPerBin, const raster_descriptor_t& binned, double scale,
             int maxRows)
{
    CheckRawImage(raw, "BinRows");
    if (binned.channels != 3 || binned.bits_per_sample != 32 || binned.sample_encoding != encoding_float ||
        !binned.data || rowsPerBin < 1 || maxRows < 1 || binned.size.x != raw.size.x ||
        static_cast<std::int64_t>(binned.size.y) * rowsPerBin > raw.size.y)
        ThrowRawError("raw image: expected a 3-channel float binned image as wide as the raw, at most height / t high",
                      "BinRows");

    // Every sample type without a kernel of its own is read as bytes.
    const auto bin = [&]<typename Sample>(SampleType<Sample>) {
        BinAllRows<Sample>(raw, rowsPerBin, binned, scale, maxRows);
    };
    DispatchSampleType<float, std::uint16_t, std::int16_t>(raw, bin, [&] { bin(SampleType<std::uint8_t>{}); });
}

} // namespace qxapi
