// Id reading of canonical marker images against OpenCV's drawing of the
// same dictionary (DICT_ARUCO_ORIGINAL).
#include "aruco/ocura_marker.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <opencv2/imgproc.hpp>

#include "marker_canvas.h"

namespace {
using namespace qxapi;
using namespace marker_tests;

constexpr int kCell = kCanonicalSize / 7;
constexpr int kSymmetricId = 1023; // reads the same after a half turn

TEST(MarkerId, ReadsEveryIdOfTheOracleUpright)
{
    for (int id = 0; id < kMarkerIds; ++id) {
        int rotations = -1;
        ASSERT_EQ(ReadMarkerId(OracleMarker(id, kCanonicalSize), rotations), id);
        ASSERT_EQ(rotations, 0) << "id " << id;
    }
}

class MarkerIdTurned : public ::testing::TestWithParam<int> {};

// An image turned q quarters clockwise needs 4 - q more quarter turns.
TEST_P(MarkerIdTurned, SameIdAndTheTurnsBack)
{
    const int q = GetParam();
    const cv::RotateFlags flag[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    for (int id = 0; id < kMarkerIds; ++id) {
        cv::Mat turned;
        cv::rotate(OracleMarker(id, kCanonicalSize), turned, flag[q - 1]);
        int rotations = -1;
        ASSERT_EQ(ReadMarkerId(turned, rotations), id);
        if (id != kSymmetricId) {
            ASSERT_EQ(rotations, 4 - q) << "id " << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(QuarterTurns, MarkerIdTurned, ::testing::Values(1, 2, 3));

TEST(MarkerId, ColourAndLowContrastCanonicalsReadTheSame)
{
    const cv::Mat grey = OracleMarker(658, kCanonicalSize);
    cv::Mat colour, dim;
    cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
    grey.convertTo(dim, CV_8U, 120.0 / 255.0, 60.0); // black 60, white 180: Otsu separates them
    int rotations = -1;
    EXPECT_EQ(ReadMarkerId(colour, rotations), 658);
    EXPECT_EQ(ReadMarkerId(dim, rotations), 658);
}

// Rejections of AnalyzeMarkerBits on a binary canonical image.
struct BitsCase {
    const char* name;
    std::function<void(cv::Mat&)> change;
    bool readable;
};

void PrintTo(const BitsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Whites `rows` pixel rows of cell (column, row), from the cell's inner side
// when it is a border cell of the top row.
void WhitenRows(cv::Mat& image, int column, int row, int rows)
{
    image(cv::Rect(column * kCell, row * kCell + kCell - rows, kCell, rows)).setTo(255);
}

void FlipCell(cv::Mat& image, int column, int row)
{
    cv::Mat cell = image(cv::Rect(column * kCell, row * kCell, kCell, kCell));
    cv::bitwise_not(cell, cell);
}

class MarkerBitsRejection : public ::testing::TestWithParam<BitsCase> {};

TEST_P(MarkerBitsRejection, BorderAndCodeWords)
{
    constexpr int id = 466;
    cv::Mat binary = OracleMarker(id, kCanonicalSize);
    GetParam().change(binary);
    int rotations = -1;
    EXPECT_EQ(AnalyzeMarkerBits(binary, rotations), GetParam().readable ? id : -1);
}

// A cell is set when more than half its pixels (32 of 64) are white.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerBitsRejection,
    ::testing::Values(BitsCase{"unchanged", [](cv::Mat&) {}, true},
                      BitsCase{"top_border_cell_half_white", [](cv::Mat& m) { WhitenRows(m, 3, 0, 4); }, true},
                      BitsCase{"top_border_cell_more_than_half_white",
                               [](cv::Mat& m) { WhitenRows(m, 3, 0, 5); }, false},
                      BitsCase{"corner_cell_white", [](cv::Mat& m) { FlipCell(m, 6, 6); }, false},
                      BitsCase{"left_border_cell_white", [](cv::Mat& m) { FlipCell(m, 0, 3); }, false},
                      BitsCase{"payload_row_no_code_word", [](cv::Mat& m) { FlipCell(m, 3, 2); }, false},
                      BitsCase{"payload_all_white",
                               [](cv::Mat& m) { m(cv::Rect(kCell, kCell, 5 * kCell, 5 * kCell)).setTo(255); },
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkerId, TooSmallOrWrongTypeImagesHaveNoId)
{
    int rotations = 7;
    EXPECT_EQ(AnalyzeMarkerBits(cv::Mat(6, 6, CV_8UC1, cv::Scalar(0)), rotations), -1);
    EXPECT_EQ(AnalyzeMarkerBits(cv::Mat(56, 20, CV_8UC1, cv::Scalar(0)), rotations), -1);
    EXPECT_EQ(AnalyzeMarkerBits(cv::Mat(56, 56, CV_16UC1, cv::Scalar(0)), rotations), -1);
    EXPECT_EQ(rotations, 7);
}

} // namespace
