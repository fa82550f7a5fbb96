// The colorimetry window of the started program while a box keeps the
// program's windows from input (the wait box of a background job, the scan's
// progress box), under a window manager: every control looks as it did
// before the box, the always greyed ones greyed and the others not; none
// takes a click; afterwards they look the same and take clicks again.
#include "box_steps.h"
#include "real_dialogs.h"
#include "started_program.h"

#include <gtest/gtest.h>

#include <vistaro_test/await.h>
#include <vistaro_test/colorimetry_looks.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "gui/colorimetry_object.h"

namespace {

using vistaro_test::AwaitWithToolkit;

wxPoint Centre(wxWindow& control)
{
    const wxRect place = vistaro_test::ScreenPlace(control);
    return place.GetPosition() + wxPoint(place.width / 2, place.height / 2);
}

// A point of the screen left of the colorimetry window, for the pointer.
wxPoint ParkedPointer(wxWindow& tool)
{
    return wxPoint(tool.GetScreenPosition().x - 100, wxGetDisplaySize().GetHeight() - 10);
}

// The checks made while a box is up, step by step from the loop that keeps
// it up (a wait's pulse, a scan's pass); each step returns at once. Once
// the box is in front and the toolkit has drawn the colorimetry window
// again, its controls must look as on `before`; then the operator clicks
// "track spectrum", which must not change.
class LooksUnderTheBox final : public app_test::BoxSteps {
public:
    LooksUnderTheBox(std::string name, vistaro::CColorimetryDialog& tool, wxImage before)
        : m_name(std::move(name)), m_tool(tool), m_before(std::move(before))
    {
    }

    bool Tracked() const { return m_tracked; }

protected:
    bool StepInFront(wxGenericProgressDialog&, unsigned long) override
    {
        if (!m_drawn) {
            // Drawn again with the other windows disabled.
            m_drawn.emplace(m_tool);
            StartStep();
            return false;
        }
        if (!m_clicked) {
            if (!(*m_drawn)())
                return Pending("the colorimetry window drawn again");
            const wxImage screen = vistaro_test::ScreenPicture();
            EXPECT_TRUE(
                vistaro_test::WritePng(screen, vistaro_test::ScreenshotPath("program_colorimetry_under_" + m_name)));
            Record(vistaro_test::ChangedLooks(m_before, screen, vistaro_test::ControlsAndLabels(m_tool)));
            m_tracked = m_tool.m_trackSpectrum->GetValue();
            vistaro_test::ClickAt(Centre(*m_tool.m_trackSpectrum));
            wxUIActionSimulator().MouseMove(ParkedPointer(m_tool));
            // Once the toolkit has drawn the window again after the click
            // and is in step with the server, the click is in its queue; the
            // pulse before the next step has handled it.
            m_clicked.emplace(m_tool);
            StartStep();
            return false;
        }
        if (!(*m_clicked)())
            return Pending("the click handled");
        if (!m_handled) {
            m_handled = true;
            return false;
        }
        if (m_tool.m_trackSpectrum->GetValue() != m_tracked)
            Record("a click changed \"track spectrum\"\n");
        return true;
    }

private:
    std::string m_name;
    vistaro::CColorimetryDialog& m_tool;
    wxImage m_before;
    std::optional<vistaro_test::Redrawn> m_drawn;
    std::optional<vistaro_test::Redrawn> m_clicked;
    bool m_handled = false;
    bool m_tracked = false;
};

class ColorimetryUnderABox : public app_test::DemoProgram {
protected:
    vistaro_test::WindowManager manager_;
};

TEST_F(ColorimetryUnderABox, EveryControlLooksAsItWasAndTakesNoClick)
{
    InProgram([&] {
        ASSERT_TRUE(vistaro_test::WindowManagerRuns());
        program_->Dispatch("showcolorimetry");
        vistaro::CColorimetryDialog* tool = vistaro::g_colorimetry.Dialog();
        ASSERT_NE(tool, nullptr);
        ASSERT_EQ(vistaro_test::AwaitManaged({&program_->Frame(), tool}), "");
        // At the top right, apart from the boxes (centred on the screen).
        const wxPoint place(wxGetDisplaySize().GetWidth() - tool->GetSize().GetWidth() - 20, 40);
        tool->Move(place);
        ASSERT_TRUE(AwaitWithToolkit([&] { return vistaro_test::ShownAt(vistaro_test::XWindowOf(*tool), place); }));
        const std::pair<const char*, std::function<void(LooksUnderTheBox&)>> boxes[] = {
            {"wait_box", [](LooksUnderTheBox& checks) { app_test::WaitUntilDone(checks); }},
            {"scan_progress_box", [this](LooksUnderTheBox& checks) { app_test::ScanUntilDone(*program_, checks); }},
        };
        for (const auto& [name, run] : boxes) {
            SCOPED_TRACE(name);
            // The main window active, as when the operator starts a command
            // there, and the pointer off the colorimetry window (a control
            // under it looks lit).
            ASSERT_TRUE(vistaro_test::ActivateXWindow(vistaro_test::XWindowOf(program_->Frame())));
            wxUIActionSimulator().MouseMove(ParkedPointer(*tool));
            ASSERT_TRUE(vistaro_test::SyncWithManager());
            const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
                std::string("program_colorimetry_before_") + name, vistaro_test::ShownSteady(*tool));
            ASSERT_TRUE(shot.shown) << shot.path;
            const wxImage& before = shot.picture;

            LooksUnderTheBox checks(name, *tool, before);
            run(checks);
            EXPECT_EQ(checks.Failures(), "");
            EXPECT_EQ(tool->m_trackSpectrum->GetValue(), checks.Tracked()) << "the click was not kept for later";

            // Afterwards: as before, and a click toggles the check box.
            std::string changed;
            const vistaro_test::ProbedScreenshot after = vistaro_test::WriteScreenshotShowing(
                std::string("program_colorimetry_after_") + name, [&](const wxImage& screen) {
                    changed = vistaro_test::ChangedLooks(before, screen, vistaro_test::ControlsAndLabels(*tool));
                    return changed.empty();
                });
            EXPECT_TRUE(after.shown) << after.path << "\n" << changed;
            const bool tracked = tool->m_trackSpectrum->GetValue();
            for (const bool toggled : {!tracked, tracked}) {
                vistaro_test::ClickAt(Centre(*tool->m_trackSpectrum));
                EXPECT_TRUE(AwaitWithToolkit([&] { return tool->m_trackSpectrum->GetValue() == toggled; }))
                    << "a click on \"track spectrum\" once the box has gone";
            }
        }
    });
}

} // namespace
