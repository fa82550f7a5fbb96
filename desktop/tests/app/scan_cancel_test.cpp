// A scan cancelled from its progress box in the started program under a
// window manager, by each of the operator's ways: the Cancel button, Escape
// and the window manager's close key.
#include "box_steps.h"
#include "real_dialogs.h"
#include "started_program.h"

#include <gtest/gtest.h>

#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "gui/image_window.h"

namespace {

// Step by step from the scan's passes: once the progress box is in front, a
// screenshot of it, then `cancel` once. Done (the scan then ends well) only
// when something is missing or the scan went on for a wait's limit after the
// cancel.
class CancelTheBox final : public app_test::BoxSteps {
public:
    using Cancel = std::function<void(wxWindow& box, unsigned long window)>;

    CancelTheBox(std::string way, Cancel cancel) : m_way(std::move(way)), m_cancel(std::move(cancel)) {}

protected:
    bool StepInFront(wxGenericProgressDialog& box, unsigned long window) override
    {
        if (m_cancelled)
            return Pending("no end of the scan after " + m_way);
        const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
            "scan_cancel_" + m_way,
            [window](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, window, 20); });
        if (!shot.shown)
            return Fail("the progress box is blank or covered: " + shot.path.string());
        m_cancel(box, window);
        m_cancelled = true;
        StartStep();
        return false;
    }

private:
    std::string m_way;
    Cancel m_cancel;
    bool m_cancelled = false;
};

class ScanUnderAWindowManager : public app_test::DemoProgram {
protected:
    vistaro_test::WindowManager manager_;
};

TEST_F(ScanUnderAWindowManager, CancelEscapeAndTheCloseKeyStopTheScanWithAProtocolLine)
{
    InProgram([&] {
        ASSERT_TRUE(vistaro_test::WindowManagerRuns());
        ASSERT_EQ(vistaro_test::AwaitManaged({&program_->Frame()}), "");
        const std::pair<const char*, CancelTheBox::Cancel> ways[] = {
            {"cancel_button",
             [](wxWindow& box, unsigned long window) {
                 wxWindow* cancel = box.FindWindow(wxID_CANCEL);
                 ASSERT_NE(cancel, nullptr);
                 const wxPoint offset = cancel->GetScreenPosition() - box.ClientToScreen({0, 0});
                 vistaro_test::ClickAt(vistaro_test::XScreenRect(window).GetPosition() + offset +
                                       cancel->GetSize() / 2);
             }},
            {"escape", [](wxWindow&, unsigned long window) { app_test::AnswerEscape(window); }},
            {"close_key", [](wxWindow&, unsigned long window) { app_test::AnswerByKey(window, "alt+F4"); }},
        };
        test_scanner_control_t& control = app_test::ScannerControl();
        for (const auto& [way, cancel] : ways) {
            SCOPED_TRACE(way);
            const std::string before = program_->ProtocolText();
            const int aborted = control.aborted;
            const int images = control.images;
            CancelTheBox checks(way, cancel);
            app_test::ScanUntilDone(*program_, checks);
            EXPECT_EQ(checks.Failures(), "");
            EXPECT_EQ(control.aborted, aborted + 1) << "the plug-in stopped";
            EXPECT_EQ(control.images, images) << "no image fetched";
            EXPECT_TRUE(vistaro::ImageWindows().empty());
            const std::string protocol = program_->ProtocolText();
            EXPECT_EQ(protocol.substr(std::min(before.size(), protocol.size())), "scan cancelled\n");
        }
    });
}

} // namespace
