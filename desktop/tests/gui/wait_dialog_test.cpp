#include "gui/wait_dialog.h"

#include <gtest/gtest.h>

#include <test_support/fresh_process.h>
#include <vistaro_test/await.h>
#include <vistaro_test/colorimetry_looks.h>
#include <vistaro_test/progress_box.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/progdlg.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/work.h"
#include "gui/colorimetry_dialog.h"
#include "gui/colorimetry_object.h"
#include "gui/scanner_ui.h"

namespace {

using vistaro_test::ShownProgressBox;

TEST(WaitDialog, PleaseWaitWithTheJobsTextAndTheTruncatedPercentage)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Vistaro");
    {
        const std::unique_ptr<vistaro::WaitUi> ui = vistaro::MakeWaitDialog({"loading image", true}, frame);
        wxGenericProgressDialog* dialog = ShownProgressBox();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetTitle(), "Please wait");
        EXPECT_EQ(dialog->GetMessage(), "loading image");
        EXPECT_EQ(dialog->GetRange(), 100);
        EXPECT_EQ(dialog->GetParent(), frame);
        ui->Update(99);
        EXPECT_EQ(dialog->GetValue(), 99);
        EXPECT_EQ(dialog->GetMessage(), "loading image") << "an update keeps the text";
    }
    wxTheApp->ProcessIdle();
    EXPECT_EQ(ShownProgressBox(), nullptr);
    frame->Destroy();
}

TEST(WaitDialog, JobsRunBehindItWithoutAskingForTheMainWindow)
{
    bool asked = false;
    vistaro::InstallWaitDialogs([&asked]() -> wxWindow* {
        asked = true;
        return nullptr;
    });
    const vistaro::CWork<unsigned> work(
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return 3u;
        },
        "initializing API");
    EXPECT_EQ(work.result, 3u);
    EXPECT_FALSE(work.failed());
    EXPECT_FALSE(asked) << "a job's dialog has no parent";
    wxTheApp->ProcessIdle();
    EXPECT_EQ(ShownProgressBox(), nullptr);
    vistaro::SetWaitUiFactory({});
}

TEST(WaitDialog, IsGoneWhenTheWaitEndsAlsoWithoutARunningLoop)
{
    ASSERT_EQ(wxEventLoopBase::GetActive(), nullptr);
    {
        const std::unique_ptr<vistaro::WaitUi> ui = vistaro::MakeWaitDialog({"creating display image", false}, nullptr);
        ui->Pulse();
    }
    // The dialog's own event loop went with it: yielding uses none.
    EXPECT_EQ(ShownProgressBox(), nullptr);
    EXPECT_EQ(wxEventLoopBase::GetActive(), nullptr);
    for (int round = 0; round < 5; ++round)
        wxYield();
}

// The colorimetry window while a box that keeps the other windows from
// input is up (the wait box of a background job, the scan's progress box):
// its always greyed controls stay greyed, the others are out of reach, and
// every one looks as before, also once the toolkit has drawn the window again
// under the box; afterwards each is as it was.
TEST(WaitDialog, TheColorimetryWindowsControlsKeepTheirStateWhileABoxIsUp)
{
    vistaro::g_colorimetry = vistaro::CColorimetry();
    vistaro::g_colorimetry.Create(nullptr);
    vistaro::CColorimetryDialog& tool = *vistaro::g_colorimetry.Dialog();
    // Apart from the boxes, which are centred on the screen.
    tool.Move(0, 0);
    const vistaro_test::NamedControls greyed = vistaro_test::AlwaysGreyed(tool);
    const vistaro_test::NamedControls enabled = vistaro_test::Enabled(tool);
    const vistaro_test::NamedControls looks = vistaro_test::ControlsAndLabels(tool);
    const auto shot = vistaro_test::WriteScreenshotShowing("colorimetry_before_box", vistaro_test::ShownSteady(tool));
    ASSERT_TRUE(shot.shown) << shot.path;
    const wxImage& before = shot.picture;

    struct Box {
        const char* name;
        std::function<std::shared_ptr<void>()> open;
    };
    vistaro::WxScannerUi scannerUi;
    const Box boxes[] = {
        {"wait", [] { return std::shared_ptr<void>(vistaro::MakeWaitDialog({"Transforming", false}, nullptr)); }},
        {"scan_progress",
         [&scannerUi] {
             std::shared_ptr<vistaro::ScanProgress> progress = scannerUi.StartProgress();
             progress->Update(40, "Scanning");
             return std::shared_ptr<void>(progress);
         }},
    };
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.name);
        {
            const std::shared_ptr<void> up = box.open();
            ASSERT_NE(ShownProgressBox(), nullptr);
            for (const auto& [name, control] : greyed)
                EXPECT_FALSE(control->IsThisEnabled()) << name;
            for (const auto& [name, control] : enabled) {
                EXPECT_TRUE(control->IsThisEnabled()) << name;
                EXPECT_FALSE(control->IsEnabled()) << name << " out of reach";
            }
            // Drawn again with the box up.
            const vistaro_test::Redrawn drawn(tool);
            ASSERT_TRUE(vistaro_test::AwaitWithToolkit(std::cref(drawn)));
            const wxImage during = vistaro_test::ScreenPicture();
            const std::filesystem::path path = vistaro_test::ScreenshotPath(std::string("colorimetry_under_") +
                                                                            box.name + "_box");
            EXPECT_TRUE(vistaro_test::WritePng(during, path));
            EXPECT_EQ(vistaro_test::ChangedLooks(before, during, looks), "") << path;
        }
        wxTheApp->ProcessIdle();
        EXPECT_EQ(ShownProgressBox(), nullptr);
        for (const auto& [name, control] : greyed)
            EXPECT_FALSE(control->IsEnabled()) << name;
        for (const auto& [name, control] : enabled)
            EXPECT_TRUE(control->IsEnabled()) << name;
        const auto after = vistaro_test::WriteScreenshotShowing(
            std::string("colorimetry_after_") + box.name + "_box",
            [&](const wxImage& screen) { return vistaro_test::ChangedLooks(before, screen, looks).empty(); });
        EXPECT_TRUE(after.shown) << after.path;
    }
    tool.Destroy();
    wxTheApp->ProcessIdle();
}

// Whether the toolkit has painted a progress box (on the GUI thread; read by
// a job's thread).
class BoxPaints final : public wxEventFilter {
public:
    BoxPaints() { wxEvtHandler::AddFilter(this); }
    ~BoxPaints() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_PAINT && dynamic_cast<wxGenericProgressDialog*>(event.GetEventObject()))
            painted = true;
        return Event_Skip;
    }
    std::atomic<bool> painted{false};
};

// The program's wait box; its first pulse also runs `first`.
class FirstPulse final : public vistaro::WaitUi {
public:
    FirstPulse(std::unique_ptr<vistaro::WaitUi> box, std::function<void()> first)
        : m_box(std::move(box)), m_first(std::move(first))
    {
    }
    void Pulse() override
    {
        m_box->Pulse();
        if (m_first)
            std::exchange(m_first, {})();
    }
    void Update(int percent) override { m_box->Update(percent); }
    void WakeIdle() override { m_box->WakeIdle(); }

private:
    std::unique_ptr<vistaro::WaitUi> m_box;
    std::function<void()> m_first;
};

// The box on the screen before the job starts, under a window manager: a job
// that took the cores at once left it unpainted meanwhile. The screenshot
// is taken at the box's first pulse, while the job waits for it. In a
// process of its own: a box shown before the manager started is not mapped
// by it at once.
TEST(WaitDialog, TheBoxIsPaintedBeforeTheJobStarts)
{
    test_support::in_fresh_process([] {
        vistaro_test::WindowManager manager;
        const BoxPaints paints;
        std::atomic<bool> shot{false};
        vistaro_test::ProbedScreenshot picture;
        vistaro::SetWaitUiFactory([&](const vistaro::WaitSpec& spec) -> std::unique_ptr<vistaro::WaitUi> {
            return std::make_unique<FirstPulse>(vistaro::MakeWaitDialog(spec, nullptr), [&] {
                wxGenericProgressDialog* box = ShownProgressBox();
                picture = vistaro_test::WriteScreenshotShowingNow(
                    "wait_box_at_first_pulse",
                    [box](const wxImage& screen) { return box && vistaro_test::ShowsPainted(screen, *box, 20); });
                shot = true;
            });
        });
        bool paintedAtStart = false;
        vistaro::RunInBackground(
            [&] {
                paintedAtStart = paints.painted;
                vistaro_test::AwaitWithoutToolkit([&shot] { return shot.load(); });
            },
            "please wait, creating display image");
        vistaro::SetWaitUiFactory({});
        EXPECT_TRUE(paintedAtStart) << "the job started before the box was painted";
        EXPECT_TRUE(picture.shown) << picture.path;
        wxTheApp->ProcessIdle();
        EXPECT_EQ(ShownProgressBox(), nullptr);
    });
}

} // namespace
