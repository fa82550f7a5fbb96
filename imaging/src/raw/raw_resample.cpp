/*
 * Checks and performs the resampling of float pipeline images with OpenCV.
 * CheckSquarePixelResampling refuses bad ratios and oversized outputs before any allocation.
 * ResampleImage wraps both descriptors as CV_32FC3 headers over their own memory and has
 * cv::resize write straight into the destination. ReduceVerticalResolution calls ResampleImage
 * twice, through a temporary image.
 */
#include <cstdint>
#include <sstream>
#include <string>

#include <opencv2/imgproc.hpp>

#include "base/image_limits.h"
#include "base/packed_pixels.h"
#include "raster_core/packed_layout.h"
#include "raw/raw_steps.h"

namespace qxapi {

namespace {

// m = resY / resX as "a:b" with the smaller side 1.
std::string RatioText(double m)
{
    std::ostringstream text;
    // Up to ten significant digits, so m = 0.25 prints "1:4" and m = 2 prints "2:1".
    text.precision(10);
    if (m < 1.0)
        text << "1:" << 1.0 / m;
    else
        text << m << ":1";
    return text.str();
}

// A 3-channel float header over the image's own memory and line pitch.
cv::Mat Wrap(const raster_descriptor_t& d)
{
    // The descriptor's line pitch is in bits, and OpenCV wants the row step in bytes.
    return cv::Mat(d.size.y, d.size.x, CV_32FC3, d.data, static_cast<std::size_t>(d.line_pitch / 8));
}

} // namespace

void CheckSquarePixelResampling(double m, std::int64_t width, double height, const char* step)
{
    // Accepts 1/64 <= m <= 64. The negated test also refuses NaN.
    if (!(m >= 1.0 / MaxResolutionRatio && m <= MaxResolutionRatio))
        ThrowRawError("raw image: expected a vertical to horizontal resolution ratio between " +
                          RatioText(1.0 / MaxResolutionRatio) + " and " + RatioText(MaxResolutionRatio) + ", found " +
                          RatioText(m),
                      step);
    constexpr double pixelBytes = 3 * sizeof(float);
    // Formed in double so large sizes cannot overflow. For example, 10000 x 20000 pixels x 12
    // bytes is 2.4e9 bytes.
    if (!(static_cast<double>(width) * height * pixelBytes <= static_cast<double>(MaxImageBytes)))
        ThrowRawError("raw image: expected square pixels within " + std::to_string(MaxImageBytes >> 30) +
                          " GiB, found more at a vertical to horizontal resolution ratio of " + RatioText(m),
                      step);
}

void ResampleImage(const raster_descriptor_t& from, const raster_descriptor_t& to, int interpolation)
{
    if (!HasPackedFloatTriples(from) || !HasPackedFloatTriples(to))
        ThrowRawError("raw image: expected packed 3-channel float images to resample", "ResampleImage");
    const cv::Mat source = Wrap(from);
    cv::Mat destination = Wrap(to);
    // The destination has the wanted size and type, so resize writes into it.
    cv::resize(source, destination, destination.size(), 0.0, 0.0, interpolation);
    // If resize had reallocated the destination, its data would no longer be the output's memory.
    if (destination.data != to.data)
        ThrowRawError("raw image: resampling did not write the output image", "ResampleImage");
}

void ReduceVerticalResolution(const raster_descriptor_t& image, float percentage)
{
    if (!(percentage < 100.0f))
        return;
    // For example, 1000 rows at 50 percent give 500 rows.
    const double reduced = static_cast<double>(static_cast<float>(image.size.y) * percentage) / 100.0;
    // Zero, negative or NaN percentages, or a tiny height, leave the image unchanged.
    if (!(reduced >= 1.0))
        return;
    const std::shared_ptr<image_t> temporary = CreateFloatImage(image.size.x, static_cast<int>(reduced),
                                                                image.resolution.x, image.resolution.y,
                                                                image.channel_org);
    ResampleImage(image, temporary->get_descriptor(), cv::INTER_NEAREST);
    // Scaling back to the original height keeps the image's size but drops the vertical detail
    // lost in the nearest-neighbour pass.
    ResampleImage(temporary->get_descriptor(), image, cv::INTER_CUBIC);
}

} // namespace qxapi
