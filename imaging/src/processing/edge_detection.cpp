#include "processing/edge_detection.h"

#include <opencv2/imgproc.hpp>

#include "processing/cv_samples.h"

namespace qxapi {

namespace {

constexpr double kLowThreshold = 20.0;
constexpr double kHighThreshold = 100.0;
constexpr int kSobelAperture = 3;

} // namespace

void DetectEdgesInPlace(const raster_descriptor_t& d, int depth)
{
    if (d.size.x <= 0 || d.size.y <= 0)
        return;
    cv::Mat edges;
    for (int k = 0; k < d.channels; ++k) {
        // Over the image's own memory when the channel is contiguous, else a
        // packed copy that is written back.
        cv::Mat channel = ChannelMat(d, static_cast<unsigned>(k), depth);
        cv::Canny(channel, edges, kLowThreshold, kHighThreshold, kSobelAperture, false);
        if (channel.data == d.get_channel_descriptor(static_cast<unsigned>(k)).data)
            edges.copyTo(channel);
        else
            WriteChannel(d, static_cast<unsigned>(k), edges);
    }
}

} // namespace qxapi
