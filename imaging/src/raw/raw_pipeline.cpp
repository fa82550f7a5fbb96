#include "raw/raw_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <sched.h>

#include <opencv2/imgproc.hpp>

#include <qxapi/IImageManager.h>

#include "base/api_error.h"
#include "base/block_pool.h"
#include "base/channel_threads.h"
#include "base/config_store.h"
#include "base/logging.h"
#include "raster_core/packed_layout.h"
#include "raw/raw_steps.h"
#include "references/shading.h"
#include "raw/sync_marker.h"
#include "references/target_levels.h"

namespace qxapi {

namespace {

constexpr const char* kStep = "RawToMultichannel";
constexpr int kAllRows = 1000000;
constexpr int kStripeRows = 64; // binned rows a stripe thread takes at least
constexpr int kCachedRows = 4;  // binned rows corrected while they are in the first- or second-level cache

// Binning scale onto the 0..256 scale of 8-bit codes.
double BinningScale(bool sixteenBitMode, const raster_descriptor_t& work)
{
    if (sixteenBitMode)
        return 1.0 / 128.0;
    if (work.bits_per_sample == 16)
        return work.sample_encoding == encoding_signed ? 1.0 / 128.0
               : work.sample_encoding == encoding_unsigned ? 1.0 / 256.0
                                                           : 1.0;
    return 1.0;
}

// The CPUs the process may run on: stripe threads beyond them only add
// thread starts and switches.
int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return MaxStripeThreads;
    return std::max(CPU_COUNT(&set), 1);
}

std::shared_ptr<image_t> CreateOutputImage(int width, int height, double resX, std::uint32_t channelOrg)
{
    try {
        return CreateFloatImage(width, height, resX, resX, channelOrg);
    } catch (const std::bad_alloc&) {
        LogLine("could not create new interpreter image\n");
        return {};
    }
}

// The gamma step's exponent, read before any work; none when the step is
// off. An exponent that is not above 0 would turn every sample white (or
// NaN), so it is refused.
std::optional<double> GammaExponent()
{
    if (!GetConfigBool("gamma_correction", false))
        return std::nullopt;
    const double gamma = GetConfigDouble("gamma_value", 1.0);
    if (!(gamma > 0.0))
        throw IImageManager::Exception(
            OriginText("gamma_value: expected a value above 0", "raw_pipeline", kStep), InvalidParameter);
    return gamma;
}

void ApplyGammaStep(const raster_descriptor_t& output, std::optional<double> exponent)
{
    if (!exponent)
        return;
    const double gamma = *exponent;
    if (gamma == 1.0 || output.sample_encoding != encoding_float) {
        LogLine("gamma 1.0 or no float output, not doing gamma correction");
        return;
    }
    ApplyGamma(output, gamma);
}

} // namespace

std::shared_ptr<image_t> RawToMultichannel(const raster_descriptor_t& raw, WhiteReference* white,
                                           BlackReference* black)
{
    CheckRawImage(raw, kStep);
    const std::optional<double> gamma = GammaExponent();

    // 1. Unpacking into a working image; the caller's raw is only read.
    const bool sixteen_bit = GetConfigString("camoutputmode", "8bit/ch") != "8bit/ch";
    std::shared_ptr<image_t> working;
    if (sixteen_bit)
        working = UnpackPairedBytes(raw);
    raster_descriptor_t work = working ? working->get_descriptor() : raw;

    // 2. Rows per bin and the binned height.
    const double m = work.resolution.y / work.resolution.x;
    const double rows_per_bin = std::max(m, 1.0);
    if (!(rows_per_bin < static_cast<double>(work.size.y) + 1.0))
        ThrowRawError("raw image: expected at least as many rows as one bin holds (resY / resX)", kStep);
    const int t = static_cast<int>(rows_per_bin);
    const int hb = work.size.y / t;
    const int width = work.size.x;
    const double output_height = hb / (m / t) + 0.5;
    const std::int64_t output_width = sixteen_bit ? 2 * static_cast<std::int64_t>(width) : width;
    CheckSquarePixelResampling(m, output_width, std::trunc(output_height), kStep);
    if (!(output_height < std::numeric_limits<std::int32_t>::max()) ||
        output_width > std::numeric_limits<std::int32_t>::max() / 96)
        ThrowRawError("raw image: expected a size and resolutions that give an output image within 2^31 rows "
                      "and row bits",
                      kStep);

    // 3. Optional linearisation of 8-bit codes.
    if (GetConfigInt("inverse_gamma_corr", 0) > 0) {
        working = ConvertThroughTable(work, nullptr);
        work = working->get_descriptor();
    }

    // 8. The output image. When binning alone already gives square pixels
    // the resampling would copy, so the rows are binned into the output.
    const bool binned_is_output = output_width == width && static_cast<int>(output_height) == hb;
    std::shared_ptr<image_t> output = CreateOutputImage(static_cast<int>(output_width),
                                                        static_cast<int>(output_height), work.resolution.x,
                                                        raw.channel_org);
    if (!output)
        return {};
    const raster_descriptor_t& out = output->get_descriptor();

    // 4, 5. Binning (with 6).
    std::shared_ptr<image_t> binned_image =
        binned_is_output ? output
                         : CreateFloatImage(width, hb, work.resolution.x, work.resolution.y / m, raw.channel_org);
    const raster_descriptor_t& binned = binned_image->get_descriptor();
    const int max_rows = GetConfigString("vertswbinning", "average") == "average" ? kAllRows : 1;
    const double scale = BinningScale(sixteen_bit, work);

    // 6. Dark correction, applied to each binned row while it is in cache.
    std::vector<float> dark;
    if (black && black->IsValid())
        dark = DarkRow(binned, black);
    // Columns [x0, x0 + columns) of binned rows [first, first + rows).
    const auto bin_section = [&](int x0, int columns, int first, int rows) {
        std::vector<float> section_dark;
        if (!dark.empty() && x0 > 0)
            section_dark.assign(dark.begin() + 3 * static_cast<std::ptrdiff_t>(x0), dark.end());
        const std::vector<float>* row_dark = dark.empty() ? nullptr : x0 > 0 ? &section_dark : &dark;
        BinRows(work.get_section_descriptor({x0, first * t}, {columns, rows * t}), t,
                binned.get_section_descriptor({x0, first}, {columns, rows}), scale, max_rows, row_dark);
    };
    const auto bin_stripe = [&](int first, int rows) { bin_section(0, width, first, rows); };
    const int stripes = std::min(StripeCount(hb, kStripeRows), UsableCores());
    const auto on_stripes = [&](int rows, const std::function<void(int, int)>& body) {
        if (stripes == 1)
            body(0, rows);
        else
            RunPooledStripes(rows, stripes, body);
    };

    // 7.
    if (GetConfigInt("ctfilter", 0) != 0)
        LogLine("warning: ctfilter is deprecated");

    const float reduce = GetConfigFloat("temp_reduce", 100.0f);
    if (binned_is_output && !(reduce < 100.0f)) {
        // 11, 12 with the binning: the marker's strip and the shading band
        // are binned first, then every row is binned and corrected while it
        // is in cache (rows binned twice get the same values).
        // Pairs, not bindings: the lambdas capture them.
        const std::pair<int, int> strip = MarkerStripColumns(out);
        if (strip.second > strip.first)
            on_stripes(hb, [&](int first, int rows) { bin_section(strip.first, strip.second - strip.first, first, rows); });
        DetectSyncPosition(output);
        if (const std::pair<int, int> band = ShadingBandRows(out, white); band.first <= band.second)
            on_stripes(band.second - band.first + 1, [&](int first, int rows) { bin_stripe(band.first + first, rows); });
        const ShadingPass shading = PrepareShading(out, ComputeShadingTargetLevels(), white);
        if (!shading.Active()) {
            on_stripes(hb, bin_stripe);
        } else {
            // Each block of rows is binned into a buffer of the thread's and
            // written out corrected.
            const raster_descriptor_t block_layout =
                make_packed_descriptor({width, kCachedRows}, 3, 32, encoding_float, out.channel_org, out.resolution)
                    .value();
            on_stripes(hb, [&](int first, int rows) {
                const PooledBuffer memory(static_cast<std::size_t>(width) * 3 * kCachedRows * sizeof(float));
                raster_descriptor_t buffer = block_layout;
                buffer.data = memory.data();
                for (int y = first; y < first + rows; y += kCachedRows) {
                    const int block = std::min(kCachedRows, first + rows - y);
                    BinRows(work.get_section_descriptor({0, y * t}, {width, block * t}), t,
                            buffer.get_section_descriptor({0, 0}, {width, block}), scale, max_rows,
                            dark.empty() ? nullptr : &dark);
                    shading.CorrectRowsFrom(buffer, y, block);
                }
            });
        }
        working.reset();
        shading.Finish();
    } else {
        on_stripes(hb, bin_stripe);
        working.reset();

        // 9. Square pixels (and the full width in 16-bit mode).
        if (!binned_is_output)
            ResampleImage(binned, out, cv::INTER_CUBIC);
        binned_image.reset();

        // 10. Optional vertical reduction.
        ReduceVerticalResolution(out, reduce);

        // 11, 12. Sync marker and shading.
        DetectSyncPosition(output);
        ApplyShadingCorrection(out, ComputeShadingTargetLevels(), white);
    }

    // 13. Gamma.
    ApplyGammaStep(out, gamma);
    return output;
}

} // namespace qxapi
