#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <lattix/segmentation.h>

#include "test_support/raster_fixture.h"
#include "test_support/raster_mat.h"

namespace {

using test_support::layout;
using test_support::test_raster;

// OpenCV forms centroids as sums divided by the area, we multiply by the
// reciprocal of the count.
constexpr double centroid_tolerance = 1e-9;

// A one-channel 8-bit raster from text rows: '#' is 255, '.' is 0.
test_raster raster_from(const std::vector<std::string>& rows, layout l = layout::interleaved)
{
    test_raster r(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 1, 8, l, 0, 2, 0xA5);
    for (int y = 0; y < r.desc.size.y; ++y)
        for (int x = 0; x < r.desc.size.x; ++x)
            *r.at(x, y, 0) = rows[y][x] == '#' ? 255 : 0;
    return r;
}

struct region {
    double cx, cy, min_x, min_y, max_x, max_y, count;
    bool operator<(const region& o) const
    {
        return std::tie(min_y, min_x, max_y, max_x, count) < std::tie(o.min_y, o.min_x, o.max_y, o.max_x, o.count);
    }
};

region to_region(const seg_element_t& e)
{
    return {e.bary_center_x, e.bary_center_y, e.min_x, e.min_y, e.max_x, e.max_y, e.count};
}

std::vector<region> regions_of(const segmentation_t& s)
{
    std::vector<region> out;
    for (int i = 0; i < s.get_result_size(); ++i)
        out.push_back(to_region(*s[i]));
    return out;
}

// Box and count exactly, the barycentre within the tolerance.
void expect_region(const region& ours, const region& expected)
{
    EXPECT_EQ(ours.min_x, expected.min_x);
    EXPECT_EQ(ours.min_y, expected.min_y);
    EXPECT_EQ(ours.max_x, expected.max_x);
    EXPECT_EQ(ours.max_y, expected.max_y);
    EXPECT_EQ(ours.count, expected.count);
    EXPECT_NEAR(ours.cx, expected.cx, centroid_tolerance);
    EXPECT_NEAR(ours.cy, expected.cy, centroid_tolerance);
}

// The 4-connected regions of the non-zero pixels of `mask` by OpenCV.
std::vector<region> opencv_regions(const cv::Mat& mask)
{
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 4, CV_32S);
    std::vector<region> out;
    for (int i = 1; i < n; ++i) {
        const int left = stats.at<int>(i, cv::CC_STAT_LEFT), top = stats.at<int>(i, cv::CC_STAT_TOP);
        out.push_back({centroids.at<double>(i, 0), centroids.at<double>(i, 1), double(left), double(top),
                       double(left + stats.at<int>(i, cv::CC_STAT_WIDTH) - 1),
                       double(top + stats.at<int>(i, cv::CC_STAT_HEIGHT) - 1),
                       double(stats.at<int>(i, cv::CC_STAT_AREA))});
    }
    return out;
}

void expect_same_regions(std::vector<region> ours, std::vector<region> expected)
{
    ASSERT_EQ(ours.size(), expected.size());
    std::sort(ours.begin(), ours.end());
    std::sort(expected.begin(), expected.end());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        expect_region(ours[i], expected[i]);
    }
}

bool no_zero_pixel(const test_raster& r)
{
    for (int y = 0; y < r.desc.size.y; ++y)
        for (int x = 0; x < r.desc.size.x; ++x)
            if (*r.at(x, y, 0) == 0)
                return false;
    return true;
}

TEST(Segmentation, LoneCentrePixel)
{
    test_raster r = raster_from({"###", "#.#", "###"});
    const segmentation_t s(r.desc, 0.5, true, false);
    ASSERT_EQ(s.get_result_size(), 1);
    expect_region(to_region(*s[0]), {.cx = 1, .cy = 1, .min_x = 1, .min_y = 1, .max_x = 1, .max_y = 1, .count = 1});
    EXPECT_EQ(s[1], nullptr);
    EXPECT_EQ(s[-1], nullptr);
}

TEST(Segmentation, DiagonalNeighboursAreTwoRegionsAUShapeIsOne)
{
    test_raster diagonal = raster_from({"#.#", "##.", "###"});
    segmentation_t s;
    ASSERT_EQ(s.run(diagonal.desc, 0.5, true, false), 0);
    EXPECT_EQ(s.get_result_size(), 2);

    // The U is met first at (1, 0); its right arm joins only through the
    // bottom row, so the fill has to turn upwards again.
    test_raster u = raster_from({"#.###.", "#.###.", "#.....", "######"});
    ASSERT_EQ(s.run(u.desc, 0.5, true, false), 0);
    ASSERT_EQ(s.get_result_size(), 1);
    expect_region(to_region(*s[0]), {.cx = (1 + 1 + 1 + 2 + 3 + 4 + 5 + 5 + 5) / 9.0,
                                     .cy = (0 + 1 + 2 + 2 + 2 + 2 + 0 + 1 + 2) / 9.0,
                                     .min_x = 1, .min_y = 0, .max_x = 5, .max_y = 2, .count = 9});
}

TEST(Segmentation, RegionsAreListedInTheOrderTheScanMeetsThem)
{
    // First pixels: (4, 0), then (0, 1), then (2, 3).
    test_raster r = raster_from({"####.", "..##.", "#####", "##..#"});
    const segmentation_t s(r.desc, 0.5, true, false);
    ASSERT_EQ(s.get_result_size(), 3);
    EXPECT_EQ(s[0]->min_x, 4.0);
    EXPECT_EQ(s[0]->count, 2.0);
    EXPECT_EQ(s[1]->min_x, 0.0);
    EXPECT_EQ(s[1]->count, 2.0);
    EXPECT_EQ(s[2]->min_x, 2.0);
    EXPECT_EQ(s[2]->min_y, 3.0);
}

// Random 8-bit values binarised at 255 x 0.5 = 127 in place: the zero
// regions are the 4-connected regions of the values below 127, as OpenCV
// finds them; afterwards no pixel of the raster is 0.
class SegmentationAgainstOpenCV : public testing::TestWithParam<layout> {};

TEST_P(SegmentationAgainstOpenCV, InPlace)
{
    cv::Mat values(41, 67, CV_8UC1);
    cv::RNG(7).fill(values, cv::RNG::UNIFORM, 0, 256);
    test_raster r(values.cols, values.rows, 1, 8, GetParam(), 0, 2, 0xA5);
    test_support::mat_to_channel(values, r.desc);

    segmentation_t s;
    ASSERT_EQ(s.run(r.desc, -0.5, false, false), 0); // the sign is ignored
    expect_same_regions(regions_of(s), opencv_regions(values < 127));
    EXPECT_TRUE(no_zero_pixel(r));
}

TEST_P(SegmentationAgainstOpenCV, BinarisedOnACopy)
{
    cv::Mat values(41, 67, CV_8UC1);
    cv::RNG(8).fill(values, cv::RNG::UNIFORM, 0, 2);
    values *= 255;
    test_raster r(values.cols, values.rows, 1, 8, GetParam(), 0, 2, 0xA5);
    test_support::mat_to_channel(values, r.desc);
    const std::vector<unsigned char> before = r.memory;

    const segmentation_t s(r.desc, 0.5, true, true);
    expect_same_regions(regions_of(s), opencv_regions(values == 0));
    EXPECT_EQ(r.memory, before);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SegmentationAgainstOpenCV, testing::Values(layout::interleaved, layout::padded));

// A spine down column 0 with a tooth of `tooth` pixels to the right on every
// even row: the spine's run pushes one seed per tooth, more than 10000 at
// once, and all of it is one region.
TEST(Segmentation, ACombWithMoreThan10000PendingSeedsIsOneRegion)
{
    const int height = 20100, tooth = 3, teeth = height / 2;
    test_raster r(tooth + 2, height, 1, 8, layout::interleaved, 0, 0, 255);
    for (int y = 0; y < height; ++y) {
        *r.at(0, y, 0) = 0;
        if (y % 2 == 0)
            for (int x = 1; x <= tooth; ++x)
                *r.at(x, y, 0) = 0;
    }

    const segmentation_t s(r.desc, 0.5, true, false);
    ASSERT_EQ(s.get_result_size(), 1);
    const double count = height + teeth * tooth;
    // Columns: teeth x (1 + 2 + 3); rows: every row once, every even row
    // `tooth` more times.
    const double even_rows = 2.0 * (teeth - 1) * teeth / 2.0; // 0 + 2 + ... + (height - 2)
    expect_region(to_region(*s[0]), {.cx = teeth * (tooth * (tooth + 1) / 2) / count,
                                     .cy = (height * (height - 1.0) / 2.0 + tooth * even_rows) / count,
                                     .min_x = 0, .min_y = 0, .max_x = tooth, .max_y = height - 1, .count = count});
    EXPECT_TRUE(no_zero_pixel(r));
}

// Dark rectangles in a bright field, binarised and smoothed on a copy: the
// caller's raster stays as it was, and each rectangle is found as one region
// inside its own bounds (the smoothing only erodes its edges). The smoothing
// also darkens the top rows, where a few pixels may reach 0 (the top-left
// corner does); those are listed first and lie within rows 0 to 3.
TEST(Segmentation, OnACopyLeavesTheSourceUnchanged)
{
    const cv::Rect first(20, 30, 40, 36), second(70, 10, 24, 70);
    cv::Mat values(100, 110, CV_8UC1, cv::Scalar(230));
    values(first).setTo(20);
    values(second).setTo(60);
    test_raster r(values.cols, values.rows, 1, 8, layout::padded, 0, 2, 0xA5);
    test_support::mat_to_channel(values, r.desc);
    const std::vector<unsigned char> before = r.memory;

    const segmentation_t s(r.desc, 0.5, false, true);
    EXPECT_EQ(r.memory, before);

    const int darkened_rows = 4;
    std::vector<seg_element_t> found;
    for (int i = 0; i < s.get_result_size(); ++i) {
        if (s[i]->max_y < darkened_rows)
            EXPECT_TRUE(found.empty()) << "a top-row region after a rectangle";
        else
            found.push_back(*s[i]);
    }
    ASSERT_EQ(found.size(), 2u);
    const int smoothing_reach = 6; // three 5-tap passes reach 6 pixels
    // The second rectangle starts higher, so the scan meets it first.
    for (const auto& [e, rect] : {std::make_pair(found[0], second), std::make_pair(found[1], first)}) {
        EXPECT_GE(e.min_x, rect.x);
        EXPECT_GE(e.min_y, rect.y);
        EXPECT_LE(e.max_x, rect.x + rect.width - 1);
        EXPECT_LE(e.max_y, rect.y + rect.height - 1);
        EXPECT_GE(e.count, (rect.width - 2 * smoothing_reach) * (rect.height - 2 * smoothing_reach));
        EXPECT_NEAR(e.bary_center_x, rect.x + (rect.width - 1) / 2.0, 1.0);
        EXPECT_NEAR(e.bary_center_y, rect.y + (rect.height - 1) / 2.0, 1.0);
    }
}

TEST(Segmentation, RefusedRunsKeepThePreviousList)
{
    test_raster r = raster_from({"#.#", "##.", "###"});
    segmentation_t s;
    ASSERT_EQ(s.run(r.desc, 0.5, true, true), 0);
    ASSERT_EQ(s.get_result_size(), 2);

    const test_raster rgb(3, 3, 3, 8, layout::interleaved);
    const test_raster wide(3, 3, 1, 16, layout::interleaved);
    raster_descriptor_t no_memory = r.desc;
    no_memory.data = nullptr;
    raster_descriptor_t empty = r.desc;
    empty.size = {0, 3};
    for (bool on_copy : {false, true}) {
        EXPECT_EQ(s.run(rgb.desc, 0.5, true, on_copy), -1);
        EXPECT_EQ(s.run(wide.desc, 0.5, true, on_copy), -1);
        EXPECT_EQ(s.run(no_memory, 0.5, false, on_copy), -1);
        EXPECT_EQ(s.run(empty, 0.5, false, on_copy), -1);
        EXPECT_EQ(s.run(r.desc, std::numeric_limits<double>::quiet_NaN(), false, on_copy), -1);
        EXPECT_EQ(s.run(r.desc, std::numeric_limits<double>::infinity(), false, on_copy), -1);
        EXPECT_EQ(s.get_result_size(), 2);
    }
}

TEST(Segmentation, BinarisedRasterWithoutMemoryGivesAnEmptyList)
{
    test_raster r = raster_from({"#.#", "##.", "###"});
    raster_descriptor_t no_memory = r.desc;
    no_memory.data = nullptr;
    for (bool on_copy : {false, true}) {
        segmentation_t s(r.desc, 0.5, true, true);
        ASSERT_EQ(s.get_result_size(), 2);
        EXPECT_EQ(s.run(no_memory, 0.5, true, on_copy), 0);
        EXPECT_EQ(s.get_result_size(), 0);
        EXPECT_EQ(s[0], nullptr);
    }
}

TEST(SegElement, DefaultsCopyAndTruncatedBarycentre)
{
    const seg_element_t zero;
    for (double v : {zero.bary_center_x, zero.bary_center_y, zero.min_x, zero.min_y, zero.max_x, zero.max_y, zero.count})
        EXPECT_EQ(v, 0.0);

    seg_element_t e;
    e.bary_center_x = 2.9;
    e.bary_center_y = -0.5;
    e.min_x = 1;
    e.min_y = 2;
    e.max_x = 3;
    e.max_y = 4;
    e.count = 5;
    seg_element_t copy;
    copy = e;
    EXPECT_EQ(std::tie(copy.bary_center_x, copy.bary_center_y, copy.min_x, copy.min_y, copy.max_x, copy.max_y, copy.count),
              std::tie(e.bary_center_x, e.bary_center_y, e.min_x, e.min_y, e.max_x, e.max_y, e.count));
    const libutil::vector2t_t<int> c = copy.get_bary_center_i();
    EXPECT_EQ(c.x, 2);
    EXPECT_EQ(c.y, 0);

    e.bary_center_x = 1e300;
    e.bary_center_y = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(e.get_bary_center_i().x, std::numeric_limits<int>::max());
    EXPECT_EQ(e.get_bary_center_i().y, 0);
}

} // namespace
