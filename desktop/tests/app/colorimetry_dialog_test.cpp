// The colorimetry window of the started program on small screens under a
// window manager: within the screen it opens on, below the menus of the
// main window and of an image window, every group reachable (scrolled
// where the screen is too small) and the spectrum strip as tall as the
// diagram beside it.
#include "gui/colorimetry_dialog.h"

#include "image_windows.h"

#include <test_support/patchwork.h>
#include <vistaro_test/await.h>
#include <vistaro_test/own_display.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gui/colorimetry_object.h"
#include "gui/colorimetry_panels.h"

namespace {

// Makes a screen of `size` the display of this process, the one the program
// starts on; its X server ends after the toolkit's clean-up at exit (the
// toolkit keeps the display it opened). Once per process.
bool UseScreen(const std::string& size)
{
    static vistaro_test::OwnDisplay screen(size + "x24");
    if (screen.Name().empty()) {
        ADD_FAILURE() << "no screen of " << size << ": " << screen.Error();
        return false;
    }
    setenv("DISPLAY", screen.Name().c_str(), 1);
    return true;
}

std::string Text(const wxRect& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

class ColorimetryOnASmallScreen : public app_test::ImageWindows, public ::testing::WithParamInterface<const char*> {
protected:
    // What is wrong with the window's place as the X server has it, or "".
    static std::string Misplaced(vistaro::CColorimetryDialog& tool, const std::vector<wxFrame*>& menuOwners)
    {
        const wxRect frame = vistaro_test::XFrameRect(vistaro_test::XWindowOf(tool));
        const wxRect area = wxDisplay(&tool).GetClientArea();
        if (!area.Contains(frame))
            return "the window (" + Text(frame) + ") reaches beyond the screen's work area (" + Text(area) + ")";
        for (wxFrame* owner : menuOwners) {
            const wxRect menus = owner->GetMenuBar()->GetScreenRect();
            if (menus.Intersects(frame))
                return "the window (" + Text(frame) + ") covers the menus of \"" + owner->GetTitle().utf8_string() +
                       "\" (" + Text(menus) + ")";
        }
        return {};
    }
};

TEST_P(ColorimetryOnASmallScreen, FitsTheScreenBelowEveryMenuAndScrollsToEveryGroup)
{
    test_support::in_fresh_process([&] {
        ASSERT_TRUE(UseScreen(GetParam()));
        vistaro_test::WindowManager manager;
        program_.emplace("real", std::vector<std::string>{}, VISTARO_DEMO_ROOT);
        ASSERT_TRUE(program_->Init());
        vistaro::CColorimetryDialog* tool = vistaro::g_colorimetry.Dialog();
        ASSERT_NE(tool, nullptr);
        vistaro::CImageWindow* image = Show(StoreImage(test_support::rgb_patchwork(8)), "patchwork");
        ASSERT_EQ(vistaro_test::AwaitManaged({&program_->Frame(), tool, image}), "");
        const std::vector<wxFrame*> menuOwners = {&program_->Frame(), image};
        // Placed once it has been fitted to its frame (before, it may lie
        // well by chance).
        std::string misplaced = "not fitted to its frame";
        EXPECT_TRUE(vistaro_test::AwaitWithToolkit([&] {
            return tool->FittedToFrame() && (misplaced = Misplaced(*tool, menuOwners)).empty();
        })) << misplaced;
        EXPECT_GE(tool->m_spectrum->GetSize().y, vistaro::CXYPanel::Height) << "the spectrum strip is squeezed";

        // Scrolled to the end, the last row shows. The groups scroll within
        // the fitted window once the toolkit has given them their place in
        // the window the X server shows: scrolled before, the end would be
        // that of their old place.
        wxScrolledWindow& content = *tool->m_content;
        ASSERT_TRUE(vistaro_test::AwaitWithToolkit([&] {
            const wxSize within = content.GetClientSize();
            const wxSize window = vistaro_test::XScreenRect(vistaro_test::XWindowOf(*tool)).GetSize();
            return within.x <= window.x && within.y <= window.y;
        })) << "the groups never took their place in the fitted window";
        const vistaro_test::Redrawn drawn(*tool);
        content.Scroll(0, content.GetVirtualSize().y);
        ASSERT_TRUE(vistaro_test::AwaitWithToolkit(std::cref(drawn))) << "not drawn again";
        const wxRect shown = vistaro_test::XScreenRect(vistaro_test::XWindowOf(*tool));
        const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
            std::string("colorimetry_on_") + GetParam() + "_scrolled_to_the_end", [&](const wxImage& screen) {
                // Its label on its own ground (not what lay there before
                // the groups scrolled).
                const wxRect hull = vistaro_test::ShownPlace(*tool->m_clearHull);
                const vistaro_test::Ink ink = vistaro_test::InkWithin(screen, *tool->m_clearHull, 3);
                return shown.Contains(hull) && vistaro_test::ShowsPainted(screen, *tool) && ink.pixels >= 10 &&
                       2 * ink.ground >= ink.area;
            });
        EXPECT_TRUE(shot.shown) << "\"clear hull\" not on the screen: " << shot.path;
    });
}

INSTANTIATE_TEST_SUITE_P(Screens, ColorimetryOnASmallScreen, ::testing::Values("800x600", "1024x768"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name.replace(name.find('x'), 1, "By");
                             return "Screen" + name;
                         });

} // namespace
