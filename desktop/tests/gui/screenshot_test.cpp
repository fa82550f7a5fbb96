// The kit's probe of what the screen shows of a window.
#include <gtest/gtest.h>

#include <vistaro_test/await.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>

namespace {

// A window of dark text on a light ground at `place` (no window manager:
// the server puts it there, above the windows shown before it).
wxFrame* TextWindow(const std::string& title, wxPoint place)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, title, place, wxSize(400, 300));
    auto* panel = new wxPanel(frame);
    auto* lines = new wxBoxSizer(wxVERTICAL);
    for (int line = 0; line < 8; ++line)
        lines->Add(new wxStaticText(panel, wxID_ANY, "The quick brown fox jumps over the lazy dog"), 0, wxALL, 4);
    panel->SetBackgroundColour(*wxWHITE);
    panel->SetSizer(lines);
    frame->Show();
    return frame;
}

// A window is shown painted only where the screen shows its own pixels: not
// where another window lies over it.
TEST(ShowsPainted, AWindowUnderAnotherIsNotShownAndIsOnceTheOtherMovesAway)
{
    wxFrame* under = TextWindow("under", {100, 100});
    wxFrame* over = TextWindow("over", {250, 200});
    const auto covered = vistaro_test::WriteScreenshotShowing("shows_painted_covered", [&](const wxImage& screen) {
        return vistaro_test::ShowsPainted(screen, *over) && !vistaro_test::ShowsPainted(screen, *under);
    });
    EXPECT_TRUE(covered.shown) << "the window lying over the other is shown, the other not: " << covered.path;

    over->Move(700, 500);
    const auto apart = vistaro_test::WriteScreenshotShowing("shows_painted_apart", [&](const wxImage& screen) {
        return vistaro_test::ShowsPainted(screen, *over) && vistaro_test::ShowsPainted(screen, *under);
    });
    EXPECT_TRUE(apart.shown) << "both shown: " << apart.path;
    under->Destroy();
    over->Destroy();
}

} // namespace
