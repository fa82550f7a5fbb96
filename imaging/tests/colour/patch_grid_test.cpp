// The patch grid: its layout from the markers, the pixels each patch keeps,
// the visibility check, the patch means and the picture of the measured
// pixels.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <qxapi/IImageManager.h>

#include "colour/color_calib/chart_markers.h"
#include "qxapi_test/log_capture.h"
#include "colour/color_calib/patch_grid.h"
#include "store/image_store.h"
#include "test_support/chart_synth.h"
#include "test_support/file_size_limit.h"
#include "test_support/raster_mat.h"
#include "test_support/scratch_dir.h"

namespace {

using namespace qxapi;

// Corners run from the origin to the right, then down, then back left, so for side 20 at (0, 0)
// they are (0,0), (20,0), (20,20) and (0,20), with index 2 diagonal to index 0.
ColorPatch Square(cv::Point2f origin, float side)
{
    ColorPatch patch;
    patch.corners = {origin, origin + cv::Point2f(side, 0), origin + cv::Point2f(side, side),
                     origin + cv::Point2f(0, side)};
    return patch;
}

// All four corners are the same point, so the marker reads as that one point whichever corner the
// grid code takes from it.
DetectedMarker MarkerAt(int id, cv::Point2f corner3)
{
    DetectedMarker m;
    m.id = id;
    m.corners = {corner3, corner3, corner3, corner3};
    return m;
}

TEST(ColorPatch, KeepsThePointsStrictlyInsideItsMiddleHalf)
{
    ColorPatch patch = Square({0, 0}, 20);
    // Shrinking by 0.25 moves each corner a quarter of the side inward: 0 + 0.25 * 20 = 5 and 20 -
    // 5 = 15.
    patch.Shrink(0.25f);
    EXPECT_EQ(patch.shrunkCorners[0], cv::Point2f(5, 5));
    EXPECT_EQ(patch.shrunkCorners[2], cv::Point2f(15, 15));
    // Only points strictly between 5 and 15 are kept, so x and y each run 6 to 14: 9 * 9 = 81
    // points, listed from (6, 6) to (14, 14).
    patch.CollectPixels({40, 40});
    ASSERT_EQ(patch.pixels.size(), 81u);
    EXPECT_EQ(patch.pixels.front(), cv::Point(6, 6));
    EXPECT_EQ(patch.pixels.back(), cv::Point(14, 14));
}

TEST(ColorPatch, CollectsNothingWithACornerOutsideTheImage)
{
    // The square spans x from -30 to 10, so its left corners lie outside a 100 x 100 image and no
    // pixel is collected, even though its shrunk middle reaches x = 0 and beyond.
    ColorPatch patch = Square({-30, 10}, 40);
    patch.Shrink(0.25f);
    patch.CollectPixels({100, 100});
    EXPECT_TRUE(patch.pixels.empty());

    ColorPatch border = Square({80, 80}, 20); // corners on x = W and y = H
    border.Shrink(0.25f);
    // Shrunk to 85..95, the border square keeps x and y from 86 to 94, 81 points, so corners
    // exactly on the far border are accepted.
    border.CollectPixels({100, 100});
    EXPECT_EQ(border.pixels.size(), 81u);
}

TEST(CheckGridVisibility, CornersOnTheFarBordersAreInside)
{
    ColorCalibrator calibrator;
    calibrator.preview = cv::Mat(40, 40, CV_8UC3);
    // In a 40 x 40 preview the first square ends exactly at x = y = 40 and counts as inside; the
    // second reaches 40.5 and the third starts at -0.5, so both are invisible.
    calibrator.patches = {Square({20, 20}, 20), Square({20.5f, 0}, 20), Square({-0.5f, 0}, 20)};
    EXPECT_EQ(CheckGridVisibility(calibrator), 2);
    EXPECT_EQ(calibrator.invisiblePatches, 2);
    EXPECT_EQ(calibrator.patches[0].visible, 1);
    EXPECT_EQ(calibrator.patches[1].visible, 0);
    EXPECT_EQ(calibrator.patches[2].visible, 0);

    // Without a preview there is nothing to measure against: the check returns -3 and prints its
    // message to stderr instead of counting patches.
    ColorCalibrator empty;
    empty.patches = calibrator.patches;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckGridVisibility(empty), -3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot check the visibility of grids\n");
}

TEST(BuildPatchGrid, RefusesALayoutWithoutSteps)
{
    struct Case {
        const char* name;
        int rows, columns;
        float e, a;
        cv::Point2f m1;
    };
    // The case names give the step denominators. With 1 column and e = 0, 1 - 1 - 0 = 0; with 3
    // rows and a = 2, 3 + 1 - 4 = 0; a NaN marker position makes the steps not finite.
    for (const Case& c : {Case{"columns - 1 - 2e = 0", 4, 1, 0.0f, 0.0f, {100, 0}},
                          Case{"rows + 1 - 2a = 0", 3, 6, 0.0f, 2.0f, {100, 0}},
                          Case{"steps not finite", 4, 6, 0.0f, 0.0f, {NAN, 0}}}) {
        ColorCalibrator calibrator;
        calibrator.preview = cv::Mat(200, 200, CV_8UC3);
        calibrator.rows = c.rows;
        calibrator.columns = c.columns;
        calibrator.columnOffset = c.e;
        calibrator.rowOffset = c.a;
        // Markers 1, 3 and 1000 sit at three corners of a 100-pixel square; only marker 2 changes
        // from case to case.
        calibrator.markers = {MarkerAt(1, {0, 0}), MarkerAt(2, c.m1), MarkerAt(3, {100, 100}), MarkerAt(1000, {0, 100})};
        try {
            BuildPatchGrid(calibrator, 0.25f);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const IImageManager::Exception& e) {
            EXPECT_EQ(e.code, 21) << c.name;
            EXPECT_STREQ(e.what(), InvalidChartLayoutText) << c.name;
        }
        // A refused layout must leave no partial grid behind.
        EXPECT_TRUE(calibrator.patches.empty()) << c.name;
    }
}

// The picture is written whole; a full disk (a limit of the file size
// stands in for it) keeps the earlier picture as it was and is logged with
// its reason.
TEST(SaveGridDebugImage, ReplacesThePictureWholeOrKeepsTheEarlierOne)
{
    ColorCalibrator calibrator;
    ColorPatch patch = Square({2, 2}, 4);
    // The pixels are (x, y) points, so (4, 4) is painted and the pixel one row below, (row 5,
    // column 4), keeps the 40 grey of the background.
    patch.pixels = {{3, 3}, {4, 4}};
    calibrator.patches = {patch};
    const test_support::scratch_dir dir;
    const std::string path = (dir.path() / "grid.png").string(); // lossless, unlike the calibration's JPEG
    SaveGridDebugImage(calibrator, cv::Mat(16, 16, CV_8UC3, cv::Scalar(40, 40, 40)), path);
    const cv::Mat written = cv::imread(path);
    ASSERT_EQ(written.size(), cv::Size(16, 16));
    // Colours are read back in BGR order, so (0, 255, 0) is pure green.
    EXPECT_EQ(written.at<cv::Vec3b>(4, 4), cv::Vec3b(0, 255, 0)) << "a measured pixel";
    EXPECT_EQ(written.at<cv::Vec3b>(5, 4), cv::Vec3b(40, 40, 40));
    const std::string earlier = test_support::read_file(path);

    test_log::Capture log;
    {
        // The limit holds only inside this block, so the file is read back and compared after the
        // limit is lifted; half the earlier size is too small for the larger 64 x 64 picture.
        const test_support::file_size_limit full(earlier.size() / 2);
        SaveGridDebugImage(calibrator, cv::Mat(64, 64, CV_8UC3, cv::Scalar(200, 10, 90)), path);
    }
    EXPECT_EQ(test_support::read_file(path), earlier);
    EXPECT_TRUE(log.Contains("SaveGridDebugImage: cannot write " + path + ": " + std::strerror(EFBIG)))
        << testing::PrintToString(log.Lines());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
        << "no temporary file left";
}

// A 4 x 6 chart whose grid starts one column right of the top-left marker
// and half a row below it, with a distinct level per patch and channel.
class ChartFixture : public testing::Test {
protected:
    // Worked example: patch 3, channel 2 gives 20 + 22.5 + 0.37 * 2 * 3 = 44.72. For patches 0, 5,
    // 10, 15 and 20 the channel term is zero, so every channel has the same level there.
    static double Level(int patch, int channel) { return 20.0 + 7.5 * patch + 0.37 * channel * (patch % 5); }

    // A row offset of -5 tenths is decoded as -0.5 rows, as the test below checks; the chart is
    // rendered as a float image and registered so the calibration can read it through its handle.
    void SetUp() override
    {
        test_support::colour_chart_spec spec;
        spec.column_offset = 1;
        spec.row_offset_tenths = -5;
        chart_ = test_support::colour_chart_layout(spec, Level);
        image_ = test_support::render_chart_float(chart_.layout, PatchChannels);
        handle_ = ImageManager().AddImage(test_support::mat_descriptor(image_));
    }

    // The handle is removed after every test so images do not pile up in the manager between
    // tests.
    void TearDown() override { ImageManager().RemoveImage(handle_); }

    test_support::colour_chart chart_;
    cv::Mat image_;
    unsigned handle_ = 0;
};

// The calls run in the order each stage needs: detection fills the markers, decoding sets rows,
// columns and offsets, the grid needs those offsets, and averaging needs the collected pixels.
TEST_F(ChartFixture, GridMatchesTheChartAndMeansItsLevels)
{
    ColorCalibrator calibrator;
    test_log::Capture log;
    calibrator.preview = ImageToMatrix(handle_);
    DetectChartMarkers(calibrator, calibrator.preview);
    ASSERT_EQ(ValidateChartMarkers(calibrator.markers), 0);
    DecodeChartLayout(calibrator, calibrator.markers);
    ASSERT_EQ(calibrator.rows, 4);
    ASSERT_EQ(calibrator.columns, 6);
    EXPECT_FLOAT_EQ(calibrator.columnOffset, 1.0f);
    EXPECT_FLOAT_EQ(calibrator.rowOffset, -0.5f);
    BuildPatchGrid(calibrator, 0.25f);
    EXPECT_EQ(CheckGridVisibility(calibrator), 0);
    AveragePatches(calibrator, handle_);
    EXPECT_TRUE(log.Contains("width = " + std::to_string(image_.cols)));
    EXPECT_TRUE(log.Contains("channel number = 12"));

    constexpr double corner_tolerance = 0.5;     // px
    constexpr double level_tolerance = 1e-5;     // relative, single-precision sums
    ASSERT_EQ(calibrator.patches.size(), chart_.expected_corners.size());
    // 24 rows is one per patch of the 4 x 6 chart; 12 columns is one per channel, matching the
    // logged channel number.
    ASSERT_EQ(calibrator.patchMeans.rows, 24);
    ASSERT_EQ(calibrator.patchMeans.cols, 12);
    for (std::size_t p = 0; p < calibrator.patches.size(); ++p) {
        const ColorPatch& patch = calibrator.patches[p];
        for (int k = 0; k < 4; ++k)
            EXPECT_LE(cv::norm(cv::Point2d(patch.corners[k]) - chart_.expected_corners[p][k]), corner_tolerance)
                << "patch " << p << " corner " << k;
        EXPECT_GT(patch.pixels.size(), 50u);
        for (int k = 0; k < PatchChannels; ++k) {
            const double level = Level(static_cast<int>(p), k);
            EXPECT_NEAR(calibrator.patchMeans.at<float>(static_cast<int>(p), k), level, level_tolerance * level)
                << "patch " << p << " channel " << k;
            // The per-patch means must be exactly the values stored in that patch's row of the
            // matrix.
            EXPECT_EQ(patch.means[k], calibrator.patchMeans.at<float>(static_cast<int>(p), k));
        }
    }
}

TEST_F(ChartFixture, RowsAtAnyByteMeanAsPacked)
{
    ColorCalibrator calibrator;
    test_log::Capture log;
    calibrator.preview = ImageToMatrix(handle_);
    DetectChartMarkers(calibrator, calibrator.preview);
    DecodeChartLayout(calibrator, calibrator.markers);
    BuildPatchGrid(calibrator, 0.25f);
    AveragePatches(calibrator, handle_);
    // The means from the tightly packed image are kept, then the same pixels are averaged again
    // from a copy whose rows start at odd byte offsets.
    const cv::Mat packed = calibrator.patchMeans.clone();
    const test_support::odd_stride_copy odd = test_support::copy_with_odd_stride(image_);
    const unsigned shifted = ImageManager().AddSharedImage(std::make_shared<image_t>(odd.desc));
    AveragePatches(calibrator, shifted);
    ImageManager().RemoveImage(shifted);
    // The line pitch is divided by 8 to give the logged stride in bytes; the assert below makes
    // sure that stride is odd, so the rows are really misaligned.
    EXPECT_TRUE(log.Contains("stride = " + std::to_string(odd.desc.line_pitch / 8)));
    ASSERT_EQ(odd.desc.line_pitch / 8 % 2, 1);
    ASSERT_EQ(calibrator.patchMeans.size(), packed.size());
    ASSERT_FALSE(packed.empty());
    // An infinity-norm distance of zero means every mean is bit-for-bit the same as for the packed
    // copy.
    EXPECT_EQ(cv::norm(calibrator.patchMeans, packed, cv::NORM_INF), 0.0);
}

TEST_F(ChartFixture, APatchOutsideTheImageIsCounted)
{
    ColorCalibrator calibrator;
    calibrator.preview = ImageToMatrix(handle_);
    DetectChartMarkers(calibrator, calibrator.preview);
    ASSERT_EQ(ValidateChartMarkers(calibrator.markers), 0);
    DecodeChartLayout(calibrator, calibrator.markers);
    calibrator.markers[2].corners[3].y += 200.0f; // longer rows: the grid runs past the bottom
    BuildPatchGrid(calibrator, 0.25f);
    EXPECT_GT(CheckGridVisibility(calibrator), 0);
    // Any patch that is not visible must have collected no pixels, so averaging never reads a
    // pixel outside the image.
    for (const ColorPatch& patch : calibrator.patches)
        EXPECT_TRUE(patch.visible || patch.pixels.empty());
}

} // namespace
