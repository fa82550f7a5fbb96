#include "gui/wait_dialog.h"

#include <gtest/gtest.h>

#include <vistaro_test/screenshot.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/progdlg.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/work.h"
#include "gui/colorimetry_dialog.h"
#include "gui/colorimetry_object.h"
#include "gui/scanner_ui.h"

namespace {

wxGenericProgressDialog* ShownProgressDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(window); dialog && !dialog->IsBeingDeleted())
            return dialog;
    return nullptr;
}

TEST(WaitDialog, PleaseWaitWithTheJobsTextAndTheTruncatedPercentage)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Vistaro");
    {
        const std::unique_ptr<vistaro::WaitUi> ui = vistaro::MakeWaitDialog({"loading image", true}, frame);
        wxGenericProgressDialog* dialog = ShownProgressDialog();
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
    EXPECT_EQ(ShownProgressDialog(), nullptr);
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
    EXPECT_EQ(ShownProgressDialog(), nullptr);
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
    EXPECT_EQ(ShownProgressDialog(), nullptr);
    EXPECT_EQ(wxEventLoopBase::GetActive(), nullptr);
    for (int round = 0; round < 5; ++round)
        wxYield();
}

// The colorimetry window while a box that keeps the other windows from
// input is up (the wait box of a background job, the scan's progress box):
// its always greyed controls stay greyed and look as before, the others are
// out of reach and look greyed; afterwards each is as it was.
TEST(WaitDialog, TheColorimetryWindowsControlsKeepTheirStateWhileABoxIsUp)
{
    vistaro::g_colorimetry = vistaro::CColorimetry();
    vistaro::g_colorimetry.Create(nullptr);
    vistaro::CColorimetryDialog& tool = *vistaro::g_colorimetry.Dialog();
    const std::vector<wxWindow*> greyed = {tool.m_shape,          tool.m_xyTrack,         tool.m_xyHull,
                                           tool.m_collectSpectra, tool.m_mode,            tool.m_setReference,
                                           tool.m_clearCollection, tool.m_exportCollection, tool.m_clearTrack};
    const std::vector<wxWindow*> enabled = {tool.m_metric,       tool.m_intent,         tool.m_size,
                                            tool.m_trackSpectrum, tool.m_workingSpace,   tool.m_clearReference,
                                            tool.m_protocolFile,  tool.m_rowId,          tool.m_clearHull};
    const auto place = [](wxWindow* control) { return wxRect(control->GetScreenPosition(), control->GetSize()); };
    const auto look = [&place](const wxImage& screen, wxWindow* control) {
        return screen.GetSubImage(place(control).Intersect(wxRect(screen.GetSize())));
    };
    const auto same = [](const wxImage& a, const wxImage& b) {
        return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
               std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
    };
    const auto shot = vistaro_test::WriteScreenshotShowing(
        "colorimetry_before_box", [&tool](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, tool); });
    ASSERT_TRUE(shot.shown) << shot.path;
    const wxImage before(wxString::FromUTF8(shot.path.string()), wxBITMAP_TYPE_PNG);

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
            wxGenericProgressDialog* dialog = ShownProgressDialog();
            ASSERT_NE(dialog, nullptr);
            for (wxWindow* control : greyed)
                EXPECT_FALSE(control->IsThisEnabled()) << control->GetLabel();
            for (wxWindow* control : enabled) {
                EXPECT_TRUE(control->IsThisEnabled()) << control->GetLabel();
                EXPECT_FALSE(control->IsEnabled()) << control->GetLabel() << " out of reach";
            }
            // The controls the box does not cover: the greyed ones as
            // before, the others greyed.
            const wxRect covered(dialog->GetScreenPosition(), dialog->GetSize());
            const auto during = vistaro_test::WriteScreenshotShowing(
                std::string("colorimetry_under_") + box.name + "_box", [&](const wxImage& screen) {
                    int compared = 0;
                    for (wxWindow* control : greyed)
                        if (!place(control).Intersects(covered)) {
                            if (!same(look(screen, control), look(before, control)))
                                return false;
                            ++compared;
                        }
                    for (wxWindow* control : enabled)
                        if (!place(control).Intersects(covered) && same(look(screen, control), look(before, control)))
                            return false;
                    return compared >= 6;
                });
            EXPECT_TRUE(during.shown) << during.path;
        }
        wxTheApp->ProcessIdle();
        EXPECT_EQ(ShownProgressDialog(), nullptr);
        for (wxWindow* control : greyed)
            EXPECT_FALSE(control->IsEnabled()) << control->GetLabel();
        for (wxWindow* control : enabled)
            EXPECT_TRUE(control->IsEnabled()) << control->GetLabel();
        const auto after = vistaro_test::WriteScreenshotShowing(
            std::string("colorimetry_after_") + box.name + "_box", [&](const wxImage& screen) {
                for (wxWindow* control : greyed)
                    if (!same(look(screen, control), look(before, control)))
                        return false;
                return true;
            });
        EXPECT_TRUE(after.shown) << after.path;
    }
    tool.Destroy();
    wxTheApp->ProcessIdle();
}

} // namespace
