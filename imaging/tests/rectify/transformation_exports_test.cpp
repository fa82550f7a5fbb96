// QVEX_TransformToFastRGB and QVEX_GetTransformNetImageSize on registered
// test rigs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <qxapi/qxapi.h>
#include <qxapi/qxapi_exception.h>

#include <test_support/raster_fixture.h>

#include "qxapi_test/test_rig.h"
#include "base/api_state.h"
#include "base/config_store.h"
#include "store/image_store.h"

namespace {

using test_support::layout;
using test_support::test_raster;

// The handle value that stands for no image created, all bits set.
constexpr unsigned NoImage = 0xFFFFFFFFu;
// The raw raster holds four segments of 16 columns each.
constexpr int SegmentWidth = 16;
constexpr int RawHeight = 12;

// Segment 2, plane p, column x of the segment, row y: 40 p + 5 x + 2 y.
// Every other segment holds 255, which no preview sample may show.
double PreviewCode(int plane, double x, double y) { return 40.0 * plane + 5.0 * x + 2.0 * y; }

// Builds a 64 x 12 interleaved 8-bit raster with three planes and registers it with the image
// manager. Only the third segment carries PreviewCode, and the rest holds 255.
struct Raw {
    test_raster raster{4 * SegmentWidth, RawHeight, 3, 8, layout::interleaved};
    unsigned handle = 0;

    Raw(double rx, double ry)
    {
        for (int y = 0; y < RawHeight; ++y)
            for (int x = 0; x < 4 * SegmentWidth; ++x)
                for (int p = 0; p < 3; ++p) {
                    // x / 16 == 2 selects raw columns 32 to 47, and x - 32 is the segment column.
                    // Example: raw column 35, row 4, plane 1 holds 40 + 15 + 8 = 63. The largest
                    // code is 80 + 75 + 22 = 177, so no coded sample reaches 255.
                    const bool third = x / SegmentWidth == 2;
                    *raster.at(x, y, p) =
                        third ? static_cast<std::uint8_t>(PreviewCode(p, x - 2 * SegmentWidth, y)) : 255;
                }
        raster.desc.resolution = {rx, ry};
        handle = qxapi::ImageManager().AddImage(raster.desc);
    }
};

// Tables 6, 7, 8 shift by these; the others are zero.
const double preview_dx[3] = {0.5, 0.0, -0.5};
const double preview_dy[3] = {0.25, 0.0, 0.5};

std::vector<qxapi::WarpTable> PreviewTables(int count = 12, int length = SegmentWidth)
{
    std::vector<qxapi::WarpTable> tables = test_rig::ConstantTables(count, length, 0.0, 0.0);
    // The 6 + c < count guard keeps a shorter set from being written past its end; with eight
    // tables only tables 6 and 7 are shifted.
    for (int c = 0; c < 3 && 6 + c < count; ++c)
        tables[static_cast<std::size_t>(6 + c)] = test_rig::ConstantTable(length, preview_dx[c], preview_dy[c]);
    return tables;
}

struct PreviewCase {
    const char* name;
    const char* sequence;
    bool horizontal_flip;
};

void PrintTo(const PreviewCase& c, std::ostream* os)
{
    *os << c.name;
}

class FastRGB : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(FastRGB, ShowsTheThirdSegmentWithSquarePixels)
{
    const PreviewCase& c = GetParam();
    qxapi::SetConfigString("input_sequence", c.sequence);
    qxapi::SetConfigInt("horizontalflip", c.horizontal_flip);
    qxapi::SetConfigInt("verticalflip", 1); // never applies to the preview
    // Rows twice as dense as columns: the preview is half as high.
    const Raw raw(1.0, 2.0);
    const unsigned rig = test_rig::RegisterTestRig(PreviewTables(), {SegmentWidth, RawHeight});

    const unsigned preview = QVEX_TransformToFastRGB(rig, raw.handle, 0);
    ASSERT_NE(preview, NoImage);
    EXPECT_EQ(QVEX_GetLastError(), 0);
    const raster_descriptor_t& d = qxapi::ImageManager().GetDescriptor(preview);
    ASSERT_EQ(d.size.x, SegmentWidth);
    // The preview keeps the segment width but halves the height, because ry is twice rx. The 12
    // rows become 6 rows of square pixels, and both resolutions come out as 1.
    ASSERT_EQ(d.size.y, RawHeight / 2);
    EXPECT_EQ(d.channels, 3);
    EXPECT_EQ(d.bits_per_sample, 8);
    EXPECT_EQ(d.channel_org, org_rgb);
    EXPECT_EQ(d.resolution.x, 1.0);
    EXPECT_EQ(d.resolution.y, 1.0);

    // Only channels 6 to 8, the third segment, appear in the preview. With BGR the plane of
    // channel k is 2 - k % 3, so preview plane 0 shows raw plane 2.
    const bool forward = std::string(c.sequence) == "RGB";
    for (int plane = 0; plane < 3; ++plane) {
        const int k = 6 + plane;
        const int source_plane = forward ? k % 3 : 2 - k % 3;
        for (int i = 0; i < d.size.y; ++i)
            for (int j = 0; j < d.size.x; ++j) {
                const double sx = j + preview_dx[plane];
                // The vertical scale of 2 maps preview row i to raw row (i + dy) * 2. Example:
                // plane 0, row 1 reads raw row 2.5 at column j + 0.5.
                const double sy = (i + preview_dy[plane]) * 2.0;
                const bool inside = sx > -1.0 && sx < SegmentWidth - 1 && sy > -1.0 && sy < RawHeight - 1;
                // Fractions are halves: every value is exact in float.
                const std::uint8_t expected =
                    inside ? static_cast<std::uint8_t>(static_cast<int>(PreviewCode(source_plane, sx, sy))) : 0;
                // With horizontalflip set, the value computed for column j is found at the
                // mirrored column.
                const int shown = c.horizontal_flip ? d.size.x - 1 - j : j;
                ASSERT_EQ(d.data[i * (d.line_pitch / 8) + shown * 3 + plane], expected)
                    << "plane " << plane << " at " << j << "," << i;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Preview, FastRGB,
                         ::testing::Values(PreviewCase{"RGB", "RGB", false}, PreviewCase{"BGR", "BGR", false},
                                           PreviewCase{"Flipped", "RGB", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FastRGBRefusal, UnsuitableInputsGiveNineAndNoImage)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const unsigned rig = test_rig::RegisterTestRig(PreviewTables(), {SegmentWidth, RawHeight});
    // One set has too few tables and the other has tables one entry shorter than the segment
    // width.
    const unsigned eight_tables = test_rig::RegisterTestRig(PreviewTables(8), {SegmentWidth, RawHeight});
    const unsigned short_tables =
        test_rig::RegisterTestRig(PreviewTables(12, SegmentWidth - 1), {SegmentWidth, RawHeight});

    test_raster shorts(64, 4, 3, 16, layout::interleaved);
    test_raster two_planes(64, 4, 2, 8, layout::interleaved);
    test_raster narrow(3, 4, 3, 8, layout::interleaved);
    test_raster good(64, 4, 3, 8, layout::interleaved);
    // Returns a copy of the descriptor with a new resolution, so the good raster can serve several
    // cases.
    auto with_resolution = [](raster_descriptor_t d, double rx, double ry) {
        d.resolution = {rx, ry};
        return d;
    };
    // A y resolution 100 times the x resolution scales 4 raw rows down to none, which gives a
    // preview without rows. With target 1 the raw size has to match the preview size, and here it
    // does not.
    const struct {
        const char* what;
        unsigned rig;
        raster_descriptor_t raw;
        int target;
    } refused[] = {
        {"16-bit raw", rig, shorts.desc, 0},
        {"two planes", rig, two_planes.desc, 0},
        {"narrower than four columns", rig, narrow.desc, 0},
        {"zero resolution", rig, with_resolution(good.desc, 0.0, 1.0), 0},
        {"negative resolution", rig, with_resolution(good.desc, 1.0, -2.0), 0},
        {"NaN resolution", rig, with_resolution(good.desc, nan, 1.0), 0},
        {"preview without rows", rig, with_resolution(good.desc, 1.0, 100.0), 0},
        {"eight tables", eight_tables, good.desc, 0},
        {"short tables", short_tables, good.desc, 0},
        {"target: raw size is not the preview size", rig, good.desc, 1},
    };
    // Each refusal must return NoImage and error 9, and must leave both the image count and the
    // handle counter unchanged. The raw image is registered before the counts are taken, so only
    // images made by the call itself would show.
    for (const auto& r : refused) {
        const unsigned raw = qxapi::ImageManager().AddImage(r.raw);
        const std::size_t images = qxapi::ImageManager().GetHandles().size();
        const unsigned counter = qxapi::HandleCounter;
        EXPECT_EQ(QVEX_TransformToFastRGB(r.rig, raw, r.target), NoImage) << r.what;
        EXPECT_EQ(QVEX_GetLastError(), 9) << r.what;
        EXPECT_EQ(qxapi::ImageManager().GetHandles().size(), images) << r.what;
        EXPECT_EQ(qxapi::HandleCounter, counter) << r.what;
    }
}

TEST(FastRGBRefusal, UnknownHandles)
{
    const Raw raw(1.0, 1.0);
    const unsigned rig = test_rig::RegisterTestRig(PreviewTables(), {SegmentWidth, RawHeight});
    const unsigned counter = qxapi::HandleCounter;
    // An unknown rig handle gives error 4 and an unknown raw handle gives 5. Neither call takes a
    // handle from the counter.
    EXPECT_EQ(QVEX_TransformToFastRGB(rig + 100, raw.handle, 0), NoImage);
    EXPECT_EQ(QVEX_GetLastError(), 4);
    EXPECT_EQ(QVEX_TransformToFastRGB(rig, raw.handle + 100, 0), NoImage);
    EXPECT_EQ(QVEX_GetLastError(), 5);
    EXPECT_EQ(qxapi::HandleCounter, counter);
}

// A rig whose preview fails after the image was registered.
class FailingPreviewRig final : public qxapi::CRig {
public:
    // The twelve preview tables let the earlier checks pass, so the call reaches
    // TransformToFastRGB.
    FailingPreviewRig() { warp_tables_ = PreviewTables(); }
    bool RecognizeChart(const qxapi::CMarkerSet&) override { return false; }
    std::string GetName() override { return "failing"; }
    bool Calibrate(const qxapi::ChannelImages&, const std::vector<qxapi::CMarkerSet>&, std::ostream&) override
    {
        return false;
    }
    void Serialize(tinyxml2::XMLPrinter&) override {}
    void DeSerialize(const char*) override {}
    std::vector<qxapi::ChannelFit>& GetChannelFits() override { return fits_; }
    libutil::vector2t_t<int> GetImageSize() override { return {SegmentWidth, RawHeight}; }
    // The throw makes the export return NoImage with error -1, and the preview image it had
    // registered is removed again.
    void TransformToFastRGB(const raster_descriptor_t&, const raster_descriptor_t&) override
    {
        QXAPI_THROW("preview failed");
    }

private:
    std::vector<qxapi::ChannelFit> fits_;
};

TEST(FastRGBRefusal, FailureAfterRegistrationRemovesTheImage)
{
    const Raw raw(1.0, 1.0);
    const unsigned rig = qxapi::RegisterTransformation(std::make_shared<FailingPreviewRig>());
    const std::size_t images = qxapi::ImageManager().GetHandles().size();
    EXPECT_EQ(QVEX_TransformToFastRGB(rig, raw.handle, 0), NoImage);
    EXPECT_EQ(QVEX_GetLastError(), -1);
    EXPECT_EQ(qxapi::ImageManager().GetHandles().size(), images);
}

TEST(GetTransformNetImageSize, NetColumnsAndTheRigHeight)
{
    std::vector<qxapi::WarpTable> tables = test_rig::ConstantTables(12, 100, 0.0, 0.0);
    tables[0] = test_rig::ConstantTable(100, -3.0, 0.0); // net columns 3 to 96
    const unsigned rig = test_rig::RegisterTestRig(tables, {100, 37});

    int width = -5;
    int height = -5;
    EXPECT_EQ(QVEX_GetTransformNetImageSize(rig, &width, &height), 0);
    EXPECT_EQ(QVEX_GetLastError(), 0);
    // The width is the net column count, 96 - 3 + 1 = 94. The height is the rig's own height of
    // 37.
    EXPECT_EQ(width, 94);
    EXPECT_EQ(height, 37);

    // Either output pointer may be null, and only the non-null ones are written.
    EXPECT_EQ(QVEX_GetTransformNetImageSize(rig, nullptr, nullptr), 0);
    int only_height = -5;
    EXPECT_EQ(QVEX_GetTransformNetImageSize(rig, nullptr, &only_height), 0);
    EXPECT_EQ(only_height, 37);

    width = height = -5;
    // An unknown handle returns 4 and leaves both outputs at -5.
    EXPECT_EQ(QVEX_GetTransformNetImageSize(rig + 1, &width, &height), 4);
    EXPECT_EQ(QVEX_GetLastError(), 4);
    EXPECT_EQ(width, -5);
    EXPECT_EQ(height, -5);
}

} // namespace
