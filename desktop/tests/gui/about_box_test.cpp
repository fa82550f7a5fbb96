/*
 * Tests the about box: its painter puts the white release text over the splash picture from (20,
 * 90) and leaves the rest of the splash where it is, the box is a borderless dialog fitted to a
 * 500 by 283 generic picture, a click on the picture or any key ends its modal loop with 0, and on
 * screen the splash shows with its text. WhitePixels counts near-white pixels in a rectangle and
 * serves both the painted bitmap and the screen image. Tests that reach the splash bitmap register
 * the resources first.
 */
#include "gui/about_box.h"

#include <vistaro_test/modal_expectations.h>

#include <wx/dcmemory.h>
#include <wx/generic/statbmpg.h>
#include <wx/image.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/resources.h"
#include "gui/pictures.h"
#include "vistaro_test/screenshot.h"

namespace {

bool White(const wxImage& image, int x, int y)
{
    // All three channels must pass 230, so a light grey of 200 or a colour with only one bright
    // channel does not count as white.
    return image.GetRed(x, y) > 230 && image.GetGreen(x, y) > 230 && image.GetBlue(x, y) > 230;
}

int WhitePixels(const wxImage& image, const wxRect& area)
{
    int count = 0;
    // A wxRect's bottom and right are inclusive (top + height - 1), so wxRect(20, 90, 100, 16)
    // covers x 20 to 119 and y 90 to 105, 1600 pixels.
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x)
            count += White(image, x, y) ? 1 : 0;
    return count;
}

TEST(AboutBox, ThePainterWritesTheReleaseTextInWhiteFrom20And90)
{
    vistaro::RegisterResources();
    const wxImage splash = vistaro::GetSplashBitmap().ConvertToImage();
    // The target is cleared to black before painting, so any white found in the text area can only
    // come from the painter.
    wxBitmap target(500, 283, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        vistaro::PaintAboutBox(dc);
    }
    const wxImage painted = target.ConvertToImage();
    // The splash keeps the area of the text free of white.
    const wxRect text(20, 90, 200, 70);
    // An ASSERT: if the splash itself had white here, the counts below could not show the
    // painter's text.
    ASSERT_EQ(WhitePixels(splash, text), 0);
    EXPECT_GT(WhitePixels(painted, wxRect(20, 90, 100, 16)), 20) << "the first line, 1.7.0 (154M)";
    EXPECT_GT(WhitePixels(painted, wxRect(20, 120, 200, 40)), 20) << "the notice below it";
    EXPECT_EQ(WhitePixels(painted, wxRect(20, 80, 200, 10)), 0) << "nothing above y = 90";
    // Columns 0 to 18, left of where the text starts.
    EXPECT_EQ(WhitePixels(painted, wxRect(0, 90, 19, 70)), 0) << "nothing left of x = 20";
    // Elsewhere the splash as it is, from (0, 0).
    for (const wxPoint p : {wxPoint(0, 0), wxPoint(499, 282), wxPoint(438, 236), wxPoint(300, 200)}) {
        EXPECT_EQ(painted.GetRed(p.x, p.y), splash.GetRed(p.x, p.y)) << p.x << "," << p.y;
        EXPECT_EQ(painted.GetBlue(p.x, p.y), splash.GetBlue(p.x, p.y)) << p.x << "," << p.y;
    }
}

TEST(AboutBox, ABorderlessFittedDialogAroundTheGenericPicture)
{
    vistaro::CSplashSub box(nullptr);
    // None of these frame decorations may be set; the mask leaves the other style bits free.
    EXPECT_EQ(box.GetWindowStyleFlag() & (wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxCLOSE_BOX), 0);
    EXPECT_EQ(box.GetTitle(), "");
    EXPECT_EQ(box.GetClientSize(), wxSize(500, 283));
    ASSERT_NE(box.Picture(), nullptr);
    EXPECT_EQ(box.Picture()->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(box.Picture()->GetBitmap().GetSize(), wxSize(500, 283));
}

TEST(AboutBox, AClickOnThePictureOrAnyKeyEndsItWithZero)
{
    vistaro::RegisterResources();
    struct Case {
        const char* what;
        std::function<void(vistaro::CSplashSub&)> send;
    };
    // Each case sends its event from inside the modal loop, since ShowModal blocks until the box
    // ends itself.
    const Case cases[] = {
        {"left click",
         [](vistaro::CSplashSub& box) {
             wxMouseEvent click(wxEVT_LEFT_DOWN);
             click.SetEventObject(box.Picture());
             box.Picture()->HandleWindowEvent(click);
         }},
        {"key",
         [](vistaro::CSplashSub& box) {
             // The key event goes to the box itself, not the picture, so a key anywhere in the
             // dialog ends it.
             wxKeyEvent key(wxEVT_CHAR_HOOK);
             key.m_keyCode = 'q';
             key.SetEventObject(&box);
             box.HandleWindowEvent(key);
         }},
    };
    for (const Case& c : cases) {
        vistaro::CSplashSub box(nullptr);
        // The box and the case outlive ShowModal, which runs the queued call, so capturing them by
        // reference holds.
        box.CallAfter([&box, &c] { c.send(box); });
        EXPECT_EQ(box.ShowModal(), 0) << c.what;
    }
}

// On screen: the splash picture where the box's picture is, with the white
// release text at (20, 90).
TEST(AboutBox, Screenshot)
{
    vistaro::RegisterResources();
    vistaro::CSplashSub box(nullptr);
    box.Show();
    const wxImage splash = vistaro::GetSplashBitmap().ConvertToImage();
    const auto shows = [&](const wxImage& screen) {
        const wxPoint origin = box.Picture()->GetScreenPosition();
        // The whole splash must lie on the screen image, else the reads below would leave it;
        // false reports it as not shown.
        if (!wxRect(screen.GetSize()).Contains(wxRect(origin, splash.GetSize())))
            return false;
        int same = 0;
        int total = 0;
        // Samples every 20th pixel from (5, 5), x = 5, 25, ..., 485, skipping the neighbourhood of
        // the text, which the painter changes.
        for (int y = 5; y < splash.GetHeight(); y += 20)
            for (int x = 5; x < splash.GetWidth(); x += 20) {
                if (wxRect(20, 85, 300, 85).Contains(x, y))
                    continue;
                ++total;
                const wxPoint p = origin + wxPoint(x, y);
                same += std::abs(screen.GetRed(p.x, p.y) - splash.GetRed(x, y)) <= 8 &&
                        std::abs(screen.GetGreen(p.x, p.y) - splash.GetGreen(x, y)) <= 8 &&
                        std::abs(screen.GetBlue(p.x, p.y) - splash.GetBlue(x, y)) <= 8;
            }
        // At least nine in ten samples within 8 per channel: with 220 samples, 198 same gives 1980
        // >= 1980 and passes. The first text line must show more than 20 white pixels too.
        return same * 10 >= total * 9 && WhitePixels(screen, wxRect(origin + wxPoint(20, 90), wxSize(100, 16))) > 20;
    };
    const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing("about_box", shows);
    ASSERT_FALSE(shot.path.empty());
    EXPECT_TRUE(shot.shown) << "the splash and its release text are not on screen";
}

} // namespace
