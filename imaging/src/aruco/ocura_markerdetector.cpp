#include "aruco/ocura_markerdetector.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <opencv2/imgproc.hpp>

namespace qxapi {

namespace {

constexpr int kCheckFailed = 9001;
constexpr const char* kSourceName = "ocura_markerdetector";

constexpr int kContourDivisor = 15;        // contours need more than width / 15 points
constexpr double kApproxTolerance = 0.05;  // times the contour's point count
constexpr float kMinSide = 10.0f;          // shortest side of a candidate, pixels
constexpr float kNearCandidates = 10.0f;   // mean corner distance of near-duplicates
constexpr float kNearDoubles = 20.0f;      // centre distance of same-id doubles
constexpr double kMaxBlock = 1 << 20;      // keeps the adaptive block size an int

float Distance(const cv::Point2f& a, const cv::Point2f& b)
{
    const cv::Point2f d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

// Keeps the elements whose flag is not set, in order.
template <typename T>
void RemoveMarked(std::vector<T>& items, const std::vector<bool>& marked)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (marked[i])
            continue;
        if (kept != i)
            items[kept] = std::move(items[i]);
        ++kept;
    }
    items.resize(kept);
}

} // namespace

int MarkerDetector::findMarkers(const cv::Mat& image, CameraIntrinsics /*camera*/, float /*markerSize*/)
{
    // Convert into a new matrix: grey may still share an earlier input's pixels.
    cv::Mat input;
    if (image.type() == CV_8UC3)
        cv::cvtColor(image, input, cv::COLOR_BGR2GRAY);
    else
        input = image;
    grey = input;

    markers.clear();
    rejectedCandidates.clear();
    if (grey.empty()) {
        thresholded.release();
        return 0;
    }
    // The thresholded image goes into a buffer the thread keeps between
    // searches: first-touching a fresh one costs more than the search.
    thread_local cv::Mat threadBuffer;
    threadBuffer.create(grey.size(), CV_8UC1);
    thresholded = threadBuffer;
    thresHold(thresholdMethod, grey, thresholded, thresholdParameter1, thresholdParameter2);

    cv::Mat canonical;
    for (std::vector<cv::Point2f>& candidate : findCandidates(thresholded)) {
        warp(grey, canonical, cv::Size(warpSize, warpSize), candidate);
        int rotations = 0;
        const int id = idReader(canonical, rotations);
        if (id < 0) {
            rejectedCandidates.push_back(std::move(candidate));
            continue;
        }
        // Corner 0 becomes the marker's own first corner: new k = old (k - r) mod 4.
        DetectedMarker marker;
        const int r = ((rotations % 4) + 4) % 4;
        marker.corners.resize(4);
        for (int k = 0; k < 4; ++k)
            marker.corners[k] = candidate[(k - r + 4) % 4];
        marker.id = id;
        markers.push_back(std::move(marker));
    }

    if (!markers.empty() && cornerRefinement == SubPixelRefinement) {
        std::vector<cv::Point2f> corners;
        corners.reserve(markers.size() * 4);
        for (const DetectedMarker& m : markers)
            corners.insert(corners.end(), m.corners.begin(), m.corners.end());
        cv::cornerSubPix(grey, corners, cv::Size(1, 1), cv::Size(-1, -1),
                         cv::TermCriteria(cv::TermCriteria::MAX_ITER | cv::TermCriteria::EPS, 3,
                                          static_cast<double>(0.05f)));
        auto next = corners.begin();
        for (DetectedMarker& m : markers)
            for (cv::Point2f& c : m.corners)
                c = *next++;
    }

    // The order of equal ids is left open; stable keeps the order of discovery.
    std::stable_sort(markers.begin(), markers.end());

    // Doubles: neighbours with the same id closer than 20 pixels; the one with
    // the smaller perimeter goes.
    std::vector<bool> marked(markers.size(), false);
    for (std::size_t i = 0; i + 1 < markers.size(); ++i) {
        const DetectedMarker& a = markers[i];
        const DetectedMarker& b = markers[i + 1];
        if (a.id != b.id || marked[i + 1] || Distance(a.centre(), b.centre()) >= kNearDoubles)
            continue;
        if (a.perimeter() > b.perimeter())
            marked[i + 1] = true;
        else
            marked[i] = true;
    }
    RemoveMarked(markers, marked);

    return static_cast<int>(markers.size());
}

void MarkerDetector::thresHold(int method, const cv::Mat& grey, cv::Mat& out, double parameter1, double parameter2)
{
    if (grey.type() != CV_8UC1)
        throw cv::Exception(kCheckFailed, "grey.type()!=CV_8UC1", "MarkerDetector::thresHold", kSourceName, 357);

    switch (method) {
    case FixedThreshold:
        cv::threshold(grey, out, parameter1, 255, cv::THRESH_BINARY_INV);
        break;
    case AdaptiveThreshold: {
        int block = parameter1 >= 3.0 ? static_cast<int>(std::min(parameter1, kMaxBlock)) : 3;
        if (block % 2 == 0)
            ++block;
        cv::adaptiveThreshold(grey, out, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, parameter2);
        break;
    }
    case CannyThreshold:
        cv::Canny(grey, out, 10, 220, 3);
        break;
    default:
        break;
    }
}

void MarkerDetector::warp(const cv::Mat& grey, cv::Mat& out, cv::Size size, std::vector<cv::Point2f> points)
{
    if (points.size() != 4)
        throw cv::Exception(kCheckFailed, "point.size()!=4", "MarkerDetector::warp", kSourceName, 394);

    const float right = static_cast<float>(size.width - 1);
    const float bottom = static_cast<float>(size.height - 1);
    const cv::Point2f canonical[4] = {{0.0f, 0.0f}, {right, 0.0f}, {right, bottom}, {0.0f, bottom}};
    const cv::Mat transform = cv::getPerspectiveTransform(points.data(), canonical);
    cv::warpPerspective(grey, out, transform, size, cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar(0));
}

std::vector<std::vector<cv::Point2f>> MarkerDetector::findCandidates(const cv::Mat& binary) const
{
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(binary, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);

    const std::size_t minPoints = static_cast<std::size_t>(binary.cols / kContourDivisor);
    std::vector<std::vector<cv::Point2f>> candidates;
    std::vector<cv::Point> polygon;
    for (const std::vector<cv::Point>& contour : contours) {
        if (contour.size() <= minPoints)
            continue;
        cv::approxPolyDP(contour, polygon, static_cast<double>(contour.size()) * kApproxTolerance, true);
        if (polygon.size() != 4 || !cv::isContourConvex(polygon))
            continue;

        float shortest = 1e4f;
        for (int k = 0; k < 4; ++k) {
            const cv::Point d = polygon[k] - polygon[(k + 1) % 4];
            shortest = std::min(shortest, std::sqrt(static_cast<float>(d.x * d.x + d.y * d.y)));
        }
        if (shortest <= kMinSide)
            continue;

        std::vector<cv::Point2f> corners(polygon.begin(), polygon.end());
        // Clockwise in the image (y down).
        const double dx1 = corners[1].x - corners[0].x, dy1 = corners[1].y - corners[0].y;
        const double dx2 = corners[2].x - corners[0].x, dy2 = corners[2].y - corners[0].y;
        if (dx1 * dy2 - dy1 * dx2 < 0.0)
            std::swap(corners[1], corners[3]);
        candidates.push_back(std::move(corners));
    }

    // Near-duplicates (the outer and inner border of one ring): the one with
    // the smaller perimeter goes.
    std::vector<bool> marked(candidates.size(), false);
    for (std::size_t i = 0; i < candidates.size(); ++i)
        for (std::size_t j = i + 1; j < candidates.size(); ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += Distance(candidates[i][k], candidates[j][k]);
            if (sum / 4.0f >= kNearCandidates)
                continue;
            if (MarkerPerimeter(candidates[i]) > MarkerPerimeter(candidates[j]))
                marked[j] = true;
            else
                marked[i] = true;
        }
    RemoveMarked(candidates, marked);
    return candidates;
}

} // namespace qxapi
