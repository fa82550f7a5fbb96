// The state of one colour calibration: the chart's layout read from its
// markers, the patch grid and the matrices the calibration fills in turn.
//
// Coordinates are image pixels, x to the right, y downwards; pixel (x, y) is
// the integer point (x, y).
#pragma once

#include <array>
#include <vector>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>

#include "aruco/ocura_marker.h"

namespace qxapi {

// Patch grid of a chart, decoded from the marker ids.
struct ChartLayout {
    int rows = 0;
    int columns = 0;
    float columnOffset = 0.0f; // where the grid starts, in patch steps
    float rowOffset = 0.0f;
};

// The channels a patch keeps the means of.
inline constexpr int PatchChannels = 12;

struct ColorPatch {
    std::array<cv::Point2f, 4> corners;       // top-left, top-right, bottom-right, bottom-left
    std::array<cv::Point2f, 4> shrunkCorners; // after Shrink
    int visible = 0;                          // all four corners inside the image
    std::vector<cv::Point> pixels;            // strictly inside the shrunk quad
    std::array<float, PatchChannels> means{};

    // Moves every corner towards the opposite one by `inset` of the diagonal.
    void Shrink(float inset);

    // Collects the integer points strictly inside the shrunk quad (points on
    // an edge are out), row by row. The box is clipped to `image`; a patch
    // with a corner outside the image collects nothing.
    void CollectPixels(cv::Size image);
};

struct ColorCalibrator {
    int rows = 0;
    int columns = 0;
    float columnOffset = 0.0f;
    float rowOffset = 0.0f;
    int invisiblePatches = 0;
    cv::Mat preview;     // CV_8UC3, BGR
    cv::Mat patchMeans;  // CV_32F, one row per patch, one column per channel
    cv::Mat calibration; // CV_32F, channels x 36
    cv::Mat predicted;   // CV_32F, patches x 36
    CameraIntrinsics camera;
    cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_ARUCO_ORIGINAL);
    cv::Ptr<cv::aruco::DetectorParameters> detectorParameters = cv::aruco::DetectorParameters::create();
    std::vector<DetectedMarker> markers;
    std::vector<ColorPatch> patches;

    ChartLayout Layout() const { return {rows, columns, columnOffset, rowOffset}; }

    // Releases the patches, the markers, the detector, the camera parameters
    // and the four matrices.
    void Clear();
};

// The sample memory of an image as the image accessors give it: 32-bit
// float samples, `channels` interleaved per pixel, rows `stride` bytes apart.
struct ImageSamples {
    int width = 0;
    int height = 0;
    int stride = 0;
    int channels = 0;
    void* data = nullptr;
};

// Queries width, height, stride, channel count and data pointer in this
// order; after a query that fails, prints its code's name and a line end to
// standard output and returns false.
bool QueryImageSamples(unsigned image, ImageSamples& samples);

} // namespace qxapi
