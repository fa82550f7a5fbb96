// Square markers of the 1024-marker family: the marker record, the camera
// record the detector takes, and the reading of a marker's id.
//
// A marker is 7 x 7 cells: a black outer ring around five rows of five bits
// (white = 1). Every row is one of four code words carrying two data bits a
// (bit 1) and b (bit 3), bits counted 0 to 4 from the left:
//     a b   row
//     0 0   1 0 0 0 0
//     0 1   1 0 1 1 1
//     1 0   0 1 0 0 1
//     1 1   0 1 1 1 0
// The id is the ten data bits read row by row from the top, a before b, the
// first row most significant: id = sum over rows r of (2a + b) * 4^(4 - r).
//
// Bit matrices are 5 x 5 CV_8UC1 matrices of 0 and 1.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace qxapi {

// One found marker, a value: copies own their matrices. Corner 0 is the
// marker's own first (upper-left) corner whatever its rotation in the
// image; the corners run clockwise in the image.
struct DetectedMarker {
    std::vector<cv::Point2f> corners; // image pixels; empty when constructed
    int id = -1;
    float size = -1.0f;
    cv::Mat rvec; // 3 x 1 CV_32F, -999999 (no pose is computed)
    cv::Mat tvec; // 3 x 1 CV_32F, -999999

    DetectedMarker();
    DetectedMarker(const DetectedMarker& other);
    DetectedMarker& operator=(const DetectedMarker& other);
    DetectedMarker(DetectedMarker&&) = default;
    DetectedMarker& operator=(DetectedMarker&&) = default;

    // Mean of the corners.
    cv::Point2f centre() const;

    // Sum of the side lengths, each added to an int (truncating).
    int perimeter() const;

    bool operator<(const DetectedMarker& other) const { return id < other.id; }
};

// Sum of the side lengths of a closed polygon, truncated to an int after
// each side.
int MarkerPerimeter(const std::vector<cv::Point2f>& corners);

// Camera matrix, distortion coefficients and image size; copies own their
// matrices. Empty matrices and size -1 x -1 mean "no calibration": the
// detector then computes no pose.
struct CameraIntrinsics {
    cv::Mat cameraMatrix;
    cv::Mat distortion;
    cv::Size size{-1, -1};

    CameraIntrinsics() = default;
    CameraIntrinsics(const CameraIntrinsics& other);
    CameraIntrinsics& operator=(const CameraIntrinsics& other);
};

// Id of a canonical (square, warped) marker image, or -1. A non-grey image
// is converted to grey and thresholded with Otsu's method first.
// `rotations` receives the number of clockwise quarter turns of the bit
// matrix that gave the id.
int ReadMarkerId(const cv::Mat& canonical, int& rotations);

// Id of a binary canonical image (0 / non-zero), or -1: the border cells
// must be black and the 5 x 5 payload, in one of its four rotations, must
// consist of code words only. `rotations` is set once the border passed.
int AnalyzeMarkerBits(const cv::Mat& binary, int& rotations);

// Sum over the rows of the smallest Hamming distance to a code word.
int MarkerHammingDistance(const cv::Mat& bits);

// The bit matrix turned a quarter clockwise: out(i, j) = in(n - 1 - j, i).
cv::Mat RotateMarkerBits(const cv::Mat& bits);

} // namespace qxapi
