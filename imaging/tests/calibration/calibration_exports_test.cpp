// Calibration of synthesised chart scans through the export, checked
// against the scans' ground truth and by rectifying the scan with the new
// transformation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <test_support/chart_synth.h>

#include <qxapi/qxapi.h>

#include "aruco/marker_set.h"
#include "rectify/split_raw.h"
#include "rectify/transformation_registry.h"

namespace {

using test_support::chart_scan;

constexpr int Channels = 12;
constexpr double Chart3Table = 0.25;         // px, fractional column-dependent shifts
constexpr double Chart3IntegerTable = 1e-3;  // px, constant integer shifts
// A dot's centre is the mean of its binarised inner region, off its true
// centre by up to about 0.12 px depending on its sub-pixel phase (all dots
// of a channel share one phase), in the reference channel as in the others.
constexpr double Chart5Table = 0.3;          // px
constexpr double Chart3Rectified = 0.3;      // px, mean marker offset after rectification
constexpr double Chart5Rectified = 0.35;     // px

unsigned Register(const chart_scan& scan)
{
    return QVEX_CreateNewImage(scan.raw.size.x, scan.raw.size.y, scan.raw.line_pitch / 8, 0, 3, 0, 1.0f, 1.0f,
                               scan.raw.data);
}

// The calibrated rig of the scan; fails the test when there is none.
qxapi::CRig* Calibrated(const chart_scan& scan)
{
    const unsigned image = Register(scan);
    const unsigned handle = QVEX_CalibrateTransformEx(image, 0, nullptr);
    EXPECT_EQ(QVEX_GetLastError(), 0);
    QVEX_DeleteObject(image);
    return qxapi::TransformationFromHandle(handle);
}

// Over the columns between the outermost marker centres or dots, where the
// chart gives the fits their data.
double LargestTableError(const chart_scan& scan, qxapi::CRig& rig)
{
    double first = scan.layout.width;
    double last = 0.0;
    for (const auto& m : scan.layout.markers) {
        first = std::min(first, m.centre().x);
        last = std::max(last, m.centre().x);
    }
    for (const auto& dot : scan.layout.dots) {
        first = std::min(first, dot.centre.x);
        last = std::max(last, dot.centre.x);
    }
    double largest = 0.0;
    const auto& tables = rig.GetWarpTables();
    EXPECT_EQ(tables.size(), static_cast<std::size_t>(scan.channel_count()));
    for (int k = 0; k < scan.channel_count() && k < static_cast<int>(tables.size()); ++k) {
        const std::vector<cv::Point2d> truth = scan.warp_table(k);
        EXPECT_EQ(tables[k].size(), truth.size());
        for (std::size_t j = static_cast<std::size_t>(std::ceil(first)); j <= last && j < tables[k].size(); ++j) {
            largest = std::max({largest, std::abs(tables[k][j].x - truth[j].x), std::abs(tables[k][j].y - truth[j].y)});
        }
    }
    return largest;
}

// The largest mean marker offset of a rectified channel from the reference.
double LargestRectifiedOffset(const chart_scan& scan, qxapi::CRig& rig)
{
    const qxapi::ChannelImages channels = qxapi::SplitRawImage(scan.raw, scan.channel_count());
    std::shared_ptr<image_t> result;
    qxapi::ApplyTransformation(result, &rig, channels, nullptr);
    EXPECT_TRUE(result);
    if (!result)
        return 1e9;
    std::vector<qxapi::CMarkerSet> sets(static_cast<std::size_t>(scan.channel_count()));
    for (int k = 0; k < scan.channel_count(); ++k)
        sets[k].DetectChannelMarkers(result->get_descriptor().get_channel_descriptor(static_cast<unsigned>(k)));
    const auto& reference = sets[static_cast<std::size_t>(test_support::reference_channel(scan.channel_count()))];
    double largest = 0.0;
    for (const qxapi::CMarkerSet& set : sets) {
        double sx = 0.0, sy = 0.0;
        int n = 0;
        for (const qxapi::MarkerCorners& m : set.markers) {
            const auto r = reference.markers.find(m);
            if (r == reference.markers.end())
                continue;
            for (int c = 0; c < 4; ++c) {
                sx += m.corners[c].x - r->corners[c].x;
                sy += m.corners[c].y - r->corners[c].y;
            }
            n += 4;
        }
        EXPECT_GT(n, 0);
        if (n > 0)
            largest = std::max({largest, std::abs(sx / n), std::abs(sy / n)});
    }
    return largest;
}

TEST(CalibrateTransform, Chart3WithDriftingShifts)
{
    const chart_scan scan = test_support::synthesise_scan(test_support::chart3_layout(1280, 200),
                                                          test_support::typical_displacements(Channels, 1280));
    qxapi::CRig* rig = Calibrated(scan);
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->GetName(), "Calibration chart #3");
    EXPECT_LT(LargestTableError(scan, *rig), Chart3Table);
    EXPECT_LT(LargestRectifiedOffset(scan, *rig), Chart3Rectified);
}

std::vector<test_support::displacement> IntegerShifts()
{
    std::vector<test_support::displacement> shifts(static_cast<std::size_t>(Channels));
    for (int k = 0; k < Channels; ++k)
        if (k != 7)
            shifts[k] = {{double(k % 4) - 2.0}, {double(k % 3) - 1.0}};
    return shifts;
}

TEST(CalibrateTransform, ConstantIntegerShiftsAreExact)
{
    for (const bool chart5 : {false, true}) {
        const chart_scan scan = test_support::synthesise_scan(
            chart5 ? test_support::chart5_layout(640, 240) : test_support::chart3_layout(640, 120), IntegerShifts());
        const unsigned image = Register(scan);
        const unsigned handle = QVEX_CalibrateTransform(image, nullptr);
        QVEX_DeleteObject(image);
        qxapi::CRig* rig = qxapi::TransformationFromHandle(handle);
        ASSERT_NE(rig, nullptr);
        EXPECT_LT(LargestTableError(scan, *rig), Chart3IntegerTable) << rig->GetName();
    }
}

TEST(CalibrateTransform, Chart5WithDriftingShifts)
{
    const chart_scan scan = test_support::synthesise_scan(test_support::chart5_layout(640, 240),
                                                          test_support::typical_displacements(Channels, 640));
    qxapi::CRig* rig = Calibrated(scan);
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->GetName(), "Calibration chart #5");
    EXPECT_LT(LargestTableError(scan, *rig), Chart5Table);
    EXPECT_LT(LargestRectifiedOffset(scan, *rig), Chart5Rectified);
}

} // namespace
