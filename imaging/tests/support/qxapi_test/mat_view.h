// A raster descriptor over an 8-bit one-channel OpenCV matrix's memory, for
// tests and benchmarks that build their images with OpenCV.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include <lattix/raster_descriptor.h>

namespace mat_view {

inline raster_descriptor_t MatView(const cv::Mat& m)
{
    raster_descriptor_t d({m.cols, m.rows}, 1);
    d.line_pitch = static_cast<std::int32_t>(m.step[0] * 8);
    d.data = m.data;
    d.data_size = static_cast<std::int32_t>(m.step[0] * static_cast<std::size_t>(m.rows));
    return d;
}

} // namespace mat_view
