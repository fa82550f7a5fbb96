// Small drawings for the marker tests and the OpenCV aruco oracle.
#pragma once

#include <cmath>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>

#include "test_support/marker_render.h"

namespace marker_tests {

constexpr int kCanonicalSize = 56; // the detector's warp size: 8 px per cell
constexpr int kMarkerIds = 1024;

inline cv::Ptr<cv::aruco::Dictionary> Oracle()
{
    return cv::aruco::getPredefinedDictionary(cv::aruco::DICT_ARUCO_ORIGINAL);
}

// OpenCV's drawing of marker `id`, `side` pixels square, one border cell.
inline cv::Mat OracleMarker(int id, int side)
{
    cv::Mat image;
    cv::aruco::drawMarker(Oracle(), id, side, image, 1);
    return image;
}

// A white canvas.
inline cv::Mat Canvas(int width, int height, unsigned char level = 255)
{
    return cv::Mat(height, width, CV_8UC1, cv::Scalar(level));
}

// The outer corner k of a pixel-aligned square (pixels origin .. origin +
// side - 1), as a corner lies between pixels: TL, TR, BR, BL.
inline cv::Point2d SquareCorner(cv::Point origin, int side, int k)
{
    const double x0 = origin.x - 0.5, y0 = origin.y - 0.5;
    const cv::Point2d square[4] = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    return square[k % 4];
}

inline double Distance(cv::Point2d a, cv::Point2d b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace marker_tests
