#include "aruco/marker_set.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <opencv2/core.hpp>

#include <qxapi/qxapi_exception.h>

#include "aruco/ocura_markerdetector.h"
#include "base/config_store.h"
#include "raster_core/packed_layout.h"

namespace qxapi {

namespace {

constexpr double kDefaultMarkerThreshold = 128.0;
constexpr int kUnsigned32 = -1; // no OpenCV depth: converted by hand

// OpenCV depth of the descriptor's samples, kUnsigned32, or -2 when the
// format is not a channel image format.
int SampleDepth(const raster_descriptor_t& d)
{
    switch (d.bits_per_sample) {
    case 8:
        return CV_8U;
    case 16:
        return d.sample_encoding == encoding_unsigned ? CV_16U : CV_16S;
    case 32:
        switch (d.sample_encoding) {
        case encoding_unsigned:
            return kUnsigned32;
        case encoding_signed:
            return CV_32S;
        case encoding_float:
            return CV_32F;
        }
        return -2;
    default:
        return -2;
    }
}

// Checks the layout: pitches in whole bytes, a sample inside every pixel,
// rows that do not overlap.
bool ValidLayout(const raster_descriptor_t& d)
{
    if (d.size.x < 0 || d.size.y < 0 || d.channels < 1 || d.channels > CV_CN_MAX)
        return false;
    if (d.size.x == 0 || d.size.y == 0)
        return true;
    if (!d.data || d.use_source)
        return false;
    if (d.pixel_pitch % 8 != 0 || d.channel_pitch % 8 != 0 || d.line_pitch % 8 != 0)
        return false;
    if (d.pixel_pitch < d.bits_per_sample || d.channel_pitch < 0)
        return false;
    if (d.channels > 1 && d.channel_pitch == 0)
        return false;
    const std::int64_t row = static_cast<std::int64_t>(d.pixel_pitch) * d.size.x;
    return d.size.y == 1 ? d.line_pitch >= 0 : d.line_pitch >= row;
}

// The channel as an OpenCV image over its own memory when it is packed,
// otherwise a packed copy. The depth of 32-bit unsigned samples is CV_32S
// here; the caller converts them by hand.
cv::Mat WrapChannel(const raster_descriptor_t& d, int depth)
{
    const int type = CV_MAKETYPE(depth == kUnsigned32 ? CV_32S : depth, d.channels);
    if (d.size.x == 0 || d.size.y == 0)
        return cv::Mat(std::max(d.size.y, 0), std::max(d.size.x, 0), type);
    if (is_packed(d))
        return cv::Mat(d.size.y, d.size.x, type, d.data, static_cast<std::size_t>(d.line_pitch / 8));

    // Refused before allocating when packed rows would not fit their pitch.
    const auto layout =
        make_packed_descriptor(d.size, d.channels, d.bits_per_sample, d.sample_encoding, d.channel_org, d.resolution);
    if (!layout)
        QXAPI_THROW("DetectChannelMarkers: unsupported raster format");
    cv::Mat packed(d.size.y, d.size.x, type);
    raster_descriptor_t target = *layout;
    target.line_pitch = static_cast<std::int32_t>(packed.step[0] * 8);
    target.data = packed.data;
    target.data_size = static_cast<std::int32_t>(packed.total() * packed.elemSize());
    if (copy_pixel_data(target, d) != 0)
        QXAPI_THROW("DetectChannelMarkers: unsupported raster format");
    return packed;
}

// 32-bit unsigned samples saturated to 0..255.
cv::Mat Unsigned32To8(const cv::Mat& samples)
{
    cv::Mat out(samples.rows, samples.cols, CV_MAKETYPE(CV_8U, samples.channels()));
    const int count = samples.cols * samples.channels();
    for (int y = 0; y < samples.rows; ++y) {
        const std::uint32_t* in = samples.ptr<std::uint32_t>(y);
        unsigned char* o = out.ptr<unsigned char>(y);
        for (int x = 0; x < count; ++x)
            o[x] = static_cast<unsigned char>(std::min<std::uint32_t>(in[x], 255u));
    }
    return out;
}

} // namespace

void CMarkerSet::DetectChannelMarkers(const raster_descriptor_t& channel)
{
    const int depth = SampleDepth(channel);
    if (depth == -2)
        QXAPI_THROW("DetectChannelMarkers: unsupported raster format");
    if (!ValidLayout(channel))
        QXAPI_THROW("DetectChannelMarkers: invalid raster descriptor");

    const cv::Mat samples = WrapChannel(channel, depth);
    markers.clear();

    cv::Mat eight;
    if (depth == CV_8U)
        eight = samples;
    else if (depth == kUnsigned32)
        eight = Unsigned32To8(samples);
    else
        samples.convertTo(eight, CV_8U, 1.0, 0.0);

    MarkerDetector detector;
    detector.thresholdMethod = FixedThreshold;
    detector.thresholdParameter1 = GetConfigDouble("marker_threshold", kDefaultMarkerThreshold);
    detector.thresholdParameter2 = detector.thresholdParameter1;
    detector.cornerRefinement = SubPixelRefinement;

    const auto start = std::chrono::steady_clock::now();
    detector.findMarkers(eight, CameraIntrinsics(), -1.0f);
    const auto end = std::chrono::steady_clock::now();
    searchTime = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());

    for (const DetectedMarker& m : detector.markers) {
        MarkerCorners record;
        record.id = m.id;
        for (std::size_t k = 0; k < record.corners.size() && k < m.corners.size(); ++k)
            record.corners[k] = {static_cast<double>(m.corners[k].x), static_cast<double>(m.corners[k].y)};
        markers.insert(record);
    }
}

} // namespace qxapi
