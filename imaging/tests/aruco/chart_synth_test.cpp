// The chart-scan synthesiser of test_support against independent measures:
// OpenCV's marker drawing, the marker search of the library on the raw scan,
// and OpenCV's connected components and Sobel for the dot field.
#include "test_support/chart_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "aruco/marker_set.h"
#include "aruco/ocura_markerdetector.h"
#include "marker_canvas.h"

namespace {
using namespace qxapi;
using namespace marker_tests;
using namespace test_support;

constexpr int kChannels = 12;
// The detector's 3 x 3, three-iteration corner refinement stops short of a
// blurred corner by up to about a pixel; the mean of the four corners is
// closer. Dot centroids (intensity moments) are nearly exact.
constexpr double kCornerTolerance = 1.25;
constexpr double kCentreTolerance = 0.4;
constexpr double kDotTolerance = 0.05;
constexpr double kSmallestShift = 5.0;    // the scans must displace some channel by more
constexpr double kMatchingWindow = 4.0;   // of the grid matching, pixels
constexpr double kMinDotArea = 50.0;      // smallest blob that enters the area classes

TEST(MarkerRender, FollowsTheOracleForEveryId)
{
    for (int id = 0; id < kMarkerIds; ++id) {
        const cv::Mat oracle = OracleMarker(id, 7);
        ASSERT_EQ(cv::countNonZero(marker_cells(id) != oracle), 0) << "id " << id;
    }
}

TEST(ChartSynth, RefusesWhatItCannotRender)
{
    const chart_layout layout = chart3_layout(640, 80);
    EXPECT_THROW(synthesise_scan(layout, std::vector<displacement>(4)), std::invalid_argument);
    EXPECT_THROW(synthesise_scan(chart_layout{}, std::vector<displacement>(3)), std::invalid_argument);
    EXPECT_THROW(chart3_layout(300, 80), std::invalid_argument); // cells below 3 px
    EXPECT_THROW(chart5_layout(640, 100), std::invalid_argument);
}

// Every channel's markers, found by the library in a strided view of the raw
// scan, at the corners the synthesiser claims.
void ExpectMarkersWhereClaimed(const chart_scan& scan, int channel)
{
    CMarkerSet set;
    set.DetectChannelMarkers(scan.channel_view(channel));
    ASSERT_EQ(set.markers.size(), scan.layout.markers.size()) << "channel " << channel;
    for (std::size_t i = 0; i < scan.layout.markers.size(); ++i) {
        const auto found = set.markers.find(MarkerCorners{{}, scan.layout.markers[i].id});
        ASSERT_NE(found, set.markers.end()) << "id " << scan.layout.markers[i].id;
        const auto claimed = scan.marker_corners(channel, i);
        cv::Point2d foundCentre(0, 0), claimedCentre(0, 0);
        for (int k = 0; k < 4; ++k) {
            const cv::Point2d corner(found->corners[k].x, found->corners[k].y);
            EXPECT_LT(Distance(corner, claimed[k]), kCornerTolerance)
                << "channel " << channel << " id " << found->id << " corner " << k;
            foundCentre += corner * 0.25;
            claimedCentre += claimed[k] * 0.25;
        }
        EXPECT_LT(Distance(foundCentre, claimedCentre), kCentreTolerance)
            << "channel " << channel << " id " << found->id;
    }
}

double LargestShift(const chart_scan& scan)
{
    double largest = 0.0;
    for (int k = 0; k < scan.channel_count(); ++k)
        for (const cv::Point2d& d : scan.warp_table(k))
            largest = std::max({largest, std::abs(d.x), std::abs(d.y)});
    return largest;
}

class Chart3Scan : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scan_ = std::make_unique<chart_scan>(
            synthesise_scan(chart3_layout(640, 120), typical_displacements(kChannels, 640)));
    }
    static void TearDownTestSuite() { scan_.reset(); }
    static std::unique_ptr<chart_scan> scan_;
};

std::unique_ptr<chart_scan> Chart3Scan::scan_;

TEST_F(Chart3Scan, RawLayoutAndDistinctCentreColumns)
{
    const chart_scan& scan = *scan_;
    EXPECT_EQ(scan.raw.size.x, 4 * 640);
    EXPECT_EQ(scan.raw.size.y, 120);
    EXPECT_EQ(scan.raw.channels, 3);
    EXPECT_EQ(scan.raw.channel_org, static_cast<std::uint32_t>(org_rgb));
    std::vector<double> columns;
    for (const chart_marker& m : scan.layout.markers)
        columns.push_back(m.centre().x);
    std::sort(columns.begin(), columns.end());
    EXPECT_EQ(std::adjacent_find(columns.begin(), columns.end()), columns.end());
    EXPECT_GT(LargestShift(scan), kSmallestShift);
    for (const cv::Point2d& d : scan.warp_table(reference_channel(kChannels)))
        ASSERT_EQ(d, cv::Point2d(0, 0));
}

TEST_F(Chart3Scan, MarkersFoundWhereClaimedInEveryChannel)
{
    for (int k = 0; k < kChannels; ++k)
        ExpectMarkersWhereClaimed(*scan_, k);
}

TEST(ChartSynth, Chart3SetBAndTurnedMarkers)
{
    chart_layout layout = chart3_layout(520, 80, true);
    for (std::size_t i = 0; i < layout.markers.size(); ++i)
        layout.markers[i].quarter_turns = static_cast<int>(i % 4);
    const chart_scan scan = synthesise_scan(layout, typical_displacements(3, 520));
    for (int k = 0; k < 3; ++k)
        ExpectMarkersWhereClaimed(scan, k);
}

TEST(ChartSynth, SyncMarkerIsFoundWithTheDefaultThreshold)
{
    const chart_layout layout = sync_strip_layout(120, 400, 40.0, 250.0);
    MarkerDetector detector; // fixed threshold 7.0, as the sync search runs it
    detector.cornerRefinement = SubPixelRefinement;
    ASSERT_EQ(detector.findMarkers(render_chart(layout), CameraIntrinsics(), -1.0f), 1);
    EXPECT_EQ(detector.markers[0].id, sync_marker_id);
    EXPECT_LT(Distance(detector.markers[0].centre(), {40.0, 250.0}), kCentreTolerance);
}

class Chart5Scan : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scan_ = std::make_unique<chart_scan>(
            synthesise_scan(chart5_layout(640, 240), typical_displacements(kChannels, 640)));
    }
    static void TearDownTestSuite() { scan_.reset(); }
    static std::unique_ptr<chart_scan> scan_;

    // Columns and rows the grid calibration leaves unmasked in a channel:
    // from the markers' smallest x to before their largest x, below their
    // largest y + 1 (corner coordinates truncated).
    static cv::Rect Unmasked(const CMarkerSet& set, const cv::Size& size)
    {
        int xmin = 100000, xmax = 0, ymax = 0;
        for (const MarkerCorners& m : set.markers)
            for (const auto& c : m.corners) {
                xmin = std::min(xmin, static_cast<int>(c.x));
                xmax = std::max(xmax, static_cast<int>(c.x));
                ymax = std::max(ymax, static_cast<int>(c.y));
            }
        return cv::Rect(cv::Point(xmin, ymax + 2), cv::Point(xmax, size.height));
    }
};

std::unique_ptr<chart_scan> Chart5Scan::scan_;

TEST_F(Chart5Scan, MarkersFoundWhereClaimedInEveryChannel)
{
    EXPECT_GT(LargestShift(*scan_), kSmallestShift);
    for (int k = 0; k < kChannels; ++k)
        ExpectMarkersWhereClaimed(*scan_, k);
}

TEST_F(Chart5Scan, DotsLieUnmaskedWhereClaimed)
{
    const chart_scan& scan = *scan_;
    for (int k = 0; k < kChannels; ++k) {
        CMarkerSet set;
        set.DetectChannelMarkers(scan.channel_view(k));
        const cv::Mat& image = scan.channels[k];
        const cv::Rect field = Unmasked(set, image.size());

        // One dark blob per dot, all inside the field.
        cv::Mat dark, labels, stats, centroids;
        cv::threshold(image(field), dark, 128, 255, cv::THRESH_BINARY_INV);
        const int count = cv::connectedComponentsWithStats(dark, labels, stats, centroids, 8);
        ASSERT_EQ(static_cast<std::size_t>(count - 1), scan.layout.dots.size()) << "channel " << k;
        for (int label = 1; label < count; ++label) {
            EXPECT_GT(stats.at<int>(label, cv::CC_STAT_LEFT), 0);
            EXPECT_GT(stats.at<int>(label, cv::CC_STAT_TOP), 0);
            EXPECT_LT(stats.at<int>(label, cv::CC_STAT_LEFT) + stats.at<int>(label, cv::CC_STAT_WIDTH), field.width);
            EXPECT_LT(stats.at<int>(label, cv::CC_STAT_TOP) + stats.at<int>(label, cv::CC_STAT_HEIGHT), field.height);
        }

        // Each dot's darkness centroid where the dot is claimed.
        for (const chart_dot& dot : scan.layout.dots) {
            const cv::Point2d claimed = scan.to_channel(k, dot.centre);
            const int r = static_cast<int>(dot.radius) + 3;
            const cv::Rect box(cvRound(claimed.x) - r, cvRound(claimed.y) - r, 2 * r + 1, 2 * r + 1);
            cv::Mat darkness;
            cv::subtract(cv::Scalar(255), image(box), darkness);
            const cv::Moments m = cv::moments(darkness);
            const cv::Point2d centroid(box.x + m.m10 / m.m00, box.y + m.m01 / m.m00);
            EXPECT_LT(Distance(centroid, claimed), kDotTolerance) << "channel " << k;
        }
    }
}

// After the 3 x 3 Sobel gradient binarised at 64, the flat inside of every
// dot is one region whose area class (area / 10, rounded) heads the class
// histogram, and every dot lies in the band of 8 to 12 times that class.
TEST_F(Chart5Scan, DotInsidesMeetTheAreaClasses)
{
    const chart_scan& scan = *scan_;
    for (int k = 0; k < kChannels; ++k) {
        cv::Mat gx, gy, magnitude, flat, labels, stats, centroids;
        cv::Sobel(scan.channels[k], gx, CV_32F, 1, 0, 3);
        cv::Sobel(scan.channels[k], gy, CV_32F, 0, 1, 3);
        magnitude = cv::abs(gx) + cv::abs(gy);
        flat = magnitude <= 64.0f;
        cv::connectedComponentsWithStats(flat, labels, stats, centroids, 4);

        std::map<int, int> classes; // class -> blobs
        for (int label = 1; label < stats.rows; ++label) {
            const int area = stats.at<int>(label, cv::CC_STAT_AREA);
            if (area >= kMinDotArea)
                ++classes[static_cast<int>(area / 10.0 + 0.5)];
        }
        const auto head = std::max_element(classes.begin(), classes.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        ASSERT_NE(head, classes.end());
        const int c = head->first;
        for (const chart_dot& dot : scan.layout.dots) {
            const cv::Point2d centre = scan.to_channel(k, dot.centre);
            const int label = labels.at<int>(cvRound(centre.y), cvRound(centre.x));
            ASSERT_GT(label, 0);
            const int area = stats.at<int>(label, cv::CC_STAT_AREA);
            EXPECT_GE(area, std::max(kMinDotArea, 8.0 * c)) << "channel " << k;
            EXPECT_LE(area, 12.0 * c) << "channel " << k;
        }
    }
}

// The coarse stage shifts each channel by the mean displacement of its
// markers; every dot must then be predicted well inside the matching window
// around its reference dot (the 24 px dot pitch keeps all others outside).
TEST_F(Chart5Scan, CoarseOffsetsKeepDotsInsideTheMatchingWindow)
{
    const chart_scan& scan = *scan_;
    const int ref = reference_channel(kChannels);
    for (int k = 0; k < kChannels; ++k) {
        cv::Point2d mean(0, 0);
        for (std::size_t i = 0; i < scan.layout.markers.size(); ++i) {
            const cv::Point2d centre = scan.layout.markers[i].centre();
            mean += scan.to_channel(k, centre) - scan.to_channel(ref, centre);
        }
        mean *= 1.0 / static_cast<double>(scan.layout.markers.size());
        for (const chart_dot& dot : scan.layout.dots) {
            const cv::Point2d predicted = scan.to_channel(k, dot.centre) - mean;
            EXPECT_LT(std::abs(predicted.x - dot.centre.x), kMatchingWindow / 2) << "channel " << k;
            EXPECT_LT(std::abs(predicted.y - dot.centre.y), kMatchingWindow / 2) << "channel " << k;
        }
    }
}

} // namespace
