// The square-marker detector.
//
// A detector is built for one search and discarded; it keeps the result of
// its last detection (markers, rejected candidates, working images) until
// the next one. Settings are public: change them before detecting.
//
//     MarkerDetector detector;                   // fixed threshold 7.0
//     detector.cornerRefinement = SubPixelRefinement;
//     detector.findMarkers(grey8, CameraIntrinsics(), -1.0f);
//     for (const DetectedMarker& m : detector.markers) ...
//
// OpenCV errors pass through; the detector's own checks throw cv::Exception
// with code 9001.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "aruco/ocura_marker.h"

namespace qxapi {

enum ThresholdMethod : int {
    FixedThreshold = 0,    // binary inverted at parameter 1
    AdaptiveThreshold = 1, // mean over a block of parameter 1, minus parameter 2
    CannyThreshold = 2,    // Canny edges 10 / 220
};

enum CornerRefinement : int {
    NoRefinement = 0,
    CornerFeatures = 1,     // leaves the corners as found
    SubPixelRefinement = 2, // cornerSubPix, 3 x 3 window, 3 iterations or 0.05
};

// Reads the id of a canonical image; -1 when there is none.
using MarkerIdReader = int (*)(const cv::Mat& canonical, int& rotations);

class MarkerDetector {
public:
    int thresholdMethod = FixedThreshold;
    double thresholdParameter1 = 7.0;
    double thresholdParameter2 = 7.0;
    int cornerRefinement = CornerFeatures;
    int warpSize = 56;
    std::vector<std::vector<cv::Point2f>> rejectedCandidates;
    cv::Mat grey;
    // Shares the calling thread's working buffer: valid until the next
    // search on the same thread.
    cv::Mat thresholded;
    MarkerIdReader idReader = ReadMarkerId;
    std::vector<DetectedMarker> markers;

    MarkerDetector() = default;

    // Detects into `markers` (replacing the last result) and returns their
    // number, ordered by id, doubles removed. An 8-bit three-channel image
    // is converted to grey; any other image must already be 8-bit grey.
    // No pose is computed: `camera` and `markerSize` are not used (every
    // caller passes empty intrinsics and -1).
    int findMarkers(const cv::Mat& image, CameraIntrinsics camera, float markerSize);

    // Thresholds an 8-bit one-channel image with `method`.
    void thresHold(int method, const cv::Mat& grey, cv::Mat& out, double parameter1, double parameter2);

    // Samples `grey` through the perspective map that takes the canonical
    // corners (0, 0), (s - 1, 0), (s - 1, s - 1), (0, s - 1) to `points`
    // (nearest neighbour, 0 outside).
    void warp(const cv::Mat& grey, cv::Mat& out, cv::Size size, std::vector<cv::Point2f> points);

private:
    // Quadrilaterals of the thresholded image that may be markers.
    std::vector<std::vector<cv::Point2f>> findCandidates(const cv::Mat& binary) const;
};

} // namespace qxapi
