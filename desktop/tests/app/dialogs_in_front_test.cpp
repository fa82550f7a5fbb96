// Modal dialogs and boxes in front of every window of the program, and the
// tool window that gives way to them while they are up: the keeper of dialogs
// whatever other hooks answer them, and the program's dialogs and boxes
// under a window manager, clicked around as an operator would.
#include "gui/dialogs_in_front.h"

#include "box_steps.h"
#include "image_windows.h"
#include "real_dialogs.h"

#include <test_support/patchwork.h>
#include <vistaro_test/await.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/colorimetry_dialog.h"
#include "gui/colorimetry_object.h"
#include "gui/display_host.h"
#include "gui/image_window.h"

namespace {

using app_test::AnswerByKey;
using app_test::AnswerEscape;
using app_test::AnswerFileDialog;
using app_test::DisplayKeys;
using app_test::ExpectImageFileDialog;
using app_test::InFrontAfterClicks;
using app_test::RealDialogs;
using vistaro_test::AwaitWithToolkit;
namespace fs = std::filesystem;

// Answers every dialog with Cancel instead of showing it.
class Answering final : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override { return wxID_CANCEL; }
    void Exit(wxDialog*) override {}
};

// At the first dialog it sees enter, registers one more keeper of dialogs
// in front, which then sees that dialog leave but not enter.
class RegistersAKeeper final : public wxModalDialogHook {
protected:
    int Enter(wxDialog*) override
    {
        if (!m_keeper)
            m_keeper = vistaro::KeepModalDialogsInFront();
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::unique_ptr<wxModalDialogHook> m_keeper;
};

using KeptInFront = app_test::DemoProgram;

// Another hook may answer a dialog before or after a keeper sees it enter,
// and a keeper may come while a dialog is up: once nothing is up, the
// colorimetry window is kept on top again and what waited for that runs,
// not before.
TEST_F(KeptInFront, TheToolWindowGivesWayExactlyWhileADialogOrBoxIsUpWhateverOtherHooksDo)
{
    InProgram([&] {
        wxTopLevelWindow* tool = vistaro::g_colorimetry.Dialog();
        ASSERT_NE(tool, nullptr);
        const auto onTop = [tool] { return tool->HasFlag(wxSTAY_ON_TOP); };
        ASSERT_TRUE(onTop());
        // Whether what waits for no dialog to be up has run.
        const auto afterDialogs = [] {
            auto ran = std::make_shared<bool>(false);
            vistaro::OnceNoDialogIsUp([ran] { *ran = true; });
            return ran;
        };

        for (const bool answeredFirst : {true, false}) {
            SCOPED_TRACE(answeredFirst ? "answered before a keeper sees it" : "answered after a keeper saw it enter");
            // Hooks registered later are asked first.
            Answering answering;
            std::unique_ptr<wxModalDialogHook> keeper;
            if (answeredFirst) {
                keeper = vistaro::KeepModalDialogsInFront();
                answering.Register();
            } else {
                answering.Register();
                keeper = vistaro::KeepModalDialogsInFront();
            }
            wxDialog question(nullptr, wxID_ANY, "question");
            EXPECT_EQ(question.ShowModal(), wxID_CANCEL);
            const std::shared_ptr<bool> ran = afterDialogs();
            EXPECT_TRUE(AwaitWithToolkit([&] { return onTop() && *ran; }))
                << "kept on top: " << onTop() << ", what waited ran: " << *ran;
        }

        SCOPED_TRACE("a keeper that sees the dialog leave, not enter, while a box is up");
        wxDialog box(nullptr, wxID_ANY, "box");
        std::optional<vistaro::InFront> boxUp(std::in_place, box);
        EXPECT_FALSE(onTop());
        RegistersAKeeper registers;
        registers.Register();
        wxDialog question(nullptr, wxID_ANY, "question");
        question.CallAfter([&question] { question.EndModal(wxID_OK); });
        EXPECT_EQ(question.ShowModal(), wxID_OK);
        const std::shared_ptr<bool> ran = afterDialogs();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessPendingEvents();
        EXPECT_FALSE(onTop()) << "the box is still up";
        EXPECT_FALSE(*ran) << "the box is still up";
        boxUp.reset();
        EXPECT_TRUE(AwaitWithToolkit([&] { return onTop() && *ran; }))
            << "kept on top: " << onTop() << ", what waited ran: " << *ran;
    });
}

// Moves `window` (the toolkit does not run) under the right quarter of
// `dialog` and beside it, the rest of it apart: were it above the dialog,
// the screen would show it there. "" or what failed.
std::string LayUnder(unsigned long window, unsigned long dialog)
{
    const wxRect over = vistaro_test::XScreenRect(dialog);
    const int height = vistaro_test::XScreenRect(window).height;
    const wxPoint place(over.GetRight() - over.width / 4,
                        std::clamp(over.y, 0, std::max(0, wxGetDisplaySize().y - height)));
    if (!vistaro_test::MoveXWindow(window, place))
        return "\"" + vistaro_test::XWindowTitle(window) + "\" not moved under the dialog\n";
    if (!vistaro_test::XScreenRect(window).Intersects(over))
        return "\"" + vistaro_test::XWindowTitle(window) + "\" not under the dialog\n";
    return {};
}

// Under a window manager, as on an operator's desktop, with the colorimetry
// window shown and an unsaved image window.
class DialogsUnderAWindowManager : public DisplayKeys {
protected:
    // The colorimetry window shown and an unsaved image window ("result"),
    // each managed, shown and painted, the colorimetry window above the
    // others.
    vistaro::CImageWindow* ShowProgramWindows()
    {
        EXPECT_TRUE(vistaro_test::WindowManagerRuns());
        program_->Dispatch("showcolorimetry");
        colorimetry_ = vistaro::g_colorimetry.Dialog();
        EXPECT_NE(colorimetry_, nullptr);
        vistaro::CImageWindow* result = Show(StoreImage(test_support::rgb_patchwork(8)), "result");
        if (!colorimetry_)
            return result;
        EXPECT_EQ(vistaro_test::AwaitManaged({&program_->Frame(), colorimetry_, result}), "");
        // Apart, so that a part of each shows beside a dialog: the image
        // window (which opens as large as the screen) at the lower left, the
        // colorimetry window at the right, the main window behind both.
        const wxSize screen = wxGetDisplaySize();
        const wxSize tool = colorimetry_->GetSize();
        EXPECT_TRUE(Place(*result, {0, screen.GetHeight() / 2, screen.GetWidth() / 3, screen.GetHeight() / 2 - 60}));
        EXPECT_TRUE(Place(*colorimetry_, {wxPoint(screen.GetWidth() - tool.GetWidth() - 20, 40), tool}));
        EXPECT_EQ(ColorimetryNotOnTop(), "");
        return result;
    }

    // Whether the window came to `rect` (its frame's place and its size)
    // within the limit, the toolkit running.
    static bool Place(wxWindow& window, const wxRect& rect)
    {
        window.SetSize(rect);
        return AwaitWithToolkit([&window, &rect] {
            return vistaro_test::ShownAt(vistaro_test::XWindowOf(window), rect.GetPosition());
        }) && vistaro_test::SyncWithManager();
    }

    // The program's windows to click while a dialog is up.
    std::vector<std::pair<std::string, unsigned long>> ClickTargets(vistaro::CImageWindow& image)
    {
        return {{"an image window", vistaro_test::XWindowOf(image)},
                {"the colorimetry window", vistaro_test::XWindowOf(*colorimetry_)},
                {"the main window", vistaro_test::XWindowOf(program_->Frame())}};
    }

    // "" once the colorimetry window is above every other window of the
    // program (the toolkit running, within the limit), else the stacking.
    std::string ColorimetryNotOnTop()
    {
        const auto onTop = [this] {
            if (!vistaro_test::SyncWithManager())
                return false;
            const std::vector<unsigned long> order = vistaro_test::StackingOrder();
            const auto place = [&order](unsigned long x) { return std::find(order.begin(), order.end(), x); };
            const auto colorimetry = place(vistaro_test::XWindowOf(*colorimetry_));
            bool above = colorimetry != order.end() && place(vistaro_test::XWindowOf(program_->Frame())) < colorimetry;
            for (vistaro::CImageWindow* image : vistaro::ImageWindows())
                above = above && place(vistaro_test::XWindowOf(*image)) < colorimetry;
            return above;
        };
        return AwaitWithToolkit(onTop) ? std::string()
                                       : "the colorimetry window not on top: " + vistaro_test::StackingText();
    }

    // ColorimetryNotOnTop once the operator has clicked an image window and
    // the main window (the manager raises each): the colorimetry window is
    // kept on top again.
    std::string ColorimetryNotOnTopAfterClicks(vistaro::CImageWindow& image)
    {
        for (const unsigned long target : {vistaro_test::XWindowOf(image), vistaro_test::XWindowOf(program_->Frame())}) {
            wxPoint point;
            if (!vistaro_test::UncoveredPoint(target, point))
                return "no part of \"" + vistaro_test::XWindowTitle(target) + "\" to click";
            vistaro_test::ClickAt(point);
            if (!vistaro_test::SyncWithManager())
                return "the window manager does not answer";
        }
        return ColorimetryNotOnTop();
    }

    // "" once the manager made the window active (the toolkit running,
    // within the limit): it has the keys. Else which window is active.
    static std::string AwaitActive(wxTopLevelWindow& window)
    {
        const auto active = [&window] {
            return window.IsActive() && vistaro_test::ActiveXWindow() == vistaro_test::XWindowOf(window);
        };
        if (AwaitWithToolkit(active))
            return {};
        return "\"" + window.GetTitle().utf8_string() + "\" not active (the toolkit says " +
               (window.IsActive() ? "active" : "not active") + ") but \"" +
               vistaro_test::XWindowTitle(vistaro_test::ActiveXWindow()) +
               "\"; stacking: " + vistaro_test::StackingText();
    }

    // Whether the screen shows the patchwork's red patch (three times its
    // size) in the image window's display: the window is in front.
    static bool ShowsTheRedPatch(vistaro::CImageWindow& window, const std::string& screenshot)
    {
        const wxRect host(window.Host()->GetScreenPosition(), window.Host()->GetSize());
        return vistaro_test::WriteScreenshotShowing(screenshot, [&host](const wxImage& screen) {
                   int red = 0;
                   const wxRect area = host.Intersect(wxRect(screen.GetSize()));
                   for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
                       for (int x = area.GetLeft(); x <= area.GetRight(); ++x)
                           red += screen.GetRed(x, y) == 255 && screen.GetGreen(x, y) == 0 && screen.GetBlue(x, y) == 0;
                   return red >= 9;
               }).shown;
    }

    vistaro_test::WindowManager manager_;
    wxWindow* colorimetry_ = nullptr;
};

// The colorimetry window as the program shows it at start (visible by
// default) stays above the image windows opened after it, as when it is
// shown from the menu.
TEST_F(DialogsUnderAWindowManager, TheColorimetryWindowShownAtStartStaysAboveImageWindows)
{
    InProgram([&] {
        colorimetry_ = vistaro::g_colorimetry.Dialog();
        ASSERT_NE(colorimetry_, nullptr);
        ASSERT_TRUE(colorimetry_->IsShown());
        vistaro::CImageWindow* first = Show(StoreImage(test_support::rgb_patchwork(8)), "first");
        ASSERT_EQ(vistaro_test::AwaitManaged({&program_->Frame(), colorimetry_, first}), "");
        EXPECT_EQ(ColorimetryNotOnTop(), "");
        // A click on the image window, as large as the screen, raises it.
        wxPoint point;
        ASSERT_TRUE(vistaro_test::UncoveredPoint(vistaro_test::XWindowOf(*first), point));
        vistaro_test::ClickAt(point);
        EXPECT_EQ(ColorimetryNotOnTop(), "") << "after a click on the image window";
        const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
            "colorimetry_shown_at_start",
            [this](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, *colorimetry_); });
        EXPECT_TRUE(shot.shown) << shot.path;
    });
}

// At start the main window has the keys (its shortcuts, ctrl+O among them,
// work at once); the colorimetry window shown beside it does not take them.
TEST_F(DialogsUnderAWindowManager, AtStartTheMainWindowHasTheKeysBesideTheColorimetryWindow)
{
    InProgram([&] {
        colorimetry_ = vistaro::g_colorimetry.Dialog();
        ASSERT_NE(colorimetry_, nullptr);
        ASSERT_EQ(vistaro_test::AwaitManaged({&program_->Frame(), colorimetry_}), "");
        EXPECT_EQ(AwaitActive(program_->Frame()), "");
        const unsigned long main = vistaro_test::XWindowOf(program_->Frame());
        EXPECT_TRUE(AwaitWithToolkit([main] { return vistaro_test::HasKeys(main); }));
        EXPECT_TRUE(colorimetry_->IsShown());
        const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
            "main_window_keys_at_start",
            [this](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, *colorimetry_); });
        EXPECT_TRUE(shot.shown) << shot.path;
    });
}

// The modal questions and dialogs of the program, each opened with the
// colorimetry window shown and an unsaved image window.
class EachDialogUnderAWindowManager : public DialogsUnderAWindowManager,
                                      public ::testing::WithParamInterface<const char*> {};

TEST_P(EachDialogUnderAWindowManager, StaysAboveEveryProgramWindowTheOperatorClicks)
{
    InProgram([&] {
        vistaro::CImageWindow* result = ShowProgramWindows();
        ASSERT_NE(colorimetry_, nullptr);
        // A name without extension whose .TIF exists.
        HalvesTiff("existing.TIF");
        const fs::path existing = program_->Folder() / "existing";
        const std::string opened = GetParam();
        const bool nameWithoutExtension = opened == "FileAlreadyExists";

        RealDialogs dialogs(
            [&](wxDialog&, unsigned long window, const wxImage&) {
                EXPECT_EQ(LayUnder(vistaro_test::XWindowOf(*colorimetry_), window), "");
                const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowingNow(
                    "dialog_in_front_" + opened,
                    [window](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, window); });
                EXPECT_TRUE(shot.shown) << "the dialog over the colorimetry window: " << shot.path;
                EXPECT_EQ(InFrontAfterClicks(window, ClickTargets(*result)), "");
            },
            &AnswerEscape,
            [&](wxDialog& dialog) {
                if (nameWithoutExtension && dynamic_cast<wxFileDialog*>(&dialog))
                    return AnswerFileDialog(dialog, existing);
                return int{wxID_NONE};
            });

        const std::pair<const char*, std::function<void()>> openers[] = {
            {"SaveChangesFromTheImageCloseBox", [&] { EXPECT_FALSE(result->Close()); }},
            {"SaveChangesFromTheMainCloseBox", [&] { EXPECT_FALSE(program_->Frame().Close()); }},
            {"SaveChangesFromQuit", [&] { program_->Dispatch("quitapplication"); }},
            {"SaveDialog", [&] { Run(*result, "saveimage"); }},
            {"FileAlreadyExists", [&] { Run(*result, "saveimage"); }},
            {"ConfigureProcessing", [&] { program_->Dispatch("config_processing"); }},
            {"ScanWarning",
             [&] {
                 app_test::ScriptShortScan();
                 program_->Dispatch("scan_now");
             }},
        };
        const auto opener = std::find_if(std::begin(openers), std::end(openers),
                                         [&opened](const auto& entry) { return opened == entry.first; });
        ASSERT_NE(opener, std::end(openers)) << opened;
        opener->second();
        EXPECT_EQ(dialogs.Count(), 1) << "one dialog, shown for real";
        ASSERT_NE(program_->App().MainFrameReference(), nullptr) << "cancelled, the program stays";
        EXPECT_TRUE(fs::exists(program_->Folder() / "existing.TIF"));
        EXPECT_EQ(ColorimetryNotOnTopAfterClicks(*result), "") << "once the dialog has gone";
    });
}

INSTANTIATE_TEST_SUITE_P(Dialogs, EachDialogUnderAWindowManager,
                         ::testing::Values("SaveChangesFromTheImageCloseBox", "SaveChangesFromTheMainCloseBox",
                                           "SaveChangesFromQuit", "SaveDialog", "FileAlreadyExists",
                                           "ConfigureProcessing", "ScanWarning"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The "Please wait" box of a background job and the scan's progress box in
// front, checked step by step while they are up.
class BoxInFront final : public app_test::BoxSteps {
public:
    // `under`: the window to lay under the box.
    BoxInFront(std::string name, unsigned long under, std::vector<std::pair<std::string, unsigned long>> targets)
        : m_name(std::move(name)), m_under(under), m_targets(std::move(targets))
    {
    }

protected:
    bool StepInFront(wxGenericProgressDialog&, unsigned long window) override
    {
        // On top of its own, whatever window it belongs to.
        if (!vistaro_test::KeptAbove(window))
            Record("the box is not kept above other windows\n");
        Record(LayUnder(m_under, window));
        const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowingNow(
            "box_in_front_" + m_name,
            [window](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, window, 20); });
        if (!shot.shown)
            Record("the box is not shown painted over the window laid under it: " + shot.path.string() + "\n");
        Record(InFrontAfterClicks(window, m_targets));
        return true;
    }

private:
    std::string m_name;
    unsigned long m_under;
    std::vector<std::pair<std::string, unsigned long>> m_targets;
};

// The wait of a background job (no parent) and of an image's load or save
// (over the main window).
TEST_F(DialogsUnderAWindowManager, TheWaitBoxStaysAboveEveryProgramWindowTheOperatorClicks)
{
    InProgram([&] {
        vistaro::CImageWindow* result = ShowProgramWindows();
        ASSERT_NE(colorimetry_, nullptr);
        for (const bool imageIO : {false, true}) {
            const std::string wait = imageIO ? "image file" : "job";
            BoxInFront checks("wait_" + wait, vistaro_test::XWindowOf(*colorimetry_), ClickTargets(*result));
            // A command of the image window starts it.
            vistaro_test::ActivateXWindow(vistaro_test::XWindowOf(*result));
            ASSERT_EQ(AwaitActive(*result), "");
            app_test::WaitUntilDone(checks, imageIO ? &program_->Frame() : nullptr);
            EXPECT_EQ(checks.Failures(), "") << "the wait of a " << wait;
            EXPECT_EQ(ColorimetryNotOnTopAfterClicks(*result), "") << "once the box has gone";
        }
    });
}

TEST_F(DialogsUnderAWindowManager, TheScanProgressBoxStaysAboveEveryProgramWindowTheOperatorClicks)
{
    InProgram([&] {
        vistaro::CImageWindow* result = ShowProgramWindows();
        ASSERT_NE(colorimetry_, nullptr);
        BoxInFront checks("scan", vistaro_test::XWindowOf(*colorimetry_), ClickTargets(*result));
        // Scan now, from the main window.
        vistaro_test::ActivateXWindow(vistaro_test::XWindowOf(program_->Frame()));
        ASSERT_EQ(AwaitActive(program_->Frame()), "");
        app_test::ScanUntilDone(*program_, checks);
        EXPECT_EQ(checks.Failures(), "");
        EXPECT_EQ(ColorimetryNotOnTopAfterClicks(*result), "") << "once the box has gone";
    });
}

// Real close-box keys: the manager's alt+F4 to the active image window,
// then "save changes?" answered; the image window must have the keys again
// without a click.
TEST_F(DialogsUnderAWindowManager, AfterACancelledCloseTheDisplayHasTheKeysAgain)
{
    InProgram([&] {
        wxWeakRef<vistaro::CImageWindow> window = Show(StoreImage(test_support::rgb_patchwork(8)), "result");
        ASSERT_EQ(vistaro_test::AwaitManaged({&program_->Frame(), window.get()}), "");
        const wxSize screen = wxGetDisplaySize();
        ASSERT_TRUE(Place(*window, {0, screen.GetHeight() / 2, screen.GetWidth() / 2, screen.GetHeight() / 2 - 60}));
        window->Raise();
        ASSERT_EQ(AwaitActive(*window), "");
        EXPECT_TRUE(ZoomsTo(*window, 2));

        std::vector<std::string> answered;
        const unsigned long main = vistaro_test::XWindowOf(program_->Frame());
        RealDialogs dialogs(
            [&answered](wxDialog&, unsigned long x, const wxImage&) {
                answered.push_back(vistaro_test::XWindowTitle(x));
            },
            // The operator looks at the main window first (the manager
            // hands it the keys), then cancels.
            [main](unsigned long x) {
                wxPoint point;
                if (vistaro_test::UncoveredPoint(main, point))
                    vistaro_test::ClickAt(point);
                vistaro_test::SyncWithManager();
                AnswerEscape(x);
            });
        vistaro_test::PressKeys("alt+F4");
        ASSERT_TRUE(AwaitWithToolkit([&answered] { return answered.size() == 1; }));
        EXPECT_EQ(answered[0], "Vistaro");
        ASSERT_TRUE(AwaitWithToolkit([&dialogs] { return !dialogs.Up(); }));
        ASSERT_TRUE(window) << "Cancel keeps the window";
        EXPECT_EQ(AwaitActive(*window), "") << "the image window active again";
        EXPECT_TRUE(ZoomsTo(*window, 3)) << "the display has the keys";
        EXPECT_TRUE(ShowsTheRedPatch(*window, "cancelled_close_keys")) << "in front of the main window";
    });
}

// The same through a failed save, for real: the manager's alt+F4, "save
// changes?" and then the error box shown and answered by keys (Yes, OK),
// the save dialog answered with a folder's name, the main window handed the
// keys as the manager does when that dialog goes. Pinned here: once the
// boxes have gone, the manager has made the image window active again, its
// display takes ctrl+3 and the screen shows it in front of the main window.
// DisplayKeys.AfterACancelledCloseOrAFailedSaveTheDisplayHasTheKeysAgain
// pins the program's part without a manager: its dialogs answered in place,
// the keys taken to the main window by the test, the display has the keys
// again.
TEST_F(DialogsUnderAWindowManager, AfterAFailedSaveFromTheCloseBoxTheDisplayHasTheKeysAgain)
{
    InProgram([&] {
        wxWeakRef<vistaro::CImageWindow> window = Show(StoreImage(test_support::rgb_patchwork(8)), "result");
        ASSERT_EQ(vistaro_test::AwaitManaged({&program_->Frame(), window.get()}), "");
        window->Raise();
        ASSERT_EQ(AwaitActive(*window), "");
        EXPECT_TRUE(ZoomsTo(*window, 2));

        // The save goes to a folder's name: it fails.
        const fs::path folder = program_->Folder() / "folder.tif";
        fs::create_directory(folder);
        std::vector<std::string> answered;
        RealDialogs dialogs(
            [&answered](wxDialog&, unsigned long x, const wxImage&) {
                answered.push_back(vistaro_test::XWindowTitle(x));
            },
            // Yes to "save changes?", OK to the error box.
            [](unsigned long x) { AnswerByKey(x, "Return"); },
            [&folder](wxDialog& dialog) {
                if (!dynamic_cast<wxFileDialog*>(&dialog))
                    return int{wxID_NONE};
                // The keys then go where the manager puts them when the
                // save dialog over the main window closes.
                const int answer = AnswerFileDialog(dialog, folder);
                vistaro_test::ActivateXWindow(vistaro_test::XWindowOf(*vistaro::GetMainFrame().GetWindow()));
                return answer;
            });
        // The window manager's key for the close box.
        vistaro_test::PressKeys("alt+F4");
        ASSERT_TRUE(AwaitWithToolkit([&answered] { return answered.size() == 2; }));
        EXPECT_EQ(answered[0], "Vistaro");
        EXPECT_EQ(answered[1], "Imaging error");
        ASSERT_TRUE(AwaitWithToolkit([&dialogs] { return !dialogs.Up(); }));
        ASSERT_TRUE(window) << "the window stays";
        EXPECT_EQ(AwaitActive(*window), "") << "the image window active again";
        EXPECT_TRUE(ZoomsTo(*window, 3)) << "the display has the keys";
        EXPECT_TRUE(ShowsTheRedPatch(*window, "failed_save_keys"));
    });
}

} // namespace
