#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "base/sample_bytes.h"
#include "raster_core/cpu_clones.h"
#include "raster_core/packed_layout.h"
#include "base/sample_types.h"
#include "raw/raw_steps.h"

namespace qxapi {

namespace {

constexpr int kChunk = 2048; // samples summed per pass: the sums stay in the first-level cache

// scale / n as a float when every (float)(sum * scale / n) of the double
// formula equals sum * factor in float: integer samples (sums of up to 64
// of them are exact in float), n and scale powers of two (the product is
// exact). 0 otherwise.
template <typename Sample>
float ExactFactor(double scale, int n)
{
    if constexpr (!std::is_integral_v<Sample>)
        return 0.0f;
    int exponent = 0;
    if ((n & (n - 1)) != 0 || n > 64 || !(std::frexp(scale, &exponent) == 0.5) || exponent < -60 || exponent > 60)
        return 0.0f;
    return static_cast<float>(scale / n);
}

// out[x] = (in_0[x] + ... + in_(n-1)[x]) * factor - dark[x] (no dark: the
// sum times the factor), the sums formed in float from the first row on.
template <typename Sample, bool Dark>
[[gnu::always_inline]] inline void BinExactRun(const unsigned char* first, std::ptrdiff_t line, int n, int count,
                                               float factor, const float* __restrict dark, float* __restrict out)
{
    const auto row = [&](int r) { return reinterpret_cast<const Sample*>(first + r * line); };
    const auto finish = [&](float sum, int x) { return Dark ? sum * factor - dark[x] : sum * factor; };
    if (n == 1) {
        const Sample* __restrict in = row(0);
        for (int x = 0; x < count; ++x)
            out[x] = finish(static_cast<float>(in[x]), x);
        return;
    }
    float sums[kChunk];
    for (int x0 = 0; x0 < count; x0 += kChunk) {
        const int m = std::min(kChunk, count - x0);
        const Sample* __restrict in = row(0) + x0;
        for (int x = 0; x < m; ++x)
            sums[x] = static_cast<float>(in[x]);
        for (int r = 1; r < n - 1; ++r) {
            const Sample* __restrict next = row(r) + x0;
            for (int x = 0; x < m; ++x)
                sums[x] += static_cast<float>(next[x]);
        }
        const Sample* __restrict last = row(n - 1) + x0;
        for (int x = 0; x < m; ++x)
            out[x0 + x] = finish(sums[x] + static_cast<float>(last[x]), x0 + x);
    }
}

// Subtracts dark[x] from a float row (the dark correction's arithmetic).
void SubtractRow(unsigned char* line, std::ptrdiff_t step, int width, const float* dark)
{
    for (int x = 0; x < width; ++x)
        StoreSample(line + x * step, LoadSample<float>(line + x * step) - dark[x]);
}

// Sums the first min(bin height, maxRows) rows of a one-channel view
// column by column into float accumulators and writes
// (float)(sum * scale / n) into row `row` of the one-channel float view
// `out`, less dark[x] when `dark` is given. Contiguous rows take the
// vectorisable paths.
template <typename Sample>
void BinChannelRow(const raster_descriptor_t& bin, const raster_descriptor_t& out, int row, double scale,
                   int maxRows, float* __restrict sums, const float* dark)
{
    const int width = bin.size.x;
    const int n = std::min(bin.size.y, maxRows);
    const std::ptrdiff_t in_step = bin.pixel_pitch / 8;
    unsigned char* out_line = get_sl_pointer(out, row);
    const std::ptrdiff_t out_step = out.pixel_pitch / 8;
    const double count = n;
    const bool contiguous = in_step == static_cast<std::ptrdiff_t>(sizeof(Sample)) &&
                            out_step == static_cast<std::ptrdiff_t>(sizeof(float)) && IsAlignedFor<float>(out_line);
    const std::ptrdiff_t in_line = bin.line_pitch / 8;
    const bool aligned_rows = IsAlignedFor<Sample>(get_sl_pointer(bin, 0)) &&
                              in_line % static_cast<std::ptrdiff_t>(alignof(Sample)) == 0;

    if (const float factor = ExactFactor<Sample>(scale, n); factor != 0.0f && contiguous && aligned_rows) {
        float* o = reinterpret_cast<float*>(out_line);
        if (dark)
            avx2_clones<BinExactRun<Sample, true>>::in(kernel_forms())(get_sl_pointer(bin, 0), in_line, n, width,
                                                                        factor, dark, o);
        else
            avx2_clones<BinExactRun<Sample, false>>::in(kernel_forms())(get_sl_pointer(bin, 0), in_line, n, width,
                                                                         factor, nullptr, o);
        return;
    }

    // One row per bin: one pass, the sum being 0 + sample and the division
    // by 1 exact.
    if (n == 1 && contiguous && IsAlignedFor<Sample>(get_sl_pointer(bin, 0))) {
        const Sample* __restrict in = reinterpret_cast<const Sample*>(get_sl_pointer(bin, 0));
        float* __restrict o = reinterpret_cast<float*>(out_line);
        for (int x = 0; x < width; ++x)
            o[x] = static_cast<float>(static_cast<double>(0.0f + static_cast<float>(in[x])) * scale);
        if (dark)
            SubtractRow(out_line, out_step, width, dark);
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
    if (dark)
        SubtractRow(out_line, out_step, width, dark);
}

template <typename Sample>
void BinAllRows(const raster_descriptor_t& raw, int t, const raster_descriptor_t& binned, double scale, int maxRows,
                const std::vector<float>* dark)
{
    const int rows = binned.size.y;
    // Three channels side by side in both images: each row is one run, and
    // the dark row is subtracted from it while it is in cache.
    if (raw.channels == 3 && is_packed(raw) && is_packed(binned)) {
        const raster_descriptor_t in = whole_row_view(raw);
        const raster_descriptor_t out = whole_row_view(binned);
        const bool fused = dark && dark->size() >= static_cast<std::size_t>(out.size.x);
        // Written before it is read; left uninitialised.
        const std::unique_ptr<float[]> sums(new float[static_cast<std::size_t>(in.size.x)]);
        for (int i = 0; i < rows; ++i)
            BinChannelRow<Sample>(in.get_section_descriptor({0, i * t}, {in.size.x, t}), out, i, scale, maxRows,
                                  sums.get(), fused ? dark->data() : nullptr);
        return;
    }
    std::vector<float> sums(static_cast<std::size_t>(raw.size.x));
    for (int c = 0; c < 3; ++c) {
        const raster_descriptor_t in = raw.get_channel_descriptor(c < raw.channels ? static_cast<unsigned>(c) : 0u);
        const raster_descriptor_t out = binned.get_channel_descriptor(static_cast<unsigned>(c));
        for (int i = 0; i < rows; ++i)
            BinChannelRow<Sample>(in.get_section_descriptor({0, i * t}, {in.size.x, t}), out, i, scale, maxRows,
                                  sums.data(), nullptr);
    }
    if (dark)
        SubtractDarkRow(binned, *dark);
}

} // namespace

void BinRows(const raster_descriptor_t& raw, int rowsPerBin, const raster_descriptor_t& binned, double scale,
             int maxRows, const std::vector<float>* dark)
{
    CheckRawImage(raw, "BinRows");
    if (binned.channels != 3 || binned.bits_per_sample != 32 || binned.sample_encoding != encoding_float ||
        !binned.data || rowsPerBin < 1 || maxRows < 1 || binned.size.x != raw.size.x ||
        static_cast<std::int64_t>(binned.size.y) * rowsPerBin > raw.size.y)
        ThrowRawError("raw image: expected a 3-channel float binned image as wide as the raw, at most height / t high",
                      "BinRows");

    // Every sample type without a kernel of its own is read as bytes.
    const auto bin = [&]<typename Sample>(SampleType<Sample>) {
        BinAllRows<Sample>(raw, rowsPerBin, binned, scale, maxRows, dark);
    };
    DispatchSampleType<float, std::uint16_t, std::int16_t>(raw, bin, [&] { bin(SampleType<std::uint8_t>{}); });
}

} // namespace qxapi
