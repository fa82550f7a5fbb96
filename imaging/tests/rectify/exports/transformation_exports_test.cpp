// The transformation exports at the library boundary, where no
// transformation can be made: unknown handles.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <qxapi/qxapi.h>

namespace {

constexpr unsigned NoImage = 0xFFFFFFFFu;

TEST(TransformToFastRGB, UnknownTransformationCreatesNoImage)
{
    std::vector<std::uint8_t> raw(64 * 4 * 3, 0);
    const unsigned image = QVEX_CreateNewImage(64, 4, 64 * 3, SampleFormatU8, 3, ImageTypeRGB, 1.0f, 1.0f, raw.data());
    ASSERT_NE(image, 0u);

    for (const unsigned transformation : {0u, image, image + 1, NoImage}) {
        EXPECT_EQ(QVEX_TransformToFastRGB(transformation, image, 0), NoImage);
        EXPECT_EQ(QVEX_GetLastError(), UnknownTransformationHandle);
    }
    // No handle was taken: the next image gets the next number.
    const unsigned next = QVEX_CreateNewImage(1, 1, 3, SampleFormatU8, 3, ImageTypeRGB, 1.0f, 1.0f, raw.data());
    EXPECT_EQ(next, image + 1);
}

TEST(GetTransformNetImageSize, UnknownTransformationStoresNothing)
{
    int width = 7;
    int height = 8;
    EXPECT_EQ(QVEX_GetTransformNetImageSize(0, &width, &height), UnknownTransformationHandle);
    EXPECT_EQ(QVEX_GetLastError(), UnknownTransformationHandle);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(QVEX_GetTransformNetImageSize(12345, nullptr, nullptr), UnknownTransformationHandle);
    EXPECT_EQ(QVEX_GetLastError(), UnknownTransformationHandle);
}

} // namespace
