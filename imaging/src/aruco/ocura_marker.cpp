/*
 * Gives the marker and camera records their copy behaviour and reads a marker's id from a square,
 * warped marker image. ReadMarkerId turns the image into grey and binary with Otsu's method, then
 * hands it to AnalyzeMarkerBits. That function checks the black ring cell by cell and samples the
 * 5 x 5 payload into a bit matrix. It then scores the matrix and its three quarter turns (from
 * RotateMarkerBits) with MarkerHammingDistance against the four code words. Only a rotation at
 * distance 0 yields an id, built from columns 1 and 3. Copies clone rvec and tvec, so a copy never
 * shares their data with its source.
 */
#include "aruco/ocura_marker.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace qxapi {

namespace {

constexpr int kCells = 7;   // marker side in cells, ring included
constexpr int kPayload = 5; // payload side in cells

// The four code words, bits 0 to 4 from the left; index = 2a + b.
constexpr unsigned char kCodeWords[4][kPayload] = {
    {1, 0, 0, 0, 0},
    {1, 0, 1, 1, 1},
    {0, 1, 0, 0, 1},
    {0, 1, 1, 1, 0},
};

// More than half of the cell's pixels are non-zero.
bool CellSet(const cv::Mat& binary, int column, int row, int cell)
{
    const cv::Mat square = binary(cv::Rect(column * cell, row * cell, cell, cell));
    // Integer halving: an 8-pixel cell has 64 pixels and needs 33 non-zero ones; a 3-pixel cell
    // has 9 and needs 5.
    return cv::countNonZero(square) > cell * cell / 2;
}

} // namespace

// -999999 in every element marks a pose that was never computed.
DetectedMarker::DetectedMarker()
    : rvec(3, 1, CV_32F, cv::Scalar(-999999.0)), tvec(3, 1, CV_32F, cv::Scalar(-999999.0))
{
}

// A plain cv::Mat copy would share the reference-counted data, so rvec and tvec are cloned.
DetectedMarker::DetectedMarker(const DetectedMarker& other)
    : corners(other.corners), id(other.id), size(other.size), rvec(other.rvec.clone()), tvec(other.tvec.clone())
{
}

DetectedMarker& DetectedMarker::operator=(const DetectedMarker& other)
{
    if (this != &other) {
        corners = other.corners;
        id = other.id;
        size = other.size;
        rvec = other.rvec.clone();
        tvec = other.tvec.clone();
    }
    return *this;
}

cv::Point2f DetectedMarker::centre() const
{
    cv::Point2f sum(0.0f, 0.0f);
    for (const cv::Point2f& p : corners)
        sum += p;
    // Empty corners give (0, 0) instead of dividing by zero.
    if (corners.empty())
        return sum;
    const float n = static_cast<float>(corners.size());
    return {sum.x / n, sum.y / n};
}

int DetectedMarker::perimeter() const
{
    return MarkerPerimeter(corners);
}

int MarkerPerimeter(const std::vector<cv::Point2f>& corners)
{
    int sum = 0;
    const std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i) {
        const cv::Point2f d = corners[i] - corners[(i + 1) % n];
        // Truncation happens after each side: four sides of 3.9 give 3, 6, 9, 12, not 15. An empty
        // or single-point polygon gives 0.
        sum = static_cast<int>(sum + std::sqrt(d.x * d.x + d.y * d.y));
    }
    return sum;
}

CameraIntrinsics::CameraIntrinsics(const CameraIntrinsics& other)
    : cameraMatrix(other.cameraMatrix.clone()), distortion(other.distortion.clone()), size(other.size)
{
}

CameraIntrinsics& CameraIntrinsics::operator=(const CameraIntrinsics& other)
{
    if (this != &other) {
        cameraMatrix = other.cameraMatrix.clone();
        distortion = other.distortion.clone();
        size = other.size;
    }
    return *this;
}

int ReadMarkerId(const cv::Mat& canonical, int& rotations)
{
    cv::Mat grey = canonical;
    if (canonical.type() != CV_8UC1)
        cv::cvtColor(canonical, grey, cv::COLOR_BGR2GRAY);
    cv::Mat binary;
    // With THRESH_OTSU the 125 is ignored and the threshold comes from the histogram.
    cv::threshold(grey, binary, 125, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    return AnalyzeMarkerBits(binary, rotations);
}

int AnalyzeMarkerBits(const cv::Mat& binary, int& rotations)
{
    // A 56-pixel warp gives 8-pixel cells. Rows or columns past 7 * cell are never sampled, so 60
    // rows also give 8.
    const int cell = binary.rows / kCells;
    if (binary.type() != CV_8UC1 || cell < 1 || binary.cols < kCells * cell)
        return -1;

    // The ring: every cell of the first and last row, the first and last
    // cell of the rows between.
    for (int y = 0; y < kCells; ++y) {
        // Inner rows step by 6, so only cells 0 and 6 are tested. Any white ring cell rejects the
        // image.
        const int step = (y == 0 || y == kCells - 1) ? 1 : kCells - 1;
        for (int x = 0; x < kCells; x += step)
            if (CellSet(binary, x, y, cell))
                return -1;
    }

    cv::Mat bits = cv::Mat::zeros(kPayload, kPayload, CV_8UC1);
    for (int y = 0; y < kPayload; ++y)
        for (int x = 0; x < kPayload; ++x)
            if (CellSet(binary, x + 1, y + 1, cell))
                bits.at<unsigned char>(y, x) = 1;

    // The first rotation with the smallest distance wins.
    cv::Mat best = bits;
    int bestDistance = MarkerHammingDistance(bits);
    int bestRotation = 0;
    cv::Mat turned = bits;
    // turned accumulates, so at step r it is the original turned r quarters.
    for (int r = 1; r < 4; ++r) {
        turned = RotateMarkerBits(turned);
        const int distance = MarkerHammingDistance(turned);
        if (distance < bestDistance) {
            bestDistance = distance;
            bestRotation = r;
            best = turned;
        }
    }
    // Set even when no rotation matches, so a rejected payload still reports its best rotation.
    rotations = bestRotation;
    if (bestDistance != 0)
        return -1;

    int id = 0;
    for (int y = 0; y < kPayload; ++y) {
        // Example: a first row 1 0 1 1 1 (a 0, b 1) and four rows 1 0 0 0 0 give binary 0100000000
        // = 256. Five rows 0 1 1 1 0 give 1023.
        id = (id << 1) | (best.at<unsigned char>(y, 1) ? 1 : 0);
        id = (id << 1) | (best.at<unsigned char>(y, 3) ? 1 : 0);
    }
    return id;
}

int MarkerHammingDistance(const cv::Mat& bits)
{
    CV_Assert(bits.type() == CV_8UC1);
    int total = 0;
    for (int y = 0; y < bits.rows; ++y) {
        // Starts above the largest possible distance of 5.
        int nearest = kPayload + 1;
        for (const auto& word : kCodeWords) {
            int distance = 0;
            for (int x = 0; x < bits.cols && x < kPayload; ++x)
                distance += (bits.at<unsigned char>(y, x) != 0) != (word[x] != 0);
            nearest = std::min(nearest, distance);
        }
        total += nearest;
    }
    return total;
}

cv::Mat RotateMarkerBits(const cv::Mat& bits)
{
    CV_Assert(bits.type() == CV_8UC1 && bits.rows == bits.cols);
    cv::Mat out(bits.size(), bits.type());
    const int n = bits.cols;
    for (int i = 0; i < bits.rows; ++i)
        for (int j = 0; j < bits.cols; ++j)
            out.at<unsigned char>(i, j) = bits.at<unsigned char>(n - 1 - j, i);
    return out;
}

} // namespace qxapi
