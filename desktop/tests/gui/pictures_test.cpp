#include "gui/pictures.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>

#include <cstdlib>

namespace {

struct PictureCase {
    const char* name;
    const wxBitmap& (*get)();
    int width;
    int height;
};

TEST(Pictures, EveryPictureDecodesOnceAtItsSize)
{
    const PictureCase cases[] = {
        {"open image", &vistaro::GetOpenImageBitmap, 26, 23},
        {"save image", &vistaro::GetSaveImageBitmap, 25, 25},
        {"scanner settings", &vistaro::GetScannerSettingsBitmap, 25, 24},
        {"scan", &vistaro::GetScanBitmap, 25, 25},
        {"processing", &vistaro::GetProcessingBitmap, 25, 25},
        {"splash", &vistaro::GetSplashBitmap, 500, 283},
        {"chromaticity diagram", &vistaro::GetChromaticityDiagramBitmap, 200, 225},
    };
    for (const PictureCase& c : cases) {
        const wxBitmap& picture = c.get();
        ASSERT_TRUE(picture.IsOk()) << c.name;
        EXPECT_EQ(picture.GetSize(), wxSize(c.width, c.height)) << c.name;
        EXPECT_EQ(&c.get(), &picture) << c.name << ": decoded once";
    }
    // The tools are drawn on a transparent ground.
    for (const PictureCase& c : cases)
        if (c.width < 30) {
            const wxImage tool = c.get().ConvertToImage();
            ASSERT_TRUE(tool.HasAlpha()) << c.name;
            EXPECT_EQ(tool.GetAlpha(0, 0), 0) << c.name;
        }
    const wxIcon& icon = vistaro::GetApplicationIcon();
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 48);
    EXPECT_EQ(icon.GetHeight(), 48);
    const wxImage iconImage = wxBitmap(icon).ConvertToImage();
    ASSERT_TRUE(iconImage.HasAlpha());
    EXPECT_EQ(iconImage.GetAlpha(0, 0), 0) << "a rounded corner";
    EXPECT_EQ(iconImage.GetAlpha(24, 24), 255);
    vistaro::ReleasePictures();
    EXPECT_TRUE(vistaro::GetScanBitmap().IsOk()) << "decoded again after a release";
}

// Pixel (col, row) of the diagram shows chromaticity (col + 0.5, 225 - row -
// 0.5) / 250: x 0..0.8 across, y 0..0.9 up.
wxPoint DiagramPixel(double x, double y)
{
    return {static_cast<int>(x * 250.0), static_cast<int>(225.0 - y * 250.0)};
}

struct Colour {
    int r, g, b;
};

Colour At(const wxImage& image, wxPoint p)
{
    return {image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y)};
}

TEST(Pictures, TheDiagramShowsTheColoursOfTheirChromaticities)
{
    const wxImage diagram = vistaro::GetChromaticityDiagramBitmap().ConvertToImage();
    // D65 (0.3127, 0.3290), the sRGB white point: neutral and bright.
    const Colour white = At(diagram, DiagramPixel(0.3127, 0.3290));
    EXPECT_GT(white.r, 225);
    EXPECT_GT(white.g, 225);
    EXPECT_GT(white.b, 225);
    // The sRGB primaries (IEC 61966-2-1): red (0.64, 0.33), green (0.30,
    // 0.60), blue (0.15, 0.06) show as the pure primary.
    constexpr int Weak = 60; // the other channels, one pixel off the primary
    const Colour red = At(diagram, DiagramPixel(0.64, 0.33));
    EXPECT_EQ(red.r, 255);
    EXPECT_LT(red.g, Weak);
    EXPECT_LT(red.b, Weak);
    const Colour green = At(diagram, DiagramPixel(0.30, 0.60));
    EXPECT_EQ(green.g, 255);
    EXPECT_LT(green.r, Weak);
    EXPECT_LT(green.b, Weak);
    const Colour blue = At(diagram, DiagramPixel(0.15, 0.065));
    EXPECT_EQ(blue.b, 255);
    EXPECT_LT(blue.r, Weak);
    EXPECT_LT(blue.g, Weak);
    // Outside the locus: the dark green ground, above the 520 nm peak
    // (0.074, 0.834) on its left and beyond the red end (0.735, 0.265).
    for (const wxPoint p : {DiagramPixel(0.04, 0.86), DiagramPixel(0.72, 0.72), DiagramPixel(0.78, 0.05)}) {
        const Colour ground = At(diagram, p);
        EXPECT_LT(ground.r, 10) << p.x << "," << p.y;
        EXPECT_NEAR(ground.g, 56, 10) << p.x << "," << p.y;
        EXPECT_LT(ground.b, 36) << p.x << "," << p.y;
    }
}

} // namespace
