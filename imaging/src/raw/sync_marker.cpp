/*
 * DetectSyncPosition reads the sync settings from the config store, takes the column range from
 * MarkerStripColumns and one channel, and narrows the image descriptor to that strip. It passes
 * the strip to DetectSyncMarker and writes the centre row it gets back to SyncPos.
 * DetectSyncMarker rejects strips that are too narrow or have an unusable layout (Usable). It then
 * copies the first columns into an OpenCV matrix (CopyColumns, typed by MatDepth), converts them
 * to 8 bits, runs the marker detector and keeps the topmost accepted marker. The functions share
 * no state except the config store.
 */
#include "raw/sync_marker.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <opencv2/core.hpp>

#include "aruco/ocura_markerdetector.h"
#include "base/config_store.h"
#include "base/logging.h"

namespace qxapi {

namespace {

// Searched widths are rounded down to multiples of 4, so a strip needs at least 52 columns to
// reach this minimum; 49 to 51 columns round down to 48 and are rejected.
constexpr int kMinSearchWidth = 50;
// An x of -1 is what DetectSyncPosition tests for "not found". The y of 1e10 lies below any real
// row, so the first accepted marker always replaces it.
constexpr std::pair<double, double> kNotFound{-1.0, 1e10};

// Any other sample width maps to CV_8U. Usable lets only 8, 16 and 32 bits reach this point.
int MatDepth(const raster_descriptor_t& d)
{
    if (d.bits_per_sample == 32)
        return d.sample_encoding == encoding_float ? CV_32F : CV_32S;
    if (d.bits_per_sample == 16)
        return d.sample_encoding == encoding_signed ? CV_16S : CV_16U;
    return CV_8U;
}

// The first `width` columns of the strip as a packed one-channel matrix.
cv::Mat CopyColumns(const raster_descriptor_t& strip, int width)
{
    const int depth = MatDepth(strip);
    cv::Mat copy(strip.size.y, width, CV_MAKETYPE(depth, 1));
    const std::size_t bytes = copy.elemSize();
    // The step is the pixel pitch in bytes. Only the first elemSize bytes of each pixel are
    // copied, which is the strip's single channel, so the matrix comes out packed even when the
    // source interleaves channels.
    const std::ptrdiff_t step = strip.pixel_pitch / 8;
    for (int y = 0; y < strip.size.y; ++y) {
        const unsigned char* in = get_sl_pointer(strip, y);
        unsigned char* out = copy.ptr(y);
        for (int x = 0; x < width; ++x)
            std::copy_n(in + x * step, bytes, out + x * bytes);
    }
    return copy;
}

// Rejects a strip without memory, with use_source set, without rows, with another sample width,
// with a pixel pitch shorter than one sample, or with pitches that are not whole bytes
// (CopyColumns divides them by 8).
bool Usable(const raster_descriptor_t& strip)
{
    const int bits = strip.bits_per_sample;
    return strip.data != nullptr && !strip.use_source && strip.size.y > 0 &&
           (bits == 8 || bits == 16 || bits == 32) && strip.pixel_pitch >= bits && strip.pixel_pitch % 8 == 0 &&
           strip.line_pitch % 8 == 0;
}

} // namespace

std::pair<double, double> DetectSyncMarker(const raster_descriptor_t& strip)
{
    std::pair<double, double> result = kNotFound;
    // Negative widths clamp to 0 before rounding down, for example 103 becomes 100.
    const int width = std::max(strip.size.x, 0) / 4 * 4;
    if (width < kMinSearchWidth) {
        LogLine("input image width is too small for sync marker detection\n");
        return result;
    }
    if (!Usable(strip))
        return result;

    cv::Mat grey = CopyColumns(strip, width);
    if (grey.depth() != CV_8U) {
        cv::Mat converted;
        // Scale 1 and offset 0 keep the values, and convertTo saturates them: a 16-bit 300 becomes
        // 255.
        grey.convertTo(converted, CV_8U, 1.0, 0.0);
        grey = converted;
    }

    MarkerDetector detector;
    detector.cornerRefinement = SubPixelRefinement;
    const CameraIntrinsics intrinsics;
    detector.findMarkers(grey, intrinsics, -1.0f);

    // A non-zero value here accepts markers of any id, not just the two sync ids.
    const bool any_id = GetConfigInt("sync_on_anything", 0) != 0;
    for (const DetectedMarker& marker : detector.markers) {
        if (!any_id && marker.id != SyncMarkerId && marker.id != AlternateSyncMarkerId)
            continue;
        // The centre is the mean of the four corners, so markers with any other corner count are
        // skipped.
        if (marker.corners.size() != 4)
            continue;
        double x = 0.0;
        double y = 0.0;
        for (const cv::Point2f& corner : marker.corners) {
            x += corner.x;
            y += corner.y;
        }
        x /= 4.0;
        y /= 4.0;
        // The smallest y is the topmost marker. The strict comparison keeps the earlier marker
        // when two are tied.
        if (y < result.second)
            result = {x, y};
    }
    return result;
}

std::pair<int, int> MarkerStripColumns(const raster_descriptor_t& image)
{
    const std::pair<int, int> none{0, 0};
    if (GetConfigInt("use_syncmarker", 0) == 0)
        return none;
    const int from = GetConfigInt("rawmarkerfrom", -1);
    const int to = GetConfigInt("rawmarkerto", -1);
    if (from < 0 || to < 0)
        return none;
    // Columns min(from, to) .. min(from, to) + |to - from| - 1, clipped.
    const std::int64_t first = std::min(from, to);
    // The arithmetic is done in 64 bits so that |to - from| cannot overflow. For example, from 300
    // and to 100 on an image 250 wide give first 100 and end min(300, 250) = 250.
    const std::int64_t end =
        std::min<std::int64_t>(first + std::llabs(static_cast<std::int64_t>(to) - from), image.size.x);
    // Also true when from equals to, or when first lies at or beyond the image width.
    if (end <= first)
        return none;
    return {static_cast<int>(first), static_cast<int>(end)};
}

void DetectSyncPosition(const std::shared_ptr<image_t>& image)
{
    if (GetConfigInt("use_syncmarker", 0) == 0) {
        SetConfigDouble(config_keys::SyncPos, 0.0);
        return;
    }
    // Negative ends or a null image return without writing, so SyncPos keeps its previous value.
    if (GetConfigInt("rawmarkerfrom", -1) < 0 || GetConfigInt("rawmarkerto", -1) < 0 || !image)
        return;
    const raster_descriptor_t& d = image->get_descriptor();
    const auto [first, end] = MarkerStripColumns(d);

    const int channel = GetConfigInt("rawmarkerchannel", 1);
    // The unsigned comparison makes a negative channel huge, so both negative values and values
    // past the last channel fall back to 0.
    const unsigned index = static_cast<unsigned>(channel) < static_cast<unsigned>(std::max(d.channels, 0))
                               ? static_cast<unsigned>(channel)
                               : 0u;
    raster_descriptor_t strip = d.get_channel_descriptor(index);
    if (end > first)
        strip = strip.get_section_descriptor({first, 0}, {end - first, d.size.y});
    else
        strip.size.x = 0;

    const std::pair<double, double> centre = DetectSyncMarker(strip);
    if (centre.first < 0.0) {
        SetConfigDouble(config_keys::SyncPos, -1.0);
        LogLine("Sync marker not detected. Dyncamic reference will not work.\n");
        return;
    }
    // The strip starts at row 0, so this row is also the image's row.
    SetConfigDouble(config_keys::SyncPos, centre.second);
}

} // namespace qxapi
