#include "gui/wait_dialog.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/progdlg.h>

#include <chrono>
#include <thread>

#include "core/work.h"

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

} // namespace
