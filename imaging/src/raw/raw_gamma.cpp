#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/channel_threads.h"
#include "base/sample_bytes.h"
#include "raster_core/cpu_clones.h"
#include "raster_core/packed_layout.h"
#include "raw/raw_steps.h"

namespace qxapi {

namespace {

// 256 (x / 256)^gamma, the reference formula: a negative or NaN sample counts as 0.
float GammaSample(float x, double gamma)
{
    const double v = x > 0.0f ? static_cast<double>(x) : 0.0;
    return static_cast<float>(256.0 * std::pow(v / 256.0, gamma));
}

// The fast path below keeps |gamma x log2(x / 256)| within the double
// exponent range for every normal float x.
constexpr double kMaxFastGamma = 4.0;

constexpr int kChunk = 1024; // samples per kernel call

// pow(x / 256, gamma) = 2^y, y = gamma (log2 x - 8), in double precision,
// for x = 2^e m, m in [sqrt(1/2), sqrt(2)):
//   log2 m = (2 / ln 2) atanh(s), s = (m - 1) / (m + 1), |s| < 0.172:
//            the odd series to s^19 (error below 1e-17);
//   2^y    = 2^q e^f, q = y rounded, f = (y - q) ln 2, |f| <= 0.347:
//            the series to f^12 (error below 1e-15 relative).
// The result stays within a few units of the double's last place, so the
// float it rounds to is the one std::pow gives (barring exact ties).
//
// out[i] = 256 (in[i] / 256)^gamma for normal positive floats, |gamma| <=
// kMaxFastGamma. Samples that are not normal positive floats (zero,
// negative, NaN, infinite, subnormal) get a placeholder, and the result is
// non-zero when there was one. Branch-free and table-free so the compiler
// vectorises it; built for each instruction-set level (PowerRun).
[[gnu::always_inline]] inline int PowerSamples(const float* __restrict in, float* __restrict out, int count,
                                               double gamma)
{
    constexpr double ln2 = 0.69314718055994530942;
    constexpr double round_magic = 6755399441055744.0; // 1.5 x 2^52: adding it rounds to an integer
    std::int32_t special_any = 0;
    for (int i = 0; i < count; ++i) {
        std::int32_t bits;
        std::memcpy(&bits, &in[i], sizeof bits);
        const std::int32_t special = static_cast<std::uint32_t>(bits) - 0x00800000u >= 0x7F000000u;
        special_any |= special;
        bits ^= (bits ^ 0x3F800000) & -special; // placeholder 1.0

        const std::int32_t mantissa_bits = (bits & 0x7FFFFF) | 0x3F800000;
        const std::int32_t halve = mantissa_bits > 0x3FB504F3; // m above sqrt(2)
        float mantissa;
        std::memcpy(&mantissa, &mantissa_bits, sizeof mantissa);
        const double m = static_cast<double>(mantissa) * (1.0 - 0.5 * halve);
        const double s = (m - 1.0) / (m + 1.0);
        const double s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
        const double p01 = 1.0 + s2 * (1.0 / 3), p23 = 1.0 / 5 + s2 * (1.0 / 7), p45 = 1.0 / 9 + s2 * (1.0 / 11);
        const double p67 = 1.0 / 13 + s2 * (1.0 / 15), p89 = 1.0 / 17 + s2 * (1.0 / 19);
        const double series = (p01 + s4 * p23) + s8 * ((p45 + s4 * p67) + s8 * p89);
        const double exponent = static_cast<double>(((bits >> 23) & 0xFF) - 127 - 8 + halve);
        const double y = gamma * (exponent + (2.0 / ln2) * s * series);

        const double q = (y + round_magic) - round_magic;
        const double f = (y - q) * ln2;
        const double f2 = f * f, f4 = f2 * f2;
        const double a = 1.0 + f, b = 0.5 + f * (1.0 / 6), c = 1.0 / 24 + f * (1.0 / 120);
        const double d = 1.0 / 720 + f * (1.0 / 5040), e = 1.0 / 40320 + f * (1.0 / 362880);
        const double g = 1.0 / 3628800 + f * (1.0 / 39916800), h = 1.0 / 479001600;
        const double exp_f = (a + f2 * b) + f4 * ((c + f2 * d) + f4 * ((e + f2 * g) + f4 * h));
        const std::int64_t scale_bits = static_cast<std::int64_t>(static_cast<std::int32_t>(q) + 1023) << 52;
        double scale;
        std::memcpy(&scale, &scale_bits, sizeof scale);
        out[i] = static_cast<float>(256.0 * exp_f * scale);
    }
    return special_any;
}

using PowerRun = v4_clones<PowerSamples>::form;

// One channel of an interleaved row to a run and back.
template <int Stride>
void CopyStrided(const float* __restrict row, float* __restrict run, int count)
{
    for (int x = 0; x < count; ++x)
        run[x] = row[Stride * x];
}

template <int Stride>
void StoreStrided(const float* __restrict run, float* __restrict row, int count)
{
    for (int x = 0; x < count; ++x)
        row[Stride * x] = run[x];
}

// A contiguous run in place, chunk by chunk.
void GammaCorrectRun(float* run, int count, double gamma, PowerRun power)
{
    float out[kChunk];
    for (int x0 = 0; x0 < count; x0 += kChunk) {
        const int n = std::min(kChunk, count - x0);
        const float* in = run + x0;
        if (power(in, out, n, gamma) != 0)
            for (int x = 0; x < n; ++x)
                if (!std::isnormal(in[x]) || in[x] < 0.0f)
                    out[x] = GammaSample(in[x], gamma);
        std::memcpy(run + x0, out, static_cast<std::size_t>(n) * sizeof(float));
    }
}

} // namespace

void GammaCorrectChannel(raster_descriptor_t view, double gamma)
{
    const int width = view.size.x;
    const std::ptrdiff_t step = view.pixel_pitch / 8;
    if (!(std::fabs(gamma) <= kMaxFastGamma)) {
        for (int y = 0; y < view.size.y; ++y) {
            unsigned char* line = get_sl_pointer(view, y);
            for (int x = 0; x < width; ++x)
                StoreSample(line + x * step, GammaSample(LoadSample<float>(line + x * step), gamma));
        }
        return;
    }
    const PowerRun power = v4_clones<PowerSamples>::in(kernel_forms());
    if (step == static_cast<std::ptrdiff_t>(sizeof(float))) {
        bool aligned = true;
        for (int y = 0; aligned && y < view.size.y; ++y)
            aligned = IsAlignedFor<float>(get_sl_pointer(view, y));
        if (aligned) {
            for (int y = 0; y < view.size.y; ++y)
                GammaCorrectRun(reinterpret_cast<float*>(get_sl_pointer(view, y)), width, gamma, power);
            return;
        }
    }
    // Chunks of a row: the copies and the kernel stay in the first-level cache.
    float in[kChunk];
    float out[kChunk];
    const bool interleaved3 = step == 3 * static_cast<std::ptrdiff_t>(sizeof(float));
    for (int y = 0; y < view.size.y; ++y) {
        unsigned char* line = get_sl_pointer(view, y);
        const bool aligned = IsAlignedFor<float>(line);
        for (int x0 = 0; x0 < width; x0 += kChunk) {
            const int count = std::min(kChunk, width - x0);
            unsigned char* chunk = line + x0 * step;
            if (interleaved3 && aligned)
                CopyStrided<3>(reinterpret_cast<const float*>(chunk), in, count);
            else
                for (int x = 0; x < count; ++x)
                    in[x] = LoadSample<float>(chunk + x * step);
            if (power(in, out, count, gamma) != 0)
                for (int x = 0; x < count; ++x)
                    if (!std::isnormal(in[x]) || in[x] < 0.0f)
                        out[x] = GammaSample(in[x], gamma);
            if (interleaved3 && aligned)
                StoreStrided<3>(out, reinterpret_cast<float*>(chunk), count);
            else
                for (int x = 0; x < count; ++x)
                    StoreSample(chunk + x * step, out[x]);
        }
    }
}

void ApplyGamma(const raster_descriptor_t& image, double gamma)
{
    if (!image.data || image.bits_per_sample != 32 || image.sample_encoding != encoding_float || image.size.x <= 0 ||
        image.size.y <= 0)
        return;
    // Packed rows are one run of every channel: as many threads as channels
    // each take a stripe of rows, every sample read and written once.
    if (is_packed(image)) {
        const raster_descriptor_t runs = whole_row_view(image);
        RunStripeThreads(runs.size.y, image.channels, [&runs, gamma](int first, int rows) {
            GammaCorrectChannel(runs.get_section_descriptor({0, first}, {runs.size.x, rows}), gamma);
        });
        return;
    }
    // One thread per channel. The channels share cache lines: each thread
    // starts at its own share of the rows and wraps around, so the threads
    // rarely write the same lines at once.
    const int rows = image.size.y;
    RunChannelThreads(image.channels, [&image, gamma, rows](int c) {
        const raster_descriptor_t channel = image.get_channel_descriptor(static_cast<unsigned>(c));
        const int start = static_cast<int>(static_cast<long long>(rows) * c / image.channels);
        GammaCorrectChannel(channel.get_section_descriptor({0, start}, {channel.size.x, rows - start}), gamma);
        if (start > 0)
            GammaCorrectChannel(channel.get_section_descriptor({0, 0}, {channel.size.x, start}), gamma);
    });
}

} // namespace qxapi
