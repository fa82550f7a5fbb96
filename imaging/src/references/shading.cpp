#include "references/shading.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <immintrin.h>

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

// A pass correcting channel c of the image with reference[c] and target[c]
// (one value per column each). Packed rows are one run of width x channels
// samples: one kernel pass over that run corrects every channel.
ShadingPass MakePass(const raster_descriptor_t& image, const std::vector<const float*>& reference,
                     const std::vector<const float*>& target, float minLevel)
{
    const int channels = image.channels;
    const int width = image.size.x;
    std::vector<std::vector<float>> references;
    std::vector<std::vector<float>> targets;
    if (!is_packed(image)) {
        for (int c = 0; c < channels; ++c) {
            references.emplace_back(reference[c], reference[c] + width);
            targets.emplace_back(target[c], target[c] + width);
        }
        return ShadingPass(image, std::move(references), std::move(targets), minLevel);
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
    references.push_back(std::move(interleaved_reference));
    targets.push_back(std::move(interleaved_target));
    return ShadingPass(image, std::move(references), std::move(targets), minLevel);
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

bool ValidBandEnds(const WhiteReferenceParameters& parameters)
{
    return parameters.start >= -1e9 && parameters.end >= -1e9 && parameters.start <= parameters.end;
}

// The rows of the band (unclipped) after the sync position; the resolution
// is in pixels per inch.
std::pair<double, double> BandRows(const raster_descriptor_t& image, const WhiteReferenceParameters& parameters,
                                   double syncpos)
{
    const double ppmm = image.resolution.y / 25.4;
    return {std::trunc(ppmm * parameters.start + syncpos + 0.5), std::trunc(ppmm * parameters.end + syncpos + 0.5)};
}

ShadingPass PrepareDynamicShading(const raster_descriptor_t& image, const std::vector<double>& targetLevels,
                                  const WhiteReferenceParameters& parameters, float minLevel)
{
    const double syncpos = GetConfigDouble(config_keys::SyncPos, -1.0);
    if (!(syncpos >= 0.0)) {
        LogLine("sync pos is invalid (marker not detected?)\n");
        return {};
    }
    const std::vector<std::vector<float>> targets = ComputeTargetLevelProfiles(targetLevels, image);
    if (targets.empty()) {
        LogLine("failed to compute target levels");
        return {};
    }
    if (!ValidBandEnds(parameters)) {
        LogLine("reference area for dynamic shading was not set or is invalid");
        return {};
    }

    const auto [first_row, last_row] = BandRows(image, parameters, syncpos);
    const double first = std::max(first_row, 0.0);
    const double last = std::min(last_row, static_cast<double>(image.size.y) - 1.0);
    if (!(first <= last)) {
        LogLine("reference area for dynamic shading lies outside the image\n");
        return {};
    }

    // Every band is measured before any channel is corrected.
    std::vector<std::vector<float>> means;
    for (int c = 0; c < image.channels; ++c) {
        means.push_back(ColumnMeanRange<float>(image.get_channel_descriptor(static_cast<unsigned>(c)),
                                               static_cast<int>(first), static_cast<int>(last), 1.0));
        if (means.back().size() < static_cast<std::size_t>(image.size.x)) {
            LogLine("reference area for dynamic shading lies outside the image\n");
            return {};
        }
    }
    ShadingPass pass = MakePass(image, Pointers(means, image.channels), Pointers(targets, image.channels), minLevel);
    if (parameters.showArea)
        pass.PaintAfterwards({first_row, last_row});
    return pass;
}

ShadingPass PrepareStaticShading(const raster_descriptor_t& image, const std::vector<double>& targetLevels,
                                 WhiteReference* white)
{
    const std::vector<std::vector<float>>* profiles = white->GetProfiles();
    bool fits = white->GetWidth() == image.size.x && white->GetChannelCount() >= image.channels && profiles &&
                profiles->size() >= static_cast<std::size_t>(image.channels);
    for (int c = 0; fits && c < image.channels; ++c)
        fits = (*profiles)[static_cast<std::size_t>(c)].size() >= static_cast<std::size_t>(image.size.x);
    if (!fits) {
        LogLine("shading correction: size mismatch\n");
        return {};
    }
    const float minLevel = static_cast<float>(white->GetParameters()->minLevel);
    const std::vector<std::vector<float>> targets = ComputeTargetLevelProfiles(targetLevels, image);
    if (targets.empty()) {
        LogLine("failed to compute target levels");
        return {};
    }
    return MakePass(image, Pointers(*profiles, image.channels), Pointers(targets, image.channels), minLevel);
}

constexpr int ShadeChunk = 512; // samples per kernel call: the results stay in the first-level cache

// 1 / reference[x] in double.
std::vector<double> Reciprocals(const float* reference, int count)
{
    std::vector<double> inverse(static_cast<std::size_t>(count));
    for (int x = 0; x < count; ++x)
        inverse[static_cast<std::size_t>(x)] = 1.0 / static_cast<double>(reference[x]);
    return inverse;
}

// The plain formula: with minLevel > 0 a sample whose reference is at or
// below it stays.
float Shaded(float p, float r, float t, float minLevel)
{
    return minLevel > 0.0f && r <= minLevel ? p : (t * p) / r;
}

// Bits of 2^-125 and of the largest finite double: a double whose magnitude's
// bits lie outside [Lowest, Highest] is below 2^-125, infinite or NaN.
constexpr std::uint64_t LowestBits = 0x3820000000000000u;
constexpr std::uint64_t HighestBits = 0x7FEFFFFFFFFFFFFFu;

// q[x] = Shaded(p[x], r[x], t[x]), formed as d = a * (1 / r) in double and
// rounded to float, with a = t[x] * p[x] rounded to float. For finite
// non-zero a and r, a / r is never a midpoint between two floats and lies
// at least 2^-49 (relative) from one, while d is within 2^-52 of a / r: when
// a / r is a normal float or beyond the largest, d rounds to the float the
// division gives. A zero d (a zero product, an infinite reference) is the
// signed zero of the division. A lane whose d is below 2^-125, infinite or
// NaN makes the result non-zero. Eight lanes at a time, the last few divided.
// (GCC 12 takes the conversions' undefined pass-through operands for
// uninitialised values.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512vl,avx512dq")))
int QuotientRun512(const float* __restrict p, const float* __restrict r, const float* __restrict t,
                   const double* __restrict inverse, float minLevel, float* __restrict q, int count)
{
    const __m512i lowest = _mm512_set1_epi64(static_cast<long long>(LowestBits));
    const __m512i span = _mm512_set1_epi64(static_cast<long long>(HighestBits - LowestBits));
    const __m256 level = _mm256_set1_ps(minLevel);
    const bool keep = minLevel > 0.0f;
    __mmask8 outside = 0;
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256 pv = _mm256_loadu_ps(p + x);
        const __m256 a = _mm256_mul_ps(_mm256_loadu_ps(t + x), pv);
        const __m512d d = _mm512_mul_pd(_mm512_cvtps_pd(a), _mm512_loadu_pd(inverse + x));
        const __m512i m = _mm512_castpd_si512(_mm512_abs_pd(d));
        const __mmask8 kept =
            keep ? _mm256_cmp_ps_mask(_mm256_loadu_ps(r + x), level, _CMP_LE_OQ) : static_cast<__mmask8>(0);
        const __mmask8 nonzero = _mm512_mask_test_epi64_mask(_knot_mask8(kept), m, m);
        outside = _kor_mask8(outside, _mm512_mask_cmpgt_epu64_mask(nonzero, _mm512_sub_epi64(m, lowest), span));
        _mm256_storeu_ps(q + x, _mm256_mask_blend_ps(kept, _mm512_cvtpd_ps(d), pv));
    }
    for (; x < count; ++x)
        q[x] = Shaded(p[x], r[x], t[x], minLevel);
    return static_cast<int>(_cvtmask8_u32(outside));
}
#pragma GCC diagnostic pop

// The same, four lanes at a time.
__attribute__((target("avx2")))
int QuotientRun256(const float* __restrict p, const float* __restrict r, const float* __restrict t,
                   const double* __restrict inverse, float minLevel, float* __restrict q, int count)
{
    const __m256i lowest = _mm256_set1_epi64x(static_cast<long long>(LowestBits));
    const __m256i highest = _mm256_set1_epi64x(static_cast<long long>(HighestBits));
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128 level = _mm_set1_ps(minLevel);
    const __m128 keep = minLevel > 0.0f ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : _mm_setzero_ps();
    // Magnitude bits are below 2^63: signed comparisons order them.
    __m256i outside = _mm256_setzero_si256();
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128 pv = _mm_loadu_ps(p + x);
        const __m128 a = _mm_mul_ps(_mm_loadu_ps(t + x), pv);
        const __m256d d = _mm256_mul_pd(_mm256_cvtps_pd(a), _mm256_loadu_pd(inverse + x));
        const __m256i m = _mm256_castpd_si256(_mm256_and_pd(d, magnitude));
        const __m128 kept = _mm_and_ps(keep, _mm_cmp_ps(_mm_loadu_ps(r + x), level, _CMP_LE_OQ));
        const __m256i beyond = _mm256_or_si256(_mm256_cmpgt_epi64(lowest, m), _mm256_cmpgt_epi64(m, highest));
        const __m256i nonzero = _mm256_xor_si256(_mm256_cmpeq_epi64(m, _mm256_setzero_si256()),
                                                 _mm256_set1_epi64x(-1));
        const __m256i counted = _mm256_andnot_si256(_mm256_cvtepi32_epi64(_mm_castps_si128(kept)), nonzero);
        outside = _mm256_or_si256(outside, _mm256_and_si256(beyond, counted));
        _mm_storeu_ps(q + x, _mm_blendv_ps(_mm256_cvtpd_ps(d), pv, kept));
    }
    for (; x < count; ++x)
        q[x] = Shaded(p[x], r[x], t[x], minLevel);
    return _mm256_testz_si256(outside, outside) == 0;
}

using QuotientKernel = int (*)(const float*, const float*, const float*, const double*, float, float*, int);

// The widest quotient kernel the processor runs; none without AVX2.
QuotientKernel ChooseQuotientKernel()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq"))
        return QuotientRun512;
    if (__builtin_cpu_supports("avx2"))
        return QuotientRun256;
    return nullptr;
}

const QuotientKernel Quotients = ChooseQuotientKernel();

// One contiguous run corrected chunk by chunk: the double-precision quotient
// where it is exact, the division for a chunk with a lane outside its range.
void ShadeRun(float* p, const float* r, const float* t, const double* inverse, float minLevel, int count)
{
    float q[ShadeChunk];
    for (int x0 = 0; x0 < count; x0 += ShadeChunk) {
        const int n = std::min(ShadeChunk, count - x0);
        if (Quotients && Quotients(p + x0, r + x0, t + x0, inverse + x0, minLevel, q, n) == 0) {
            std::memcpy(p + x0, q, static_cast<std::size_t>(n) * sizeof(float));
            continue;
        }
        for (int x = x0; x < x0 + n; ++x)
            p[x] = Shaded(p[x], r[x], t[x], minLevel);
    }
}

// Rows [first, first + count) of a one-channel float view.
void ShadeRows(const raster_descriptor_t& view, const float* reference, const float* target, const double* inverse,
               float minLevel, int first, int count)
{
    const int width = view.size.x;
    const std::ptrdiff_t step = view.pixel_pitch / 8;
    for (int y = first; y < first + count; ++y) {
        unsigned char* line = get_sl_pointer(view, y);
        if (step == static_cast<std::ptrdiff_t>(sizeof(float)) && IsAlignedFor<float>(line)) {
            ShadeRun(reinterpret_cast<float*>(line), reference, target, inverse, minLevel, width);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            unsigned char* at = line + x * step;
            if (minLevel <= 0.0f || reference[x] > minLevel)
                StoreSample(at, (target[x] * LoadSample<float>(at)) / reference[x]);
        }
    }
}

void RunRowStripes(int height, const std::function<void(int first, int count)>& rows)
{
    if (const int stripes = StripeCount(height, StripeRows); stripes == 1)
        rows(0, height);
    else
        RunStripeThreads(height, stripes, rows);
}

} // namespace

ShadingPass::ShadingPass(const raster_descriptor_t& image, std::vector<std::vector<float>> references,
                         std::vector<std::vector<float>> targets, float minLevel)
    : image_(image), references_(std::move(references)), targets_(std::move(targets)), minLevel_(minLevel)
{
    for (const std::vector<float>& reference : references_)
        inverses_.push_back(Reciprocals(reference.data(), static_cast<int>(reference.size())));
}

void ShadingPass::CorrectRows(int first, int count) const
{
    if (references_.empty())
        return;
    if (is_packed(image_)) {
        ShadeRows(whole_row_view(image_), references_[0].data(), targets_[0].data(), inverses_[0].data(), minLevel_,
                  first, count);
        return;
    }
    for (std::size_t c = 0; c < references_.size(); ++c)
        ShadeRows(image_.get_channel_descriptor(static_cast<unsigned>(c)), references_[c].data(),
                  targets_[c].data(), inverses_[c].data(), minLevel_, first, count);
}

void ShadingPass::Finish() const
{
    if (paint_) {
        PaintRow(image_, paint_->first);
        PaintRow(image_, paint_->second);
    }
}

void ShadingPass::Run() const
{
    if (references_.empty())
        return;
    if (is_packed(image_)) {
        RunRowStripes(image_.size.y, [this](int first, int count) { CorrectRows(first, count); });
    } else {
        // Channel by channel, each on row stripes.
        for (std::size_t c = 0; c < references_.size(); ++c) {
            const raster_descriptor_t view = image_.get_channel_descriptor(static_cast<unsigned>(c));
            RunRowStripes(image_.size.y, [&](int first, int count) {
                ShadeRows(view, references_[c].data(), targets_[c].data(), inverses_[c].data(), minLevel_, first,
                          count);
            });
        }
    }
    Finish();
}

void ApplyShadingFloat(const raster_descriptor_t& view, const float* reference, const float* target, float minLevel)
{
    const std::vector<double> inverse = Reciprocals(reference, view.size.x);
    RunRowStripes(view.size.y, [&](int first, int count) {
        ShadeRows(view, reference, target, inverse.data(), minLevel, first, count);
    });
}

ShadingPass PrepareShading(const raster_descriptor_t& image, const std::vector<double>& targetLevels,
                           WhiteReference* white)
{
    if (!UsableInputs(image, white))
        return {};
    const WhiteReferenceParameters parameters = *white->GetParameters();
    const float minLevel = static_cast<float>(parameters.minLevel);
    if (!white->IsShadingEnabled())
        return {};
    if (white->IsParametric() == 0)
        return PrepareStaticShading(image, targetLevels, white);
    return PrepareDynamicShading(image, targetLevels, parameters, minLevel);
}

std::pair<int, int> ShadingBandRows(const raster_descriptor_t& image, const WhiteReference* white)
{
    const std::pair<int, int> none{0, -1};
    if (!white || !HasByteAlignedFloatSamples(image) || !white->IsShadingEnabled() || white->IsParametric() == 0)
        return none;
    const WhiteReferenceParameters parameters = *white->GetParameters();
    const double syncpos = GetConfigDouble(config_keys::SyncPos, -1.0);
    if (!(syncpos >= 0.0) || !ValidBandEnds(parameters))
        return none;
    const auto [first_row, last_row] = BandRows(image, parameters, syncpos);
    const double first = std::max(first_row, 0.0);
    const double last = std::min(last_row, static_cast<double>(image.size.y) - 1.0);
    if (!(first <= last))
        return none;
    return {static_cast<int>(first), static_cast<int>(last)};
}

int ApplyStaticShading(const raster_descriptor_t& image, const std::vector<double>& targetLevels,
                       WhiteReference* white)
{
    if (UsableInputs(image, white))
        PrepareStaticShading(image, targetLevels, white).Run();
    return 0;
}

int ApplyShadingCorrection(const raster_descriptor_t& image, const std::vector<double>& targetLevels,
                           WhiteReference* white)
{
    PrepareShading(image, targetLevels, white).Run();
    return 0;
}

} // namespace qxapi
