// The colour chart's preview, marker search, marker order and layout ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <qxapi/qxapi.h>

#include "colour/color_calib/chart_markers.h"
#include "qxapi_test/log_capture.h"
#include "store/image_store.h"
#include "test_support/chart_synth.h"
#include "test_support/raster_mat.h"

namespace {

using namespace qxapi;

// Builds a 10 px square marker from its corner 3 alone. Corners 0 to 3 run top-left, top-right,
// bottom-right, bottom-left in image coordinates, where y grows downward. So MarkerAt(5, {0, 100})
// gives (0, 90), (10, 90), (10, 100), (0, 100), and the tests place each marker by its bottom-left
// corner.
DetectedMarker MarkerAt(int id, cv::Point2f corner3)
{
    DetectedMarker m;
    m.id = id;
    const cv::Point2f side(10.0f, 0.0f), up(0.0f, -10.0f);
    m.corners = {corner3 + up, corner3 + up + side, corner3 + side, corner3};
    return m;
}

// Corner-3 positions of a chart field 100 x 100 px wide.
const cv::Point2f TL(0, 0), TR(100, 0), BR(100, 100), BL(0, 100);

// Keeps the ids in list order, so comparing two results also compares the order the markers were
// put in.
std::vector<int> Ids(const std::vector<DetectedMarker>& markers)
{
    std::vector<int> ids;
    for (const DetectedMarker& m : markers)
        ids.push_back(m.id);
    return ids;
}

// Each case pins the number of tilings, the first two and the last for one image shape. The first
// tiling is 4 x 2 for 4000 x 2000 and 2 x 3 for 2000 x 3000, so the counts follow the image's
// proportions.
TEST(ChartTilings, RefineFromTheFirstTilingUntilBothCountsExceedTen)
{
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> first_two;
        std::pair<int, int> last;
    };
    for (const Case& c : {Case{4000, 2000, {{4, 2}, {6, 3}}, {20, 10}}, Case{2000, 3000, {{2, 3}, {3, 4}}, {10, 15}}}) {
        const std::vector<ChartTiling> tilings = ChartTilings(c.width, c.height);
        // The ASSERT stops this case before tilings[k] and back() are read on a shorter list.
        ASSERT_EQ(tilings.size(), 9u) << c.width << " x " << c.height;
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(tilings[k].nx, c.first_two[k].first) << c.width << " pass " << k;
            EXPECT_EQ(tilings[k].ny, c.first_two[k].second) << c.width << " pass " << k;
        }
        EXPECT_EQ(tilings.back().nx, c.last.first) << c.width;
        EXPECT_EQ(tilings.back().ny, c.last.second) << c.width;
    }
}

TEST(ChartTilings, StopBeforeATileWithoutRows)
{
    // 5 x 3: (2, 2) and (3, 3) have tiles; (4, 4) would have tiles 0 rows high.
    const std::vector<ChartTiling> small = ChartTilings(5, 3);
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(small[1].nx, 3);
    // A 3 x 1 image gets no tiling at all, and neither does an empty one, so callers can receive
    // an empty list.
    EXPECT_TRUE(ChartTilings(3, 1).empty());
    EXPECT_TRUE(ChartTilings(0, 0).empty());
}

TEST(ValidateChartMarkers, OrdersTheFourCornerMarkers)
{
    // The markers are given out of order (BL, BR, TL, TR), so the call must sort them by position
    // into top-left, top-right, bottom-right, bottom-left.
    std::vector<DetectedMarker> markers{MarkerAt(1000, BL), MarkerAt(7, BR), MarkerAt(262, TL), MarkerAt(9, TR)};
    ASSERT_EQ(ValidateChartMarkers(markers), 0);
    EXPECT_EQ(Ids(markers), (std::vector<int>{262, 9, 7, 1000}));
    // Whole markers move, not just their ids: the first entry's corner 3 is the one built at TL.
    EXPECT_EQ(markers[0].corners[3], TL);
}

// Three markers give -1, four markers without id 1000 give -2, and a rotated chart, a fifth marker
// or a corner with no marker give -3. Every refusal also writes to stderr and leaves the caller's
// list as it was.
TEST(ValidateChartMarkers, RefusesWhatIsNotAChartInItsDirection)
{
    struct Case {
        const char* name;
        std::vector<DetectedMarker> markers;
        int result;
    };
    // In the empty-class case marker 9 sits one pixel from marker 262, so the top-left corner
    // holds two markers and the top-right corner none.
    const std::vector<Case> cases{
        {"three markers", {MarkerAt(262, TL), MarkerAt(9, TR), MarkerAt(1000, BL)}, -1},
        {"no 1000", {MarkerAt(262, TL), MarkerAt(9, TR), MarkerAt(7, BR), MarkerAt(8, BL)}, -2},
        {"turned by 180 degrees", {MarkerAt(7, TL), MarkerAt(1000, TR), MarkerAt(262, BR), MarkerAt(9, BL)}, -3},
        {"1000 as fifth marker",
         {MarkerAt(262, TL), MarkerAt(9, TR), MarkerAt(7, BR), MarkerAt(8, BL), MarkerAt(1000, BL)},
         -3},
        {"empty class", {MarkerAt(262, TL), MarkerAt(9, TL + cv::Point2f(1, 1)), MarkerAt(7, BR), MarkerAt(1000, BL)},
         -3},
    };
    for (const Case& c : cases) {
        // A copy is validated so the case's own list stays available to compare against after a
        // refusal.
        std::vector<DetectedMarker> markers = c.markers;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ValidateChartMarkers(markers), c.result) << c.name;
        // Every refusal must print something, whatever its code.
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << c.name;
        EXPECT_EQ(Ids(markers), Ids(c.markers)) << c.name << ": a refused list stays";
    }
}

// The first two cases share top-left id 262 and get the same rows, columns and column offset,
// while only the bottom-right id and the row offset change. The markers at TR and BL are 9 and
// 1000 in every case.
TEST(DecodeChartLayout, ReadsRowsColumnsAndOffsetsFromTheIds)
{
    struct Case {
        int top_left, bottom_right, rows, columns;
        float column_offset, row_offset;
    };
    for (const Case& c : {Case{262, 215, 3, 7, 2.0f, 1.5f}, Case{262, 260, 3, 7, 2.0f, -4.0f},
                          Case{226, 50, 4, 6, 0.0f, 5.0f}}) {
        // A fresh calibrator for each case, so no value carries over from the previous one.
        ColorCalibrator calibrator;
        DecodeChartLayout(calibrator, {MarkerAt(c.top_left, TL), MarkerAt(9, TR), MarkerAt(c.bottom_right, BR),
                                       MarkerAt(1000, BL)});
        EXPECT_EQ(calibrator.rows, c.rows) << c.top_left;
        EXPECT_EQ(calibrator.columns, c.columns) << c.top_left;
        EXPECT_FLOAT_EQ(calibrator.columnOffset, c.column_offset) << c.bottom_right;
        EXPECT_FLOAT_EQ(calibrator.rowOffset, c.row_offset) << c.bottom_right;
    }
}

TEST(ImageToMatrix, RoundsChannelsThreeToFiveIntoBgrAndSaturates)
{
    // Six channels per pixel; channels 3, 4, 5 are red, green, blue.
    const std::vector<float> red{-1.0f, 0.0f, 0.49f, 0.5f, 254.4f, 255.5f, 1000.0f};
    // Rounding is half up and the result saturates to 8 bits: 0.49 gives 0, 0.5 gives 1 and 254.4
    // gives 254, while -1 gives 0 and 255.5 and 1000 give 255.
    const std::vector<int> expected{0, 0, 0, 1, 254, 255, 255};
    cv::Mat image(1, static_cast<int>(red.size()), CV_32FC(6));
    for (int x = 0; x < image.cols; ++x) {
        float* px = image.ptr<float>(0) + 6 * x;
        // Channels 0 to 2 hold 7, so reading the wrong channels would show in the preview.
        std::fill(px, px + 6, 7.0f);
        px[3] = red[x];
        px[4] = 10.0f;
        // Blue 20.6 must round to 21 in every pixel.
        px[5] = 20.6f;
    }
    // The image goes into the shared store only for the conversion and is removed right after, so
    // no handle outlives the test.
    const unsigned handle = ImageManager().AddImage(test_support::mat_descriptor(image));
    const cv::Mat preview = ImageToMatrix(handle);
    ImageManager().RemoveImage(handle);

    // The preview is 8-bit three-channel in BGR order, so red is bgr[2] and blue bgr[0].
    ASSERT_EQ(preview.type(), CV_8UC3);
    ASSERT_EQ(preview.size(), image.size());
    for (int x = 0; x < image.cols; ++x) {
        const cv::Vec3b bgr = preview.at<cv::Vec3b>(0, x);
        EXPECT_EQ(bgr[2], expected[x]) << red[x];
        EXPECT_EQ(bgr[1], 10);
        EXPECT_EQ(bgr[0], 21);
    }
}

TEST(ImageToMatrix, RowsAtAnyByte)
{
    // Rows one byte further apart than packed read as the packed rows.
    cv::Mat image(3, 4, CV_32FC(6));
    // reshape(1) views the same data as one channel, so randu fills all six channels of every
    // pixel. The range -10 to 300 reaches past both saturation limits.
    cv::Mat samples = image.reshape(1);
    cv::randu(samples, -10.0, 300.0);
    const test_support::odd_stride_copy odd = test_support::copy_with_odd_stride(image);
    const unsigned packed = ImageManager().AddImage(test_support::mat_descriptor(image));
    // The odd-stride copy is registered as a shared image with the descriptor that
    // copy_with_odd_stride returned.
    const unsigned shifted = ImageManager().AddSharedImage(std::make_shared<image_t>(odd.desc));
    int stride = 0;
    ASSERT_EQ(QVEX_GetImageStride(shifted, &stride), 0);
    // An odd stride means rows start at unaligned byte offsets, which is the case under test.
    ASSERT_EQ(stride % 2, 1);
    const cv::Mat expected = ImageToMatrix(packed);
    const cv::Mat preview = ImageToMatrix(shifted);
    ImageManager().RemoveImage(packed);
    ImageManager().RemoveImage(shifted);
    ASSERT_EQ(preview.size(), image.size());
    // A NORM_INF of 0 means every byte of the two previews is equal.
    EXPECT_EQ(cv::norm(preview, expected, cv::NORM_INF), 0.0);
}

TEST(ImageToMatrix, AnUnknownHandleNamesItsCodeAndGivesNothing)
{
    test_log::Capture log;
    testing::internal::CaptureStdout();
    // 987654 serves as a handle the store does not hold.
    const cv::Mat preview = ImageToMatrix(987654u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(preview.empty());
    // The failure reaches the log as exactly one line, the translated text of UnknownImageHandle,
    // and nothing goes to stdout.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{QVEX_TranslateError(UnknownImageHandle)});
}

TEST(DetectChartMarkers, AnEmptyPreviewIsRefused)
{
    ColorCalibrator calibrator;
    testing::internal::CaptureStderr();
    // An empty Mat gives -1 and this exact line on stderr.
    EXPECT_EQ(DetectChartMarkers(calibrator, cv::Mat()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not open input image\n");
}

TEST(DetectChartMarkers, FindsEachMarkerOnceShiftedIntoTheImage)
{
    // Every patch gets level 128; the lambda ignores both of its arguments.
    const test_support::colour_chart chart =
        test_support::colour_chart_layout({}, [](int, int) { return 128.0; });
    cv::Mat rendered, preview;
    // The float rendering is converted to 8-bit grey and then to three channels.
    test_support::render_chart_float(chart.layout, 1).convertTo(rendered, CV_8U);
    cv::cvtColor(rendered, preview, cv::COLOR_GRAY2BGR);

    ColorCalibrator calibrator;
    test_log::Capture log;
    testing::internal::CaptureStdout();
    // The return value is the number of markers found; the log gets one line with it and stdout
    // gets nothing.
    EXPECT_EQ(DetectChartMarkers(calibrator, preview), 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"number of found markers is 4"});

    // Every id once, each corner 3 at the layout's moved by (+1, -1).
    // px: unrefined corners are contour points, at most a pixel off.
    constexpr double corner_tolerance = 1.0;
    // Each id of the layout must be found exactly once, so a marker seen in several tiles or
    // tilings is kept a single time.
    for (const test_support::chart_marker& m : chart.layout.markers) {
        int found = 0;
        for (const DetectedMarker& d : calibrator.markers)
            if (d.id == m.id) {
                ++found;
                const cv::Point2d expected = m.corners()[3] + cv::Point2d(1.0, -2.0); // black pixel centre
                EXPECT_NEAR(d.corners[3].x, expected.x, corner_tolerance) << m.id;
                EXPECT_NEAR(d.corners[3].y, expected.y, corner_tolerance) << m.id;
            }
        EXPECT_EQ(found, 1) << m.id;
    }

}

// A chart of `markers` (id, x, y; cell 5 px) and `patches` on paper.
cv::Mat ChartGrey(int width, int height, const std::vector<std::tuple<int, double, double>>& markers,
                  const std::vector<test_support::chart_patch>& patches = {}, double paper = 255.0, double ink = 0.0)
{
    // Paper and ink grey levels go into the layout as given. Each (id, x, y) tuple becomes a
    // marker with a 5 px cell whose origin is (x, y).
    test_support::chart_layout layout;
    layout.width = width;
    layout.height = height;
    layout.paper = paper;
    layout.ink = ink;
    for (const auto& [id, x, y] : markers) {
        test_support::chart_marker m;
        m.id = id;
        m.cell = 5.0;
        m.origin = {x, y};
        layout.markers.push_back(m);
    }
    layout.patches = patches;
    return test_support::render_chart(layout);
}

// Three markers on 480 x 640 (so every tiling runs), one across the tile
// border of the first tiling (found by a later one), and patches that the
// detector takes for candidates and rejects.
cv::Mat ClearChart()
{
    // Six 40 x 40 patches in a row at y = 400 and x = 60, 115, …, 335, with values 60, 90, …, 210.
    // Marker 500 sits at a half-pixel y.
    std::vector<test_support::chart_patch> patches;
    for (int k = 0; k < 6; ++k)
        patches.push_back({cv::Rect2d(60.0 + 55.0 * k, 400.0, 40.0, 40.0), {60.0 + 30.0 * k}});
    return ChartGrey(480, 640, {{226, 40.0, 40.0}, {500, 380.0, 300.5}, {1000, 50.0, 540.0}}, patches);
}

// The same markers tinted with noise: every tile has contrast.
cv::Mat NoisyColourChart()
{
    // Marker 500 moves to (380, 60), unlike in ClearChart, and there are no patches.
    const cv::Mat grey = ChartGrey(480, 640, {{226, 40.0, 40.0}, {500, 380.0, 60.0}, {1000, 50.0, 540.0}});
    cv::Mat noise(grey.size(), CV_8UC3);
    // Seed 5 makes the noise the same on every run; each channel gets a uniform value from 0 up to
    // but not including 40.
    cv::RNG(5).fill(noise, cv::RNG::UNIFORM, 0, 40);
    cv::Mat preview;
    cv::cvtColor(grey, preview, cv::COLOR_GRAY2BGR);
    // The tint scales B, G and R by 0.6, 0.9 and 0.8; the noise is then added with 8-bit
    // saturation.
    cv::multiply(preview, cv::Scalar(0.6, 0.9, 0.8), preview);
    cv::add(preview, noise, preview);
    return preview;
}

// Faint markers and patches barely above the detector's threshold constant.
cv::Mat FaintChart()
{
    // Five 50 x 30 patches at x = 40, 120, …, 360, each 7 px lower than the last, with values 195,
    // 192, …, 183 between ink 180 and paper 200. Marker 226 starts at a half-pixel x.
    std::vector<test_support::chart_patch> patches;
    for (int k = 0; k < 5; ++k)
        patches.push_back({cv::Rect2d(40.0 + 80.0 * k, 200.0 + 7.0 * k, 50.0, 30.0), {195.0 - 3.0 * k}});
    return ChartGrey(480, 640, {{226, 100.5, 100.0}, {500, 300.0, 420.0}, {1000, 40.0, 500.0}}, patches, 200.0,
                     180.0);
}

TEST(ChartCandidateTiles, KeepEveryTileInWhichTheDetectorFindsACandidate)
{
    // For each tile of every tiling: a tile the detector finds any candidate
    // in (a marker or a rejected square) is kept; some tiles are skipped.
    cv::Mat noisy;
    // Converted to grey so that all three previews are single-channel like ClearChart and
    // FaintChart.
    cv::cvtColor(NoisyColourChart(), noisy, cv::COLOR_BGR2GRAY);
    const std::vector<std::pair<std::string, cv::Mat>> previews{
        {"clear", ClearChart()}, {"faint", FaintChart()}, {"noisy", noisy}};
    const cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_ARUCO_ORIGINAL);
    struct Setting {
        const char* name;
        std::function<void(cv::aruco::DetectorParameters&)> set;
    };
    const std::vector<Setting> settings{
        {"default", [](cv::aruco::DetectorParameters&) {}},
        {"windows 5..29, constant 2.5, no border",
         [](cv::aruco::DetectorParameters& p) {
             p.adaptiveThreshWinSizeMin = 5;
             // With minimum 5, step 8 and maximum 30, the windows are 5, 13, 21 and 29, as the
             // setting's name says.
             p.adaptiveThreshWinSizeMax = 30;
             p.adaptiveThreshWinSizeStep = 8;
             p.adaptiveThreshConstant = 2.5;
             p.minDistanceToBorder = 0;
         }},
    };
    for (const Setting& setting : settings)
        for (const auto& [name, grey] : previews) {
            const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
            setting.set(*parameters);
            // Built once per preview and setting, then queried for every tile of every tiling.
            const ChartCandidateTiles candidates(grey, parameters);
            int searched = 0, skipped = 0;
            for (const ChartTiling& t : ChartTilings(grey.cols, grey.rows)) {
                // Tiles use floor division and the last column or row is clipped to the image. If
                // nx were 7 on a width of 480, then tw = 68, x0 = 0, 68, …, 476, and the last tile
                // would be 4 px wide.
                const int tw = grey.cols / t.nx, th = grey.rows / t.ny;
                for (int y0 = 0; y0 < grey.rows; y0 += th)
                    for (int x0 = 0; x0 < grey.cols; x0 += tw) {
                        const cv::Rect tile(x0, y0, std::min(tw, grey.cols - x0), std::min(th, grey.rows - y0));
                        std::vector<std::vector<cv::Point2f>> corners, rejected;
                        std::vector<int> ids;
                        cv::aruco::detectMarkers(grey(tile), dictionary, corners, ids, parameters, rejected);
                        // A tile counts as found if the detector returns either a marker or a
                        // rejected candidate.
                        const bool found = !corners.empty() || !rejected.empty();
                        searched += found;
                        // The rule under test: MayHoldCandidate may return true for an empty tile,
                        // but may return false only where the detector finds nothing.
                        if (!candidates.MayHoldCandidate(tile)) {
                            ++skipped;
                            EXPECT_FALSE(found) << setting.name << ", " << name << ": tile " << tile;
                        }
                    }
            }
            // searched > 0 keeps the check from passing on previews with nothing in them. skipped
            // > 0 requires the filter to skip some tiles on the clear and faint previews, while on
            // the noisy preview every tile has contrast.
            EXPECT_GT(searched, 0) << setting.name << ", " << name;
            if (name != "noisy") {
                EXPECT_GT(skipped, 0) << setting.name << ", " << name;
            }
        }
}

TEST(ChartCandidateTiles, KeepEveryTileForOtherSearches)
{
    const cv::Mat grey = ClearChart();
    // A 40 x 40 rectangle in ClearChart's bottom-right corner (x 400 to 439, y 600 to 639), used
    // here as plain paper.
    const cv::Rect paper(400, 600, 40, 40);
    struct Case {
        const char* name;
        cv::Mat image;
        std::function<void(cv::aruco::DetectorParameters&)> set;
    };
    cv::Mat colour;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    // Only plain paper with default parameters may be skipped. A colour image, AprilTag
    // refinement, the scaled-down search, another threshold constant or a window minimum of 2 must
    // all keep the rectangle.
    const std::vector<Case> cases{
        {"plain paper", grey, [](cv::aruco::DetectorParameters&) {}},
        {"colour image", colour, [](cv::aruco::DetectorParameters&) {}},
        {"AprilTag candidates", grey,
         [](cv::aruco::DetectorParameters& p) { p.cornerRefinementMethod = cv::aruco::CORNER_REFINE_APRILTAG; }},
        {"scaled-down search", grey, [](cv::aruco::DetectorParameters& p) { p.useAruco3Detection = true; }},
        {"constant 1", grey, [](cv::aruco::DetectorParameters& p) { p.adaptiveThreshConstant = 1.0; }},
        {"bad window", grey, [](cv::aruco::DetectorParameters& p) { p.adaptiveThreshWinSizeMin = 2; }},
    };
    for (const Case& c : cases) {
        const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
        c.set(*parameters);
        EXPECT_EQ(ChartCandidateTiles(c.image, parameters).MayHoldCandidate(paper), c.name != std::string("plain paper"))
            << c.name;
    }
    // Without parameters the filter keeps every tile.
    EXPECT_TRUE(ChartCandidateTiles(grey, nullptr).MayHoldCandidate(paper));
}

TEST(DetectChartMarkers, TheMarkersOfADetectionOnEveryTile)
{
    // Previews with three markers (so every tiling runs): exactly the
    // markers, corners to the bit, of the detector run on every tile of
    // every tiling.
    cv::Mat clear_colour;
    cv::cvtColor(ClearChart(), clear_colour, cv::COLOR_GRAY2BGR);
    const std::vector<std::pair<std::string, cv::Mat>> previews{
        {"tinted, noisy", NoisyColourChart()}, {"clear", clear_colour}, {"faint", FaintChart()}};
    for (const auto& [name, preview] : previews) {
        // reference takes its dictionary and detector parameters from a default ColorCalibrator,
        // as calibrator below does.
        ColorCalibrator reference;
        for (const ChartTiling& t : ChartTilings(preview.cols, preview.rows)) {
            // The loop stops before a tiling once four markers are known; with three markers it
            // never stops, so every tiling runs.
            if (reference.markers.size() >= 4)
                break;
            const int tw = preview.cols / t.nx, th = preview.rows / t.ny;
            for (int y0 = 0; y0 < preview.rows; y0 += th)
                for (int x0 = 0; x0 < preview.cols; x0 += tw) {
                    std::vector<std::vector<cv::Point2f>> corners;
                    std::vector<int> ids;
                    const cv::Rect tile(x0, y0, std::min(tw, preview.cols - x0), std::min(th, preview.rows - y0));
                    cv::aruco::detectMarkers(preview(tile), reference.dictionary, corners, ids,
                                             reference.detectorParameters);
                    for (std::size_t k = 0; k < ids.size(); ++k) {
                        const std::vector<int> known = Ids(reference.markers);
                        // An id already found in an earlier tile or tiling is skipped, so the
                        // first find wins. The list is therefore in discovery order: tiling by
                        // tiling, then tiles row by row, left to right.
                        if (std::find(known.begin(), known.end(), ids[k]) != known.end())
                            continue;
                        DetectedMarker m;
                        m.id = ids[k];
                        // Each corner moves into image coordinates by the tile's origin plus (1,
                        // -1). The comparison below is exact, so DetectChartMarkers must report
                        // corners with the same shift.
                        for (const cv::Point2f& p : corners[k])
                            m.corners.push_back(p +
                                                cv::Point2f(static_cast<float>(x0 + 1), static_cast<float>(y0 - 1)));
                        reference.markers.push_back(m);
                    }
                }
        }
        // The ids are printed so that a count other than three shows which markers were found.
        ASSERT_EQ(Ids(reference.markers).size(), 3u) << name << ": " << testing::PrintToString(Ids(reference.markers));

        ColorCalibrator calibrator;
        EXPECT_EQ(DetectChartMarkers(calibrator, preview), 3) << name;
        // The same ids in the same order, then every corner compared with exact float equality.
        ASSERT_EQ(Ids(calibrator.markers), Ids(reference.markers)) << name;
        for (std::size_t k = 0; k < calibrator.markers.size(); ++k)
            EXPECT_EQ(calibrator.markers[k].corners, reference.markers[k].corners)
                << name << ", " << calibrator.markers[k].id;
    }
}

} // namespace
