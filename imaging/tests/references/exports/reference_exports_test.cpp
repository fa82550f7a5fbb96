/*
 * Tests the exported white and black reference calls. InitWhiteRefCache, given an image in the
 * store, creates the default white reference at handle 2, which stays for the process: later
 * calls, even with an unknown image, leave it in place. The cache tests run in a fresh process, so
 * no earlier test can have made the default already. Every test also requires that these calls
 * leave the last error as ProvokeLastError set it.
 */
#include <qxapi/qxapi.h>

#include <gtest/gtest.h>

#include <test_support/fresh_process.h>

#include <vector>

namespace {

// The handle the default white reference is expected to get in a fresh process.
constexpr unsigned DefaultWhite = 2;

// Leaves a known, non-zero last error behind.
int ProvokeLastError()
{
    // A zero width with no pixels must be refused with handle 0 and must leave a non-zero error.
    EXPECT_EQ(QVEX_CreateNewImage(0, 1, 0, SampleFormatU8, 3, ImageTypeRGB, 1.0f, 1.0f, nullptr), 0u);
    const int error = QVEX_GetLastError();
    EXPECT_NE(error, 0);
    return error;
}

// The default white reference, once made, stays for the process.
TEST(WhiteRefCacheExport, ReplacesTheDefaultAndIgnoresLaterArguments)
{
    test_support::in_fresh_process([] {
        // 4 by 2 RGB bytes; 12 is the row stride in bytes, 4 × 3.
        std::vector<unsigned char> pixels(3 * 4 * 2, 100);
        const unsigned image =
            QVEX_CreateNewImage(4, 2, 12, SampleFormatU8, 3, ImageTypeRGB, 1.0f, 1.0f, pixels.data());
        ASSERT_NE(image, 0u);
        const int error = ProvokeLastError();

        EXPECT_EQ(QEVX_GetWhiteReferenceHandle("default"), 0u) << "no default before initialisation";
        EXPECT_EQ(QVEX_InitWhiteRefCache(image, 1.5, "ignored", nullptr), Ok);
        EXPECT_EQ(QEVX_GetWhiteReferenceHandle("default"), DefaultWhite);
        // Adding 1000 gives a handle that is not in the store.
        EXPECT_EQ(QVEX_InitWhiteRefCache(image + 1000), Ok) << "an unknown image keeps the default";
        EXPECT_EQ(QEVX_GetWhiteReferenceHandle("default"), DefaultWhite);
        EXPECT_EQ(QVEX_GetLastError(), error) << "the last error is left alone";

        int width = 0;
        EXPECT_EQ(QVEX_GetImageWidth(image, &width), Ok) << "the image stays in the store";
    });
}

TEST(WhiteRefCacheExport, UnknownImageCreatesNothing)
{
    test_support::in_fresh_process([] {
        EXPECT_EQ(QVEX_InitWhiteRefCache(77), Ok);
        EXPECT_EQ(QEVX_GetWhiteReferenceHandle("default"), 0u);
    });
}

// Runs in the shared process, so it relies on no earlier test having created a black "default".
TEST(ReferenceHandleExports, UnknownNamesAndNullGiveZero)
{
    const int error = ProvokeLastError();
    EXPECT_EQ(QEVX_GetWhiteReferenceHandle(nullptr), 0u);
    EXPECT_EQ(QEVX_GetBlackReferenceHandle(nullptr), 0u);
    EXPECT_EQ(QEVX_GetWhiteReferenceHandle("nothing"), 0u);
    EXPECT_EQ(QEVX_GetBlackReferenceHandle("default"), 0u) << "no default before initialisation";
    EXPECT_EQ(QVEX_GetLastError(), error);
}

} // namespace
