// One channel of a raster as an OpenCV matrix, and back.
#pragma once

#include <opencv2/core.hpp>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// The OpenCV depth of the samples (CV_8U, CV_8S, CV_16U, CV_16S, CV_32S,
// CV_32F, CV_64F); -1 for formats OpenCV has no depth for (32-bit unsigned,
// widths other than 8, 16, 32 and 64 bits).
int CvDepthOf(const raster_descriptor_t& d);

// Channel `channel` of d as a one-channel matrix of `depth` (same sample
// width as d): over d's own memory when the channel's samples are
// contiguous in every row, otherwise a packed copy. Needs memory and a
// depth from CvDepthOf, or CV_8U for 8-bit samples.
cv::Mat ChannelMat(const raster_descriptor_t& d, unsigned channel, int depth);

// Writes a one-channel matrix of d's sample width and size into channel
// `channel` of d.
void WriteChannel(const raster_descriptor_t& d, unsigned channel, const cv::Mat& samples);

} // namespace qxapi
