// A scan cancelled from its progress box in the started program under a
// window manager, by each of the operator's ways: the Cancel button, Escape
// and the window manager's close key.
#include "box_steps.h"
#include "real_dialogs.h"
#include "started_program.h"

#include <gtest/gtest.h>

#include <vistaro_test/progress_box.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "gui/image_window.h"

namespace {

using app_test::Clock;
using vistaro_test::WaitLimit;

// Step by step from the scan's passes: once the progress box is in front, a
// screenshot of it, then `cancel` once. Done (the scan then ends well) only
// when something is missing or the scan went on for the limit after the
// cancel.
class CancelTheBox final : public app_test::BoxSteps {
public:
    using Cancel = std::function<void(wxWindow& box, unsigned long window)>;

    CancelTheBox(std::string way, Cancel cancel) : m_way(std::move(way)), m_cancel(std::move(cancel)) {}

    bool Step() override
    {
        if (m_done)
            return true;
        if (!m_wait) {
            m_box = vistaro_test::ShownProgressBox();
            if (!m_box)
                return m_done = Fail("no progress box");
            m_wait.emplace(*m_box);
        }
        if (!m_cancelledAt) {
            if (const std::string lack = m_wait->Lack(); !lack.empty()) {
                if (m_wait->TimedOut())
                    m_done = Fail("within " + std::to_string(WaitLimit.count()) + " s: " + lack);
                return m_done;
            }
            const unsigned long window = m_wait->XWindow();
            const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
                "scan_cancel_" + m_way,
                [window](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, window, 20); });
            if (!shot.shown)
                return m_done = Fail("the progress box is blank or covered: " + shot.path.string());
            m_cancel(*m_box, window);
            m_cancelledAt = Clock::now();
            return false;
        }
        if (Clock::now() - *m_cancelledAt > WaitLimit)
            return m_done = Fail("the scan went on after " + m_way);
        return false;
    }
    bool Done() const override { return m_done; }
    const std::string& Failures() const { return m_failures; }

private:
    bool Fail(std::string failure)
    {
        m_failures = std::move(failure);
        return true;
    }

    std::string m_way;
    Cancel m_cancel;
    std::optional<app_test::InFrontWait> m_wait;
    wxGenericProgressDialog* m_box = nullptr;
    std::optional<Clock::time_point> m_cancelledAt;
    std::string m_failures;
    std::atomic<bool> m_done{false};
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
