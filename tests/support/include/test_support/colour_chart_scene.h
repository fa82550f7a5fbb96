// A colour chart seen by a 12-channel camera, for the colour calibration:
// reflectances in a 12-dimensional span, a full-rank sensor and the chart
// image with exact (or noisy) channel levels.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "test_support/chart_synth.h"

namespace test_support {

struct colour_chart_scene {
    colour_chart chart;                            // 4 x 6 patches
    std::vector<std::vector<double>> reflectances; // per patch, 36 bands, 0..1
    std::vector<std::vector<double>> levels;       // per patch, 12 channels, at most 240
    cv::Mat image;                                 // CV_32FC(12), the chart's render
};

// Reflectances are positive combinations of 12 smooth bumps, flat below
// 400 nm and above 700 nm (so the 31-value instrument form holds them
// exactly); the sensor has 12 smooth bands. Levels are the sensor's
// response scaled so the largest is 240. `noise` adds Gaussian noise of that
// standard deviation to every sample of the image (fixed seed).
colour_chart_scene make_colour_chart_scene(double noise = 0.0, const colour_chart_spec& spec = {});

} // namespace test_support
