// One channel of a raster as an OpenCV matrix and back, for checking the
// raster algorithms against OpenCV and against plain formulas.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include <lattix/raster_descriptor.h>

namespace test_support {

// The matrix type of a raster's samples: CV_8U, CV_8S, CV_16U, CV_16S,
// CV_32S (signed and unsigned 32 bits), CV_32F, CV_64F. Throws
// std::invalid_argument for other formats.
int mat_type(const raster_descriptor_t& d);

// A copy of channel c's samples, addressed by the descriptor's pitches.
cv::Mat channel_to_mat(const raster_descriptor_t& d, int c = 0);

// Writes m (of d's size and mat_type) into channel c.
void mat_to_channel(const cv::Mat& m, const raster_descriptor_t& d, int c = 0);

// A descriptor of m's memory (not copied): CV_8U, CV_16U or CV_32F samples,
// channels interleaved, channel_org grey, RGB or multichannel by the
// channel count. Throws std::invalid_argument for other depths.
raster_descriptor_t mat_descriptor(const cv::Mat& m);

// A copy of m's samples, described as mat_descriptor does, whose rows lie
// one byte further apart than packed: the samples of every odd row sit at
// odd addresses.
struct odd_stride_copy {
    std::vector<unsigned char> memory;
    raster_descriptor_t desc; // over memory

    odd_stride_copy() = default;
    odd_stride_copy(odd_stride_copy&&) = default;
    odd_stride_copy(const odd_stride_copy&) = delete;
    odd_stride_copy& operator=(const odd_stride_copy&) = delete;
};
odd_stride_copy copy_with_odd_stride(const cv::Mat& m);

} // namespace test_support
