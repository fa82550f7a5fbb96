// The colour-calibration dialog under a display: a run with stand-in
// services to "Success!", the run's lock-out, long statuses shown whole, the
// asynchronous-exception status and the entry's refusal of a
// non-multichannel image.
#include "gui/colour_calibration_dialog.h"

#include <vistaro_test/await.h>
#include <vistaro_test/modal_expectations.h>
#include <vistaro_test/window_manager.h>

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/eventfilter.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <future>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <opencv2/core.hpp>

#include "test_support/raster_mat.h"
#include "test_support/scratch_dir.h"
#include "vistaro_test/protocol_lines.h"
#include "vistaro_test/screenshot.h"
#include "vistaro_test/window_manager.h"

namespace {

void Click(wxButton* button)
{
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
}

// The status text, its wrapped lines joined again.
std::string Status(const vistaro::CCGUI& dialog)
{
    wxString text = dialog.m_statusLabel->GetLabelText();
    text.Replace("\n", " ");
    return text.utf8_string();
}

// Services that find chart 123456, "download" a file and calibrate when
// released; a slow download goes on (a quarter done) until cancelled.
struct StandIns {
    test_support::scratch_dir root;
    test_support::scratch_dir files;
    std::filesystem::path dataFolder = root.path();
    std::promise<void> release;
    bool released = false;
    std::function<void()> statistics = [] {};
    bool slowDownload = false;
    // The download's reason to fail; empty: it succeeds.
    std::string downloadFailure;
    std::atomic<int> calibrations{0};

    // Lets a waiting calibration go on (once).
    void Release()
    {
        if (!std::exchange(released, true))
            release.set_value();
    }

    vistaro::CalibrationServices Services()
    {
        vistaro::CalibrationServices services;
        services.dataRoot = [this] { return dataFolder; };
        services.detectChartId = [](unsigned) { return std::string("123456"); };
        services.download = [this](const std::string&, const vistaro::DownloadProgress& progress) {
            if (!downloadFailure.empty())
                return vistaro::DownloadResult{{}, downloadFailure};
            if (slowDownload) {
                const bool cancelled = vistaro_test::AwaitWithoutToolkit(
                    [&progress] { return !progress(1000, 4000); }, std::chrono::seconds(20));
                return vistaro::DownloadResult{{}, cancelled ? vistaro::DownloadCancelled : "timed out"};
            }
            return vistaro::DownloadResult{files.write_file("ref.txt", "CGATS").string(), {}};
        };
        std::shared_future<void> released = release.get_future().share();
        services.calibrate = [this, released](unsigned, const std::string&, const std::string&, const char**) {
            ++calibrations;
            released.wait();
            return 0;
        };
        services.logStatistics = [this] { statistics(); };
        services.loadCondition = [](const std::string&) { return 0; };
        return services;
    }
};

TEST(ColourCalibrationDialog, RunsToSuccessWithRunAndCloseLockedMeanwhile)
{
    StandIns standIns;
    vistaro::DownloadSettings settings;
    settings.host = "refdata.example:8443";
    vistaro::CCGUI dialog(3, nullptr, "Create colorimetric calibration", wxDefaultPosition, wxSize(600, 450),
                          settings, standIns.Services());
    EXPECT_EQ(Status(dialog), "()");
    EXPECT_EQ(dialog.m_conditionIdText->GetValue(), "M1");
    EXPECT_GE(dialog.GetSize().GetWidth(), 600);
    EXPECT_GE(dialog.GetSize().GetHeight(), 600);
    EXPECT_TRUE(dialog.FindWindowByLabel("download from to refdata.example:8443"));
    EXPECT_TRUE(dialog.FindWindowByLabel("overwrite existing dataset on disk"));
    dialog.Show();
    const vistaro_test::Redrawn drawn(dialog);
    ASSERT_TRUE(vistaro_test::AwaitWithToolkit(std::cref(drawn)));
    EXPECT_EQ(Status(dialog), "()") << "shown and laid out";

    Click(dialog.m_runButton);
    ASSERT_TRUE(vistaro_test::AwaitWithToolkit([&] { return Status(dialog) == "Computing calibration..."; })) << Status(dialog);
    EXPECT_FALSE(dialog.m_runButton->IsEnabled());
    EXPECT_FALSE(dialog.m_closeButton->IsEnabled());
    EXPECT_FALSE(dialog.Close()); // the close box does nothing during a run
    EXPECT_TRUE(dialog.IsShown());

    standIns.release.set_value();
    ASSERT_TRUE(vistaro_test::AwaitWithToolkit([&] { return dialog.m_runButton->IsEnabled(); }));
    EXPECT_EQ(Status(dialog), "Success!");
    EXPECT_TRUE(dialog.m_closeButton->IsEnabled());
    EXPECT_FALSE(vistaro_test::WriteScreenshot("colour_calibration_dialog").empty());

    EXPECT_TRUE(dialog.Close());
    EXPECT_FALSE(dialog.IsShown());
    vistaro_test::TakeProtocol();
}

// A data folder deeper than a temporary folder is, its path without a
// blank: names of separators only, and one longer than a status line.
std::filesystem::path DeepDataFolder(const std::filesystem::path& root)
{
    return root / "calibration-data-of-the-colour-measurement-camera" / std::string(150, 'x') /
           "for-every-scanner-of-this-site" / std::string(150, 'y');
}

// The label's lines make `text`: each line break took the place of a blank
// or falls inside a word.
bool LinesMake(const wxString& label, const std::string& text)
{
    std::size_t at = 0;
    for (const wxString& line : wxSplit(label, '\n', '\0')) {
        if (at > 0 && at < text.size() && text[at] == ' ')
            ++at;
        const std::string part = line.utf8_string();
        if (text.compare(at, part.size(), part) != 0)
            return false;
        at += part.size();
    }
    return at == text.size();
}

// The label has the room its text needs inside the dialog, no line is wider
// than the label, the dialog has the room all its controls need and lies on
// the screen.
bool ShownWhole(wxDialog& dialog, const wxStaticText& label)
{
    const wxRect shown = label.GetScreenRect();
    const wxRect client(dialog.ClientToScreen(wxPoint(0, 0)), dialog.GetClientSize());
    const wxSize needed = label.GetBestSize();
    const wxArrayString lines = wxSplit(label.GetLabelText(), '\n', '\0');
    const bool narrow = std::all_of(lines.begin(), lines.end(),
                                    [&](const wxString& line) { return label.GetTextExtent(line).x <= shown.width; });
    const wxSize content = dialog.GetSizer()->GetMinSize();
    return narrow && client.Contains(shown) && shown.width >= needed.x && shown.height >= needed.y &&
           client.width >= content.x && client.height >= content.y &&
           wxDisplay(&dialog).GetClientArea().Contains(dialog.GetScreenRect());
}

// The screen shows the label painted, with text in every one of its lines.
bool ShowsEveryLine(const wxImage& screen, wxStaticText& label)
{
    if (!vistaro_test::ShowsPainted(screen, label, 100))
        return false;
    const wxSize size = label.GetSize();
    const int lines = static_cast<int>(wxSplit(label.GetLabelText(), '\n', '\0').size());
    for (int line = 0; line < lines; ++line) {
        const int top = size.y * line / lines;
        const wxRect band(0, top, size.x, size.y * (line + 1) / lines - top);
        if (vistaro_test::InkWithin(screen, label, band).pixels < 10)
            return false;
    }
    return true;
}

// Statuses that name a path in a data folder deeper than any temporary
// folder are shown whole: wrapped within the dialog (a path at its
// separators, a name longer than a line anywhere), the dialog growing as
// they need.
TEST(ColourCalibrationDialog, LongStatusesAreShownWholeWithinTheDialog)
{
    struct Case {
        const char* shot;
        // Sets the run up; the status it ends with.
        std::function<std::string(StandIns&, vistaro::CalibrationServices&)> prepare;
    };
    const auto archive = [](const StandIns& standIns) {
        return (standIns.dataFolder / "velmora" / "qxapi" / "m1.dat").string();
    };
    const Case cases[] = {
        {"colour_calibration_not_loaded",
         [&](StandIns& standIns, vistaro::CalibrationServices& services) {
             services.loadCondition = [](const std::string&) { return 15; };
             services.errorName = [](int) { return std::string("FileFormatError"); };
             return "The calibration is written to " + archive(standIns) +
                    ", but loading measurement condition m1 from it failed (FileFormatError), so the condition "
                    "loaded before stays in use; see protocol for details.";
         }},
        {"colour_calibration_output_exists",
         [&](StandIns& standIns, vistaro::CalibrationServices&) {
             std::filesystem::create_directories(std::filesystem::path(archive(standIns)).parent_path());
             std::ofstream(archive(standIns)) << "archive";
             return "Output file exists! " + archive(standIns) +
                    " is kept; tick \"overwrite existing dataset on disk\" to replace it.";
         }},
        {"colour_calibration_no_download",
         [](StandIns& standIns, vistaro::CalibrationServices&) {
             standIns.downloadFailure = (standIns.dataFolder / "quorvex-refdata-1000").string() +
                                        " is not a private folder";
             return "Could not download file: " + standIns.downloadFailure;
         }},
        // Wrapped to the dialog's width it would be taller than the screen.
        {"colour_calibration_no_download_longest_path",
         [](StandIns& standIns, vistaro::CalibrationServices&) {
             std::filesystem::path folder = standIns.dataFolder;
             while (folder.string().size() < 4000)
                 folder /= std::string(200, 'z');
             standIns.downloadFailure = folder.string() + " is not a private folder";
             return "Could not download file: " + standIns.downloadFailure;
         }},
    };
    for (const Case& c : cases) {
        StandIns standIns;
        standIns.release.set_value();
        standIns.dataFolder = DeepDataFolder(standIns.root.path());
        vistaro::CalibrationServices services = standIns.Services();
        const std::string expected = c.prepare(standIns, services);
        vistaro::CCGUI dialog(3, nullptr, "Create colorimetric calibration", wxDefaultPosition, wxSize(600, 450), {},
                              services);
        dialog.Show();
        Click(dialog.m_runButton);
        ASSERT_TRUE(vistaro_test::AwaitWithToolkit([&] { return dialog.m_runButton->IsEnabled(); })) << c.shot;
        const wxString shown = dialog.m_statusLabel->GetLabelText();
        EXPECT_TRUE(LinesMake(shown, expected)) << c.shot << ": " << shown << "\nnot\n" << expected;
        EXPECT_GT(shown.Freq('\n'), 2) << c.shot << ": wrapped";
        EXPECT_TRUE(vistaro_test::AwaitWithToolkit([&] { return ShownWhole(dialog, *dialog.m_statusLabel); }))
            << c.shot << ": label " << dialog.m_statusLabel->GetSize().x << " x "
            << dialog.m_statusLabel->GetSize().y << ", needs " << dialog.m_statusLabel->GetBestSize().x << " x "
            << dialog.m_statusLabel->GetBestSize().y << "; dialog " << dialog.GetClientSize().x << " x "
            << dialog.GetClientSize().y << ", needs " << dialog.GetSizer()->GetMinSize().x << " x "
            << dialog.GetSizer()->GetMinSize().y;
        const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
            c.shot, [&](const wxImage& screen) { return ShowsEveryLine(screen, *dialog.m_statusLabel); });
        EXPECT_TRUE(shot.shown) << shot.path;
        vistaro_test::TakeProtocol();
    }
}

// Distinct colours of the screenshot inside the window's screen rectangle.
std::size_t ColoursIn(const std::filesystem::path& png, const wxWindow& window)
{
    const wxImage shot(png.string(), wxBITMAP_TYPE_PNG);
    const wxRect area = window.GetScreenRect().Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
    std::set<unsigned> colours;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x)
            colours.insert(unsigned(shot.GetRed(x, y)) << 16 | unsigned(shot.GetGreen(x, y)) << 8 | shot.GetBlue(x, y));
    return colours.size();
}

TEST(ColourCalibrationDialog, CancelStopsTheDownloadAndSkipsTheCalibration)
{
    StandIns standIns;
    standIns.slowDownload = true;
    standIns.release.set_value();
    vistaro::CCGUI dialog(3, nullptr, "Create colorimetric calibration", wxDefaultPosition, wxSize(600, 450), {},
                          standIns.Services());
    dialog.Show();
    EXPECT_FALSE(dialog.m_cancelButton->IsEnabled()) << "nothing to cancel yet";

    Click(dialog.m_runButton);
    ASSERT_TRUE(vistaro_test::AwaitWithToolkit([&] { return dialog.m_progressGauge->GetValue() == 25; })) << Status(dialog);
    EXPECT_EQ(Status(dialog), "detected chart: 123456, trying to download...");
    EXPECT_TRUE(dialog.m_cancelButton->IsEnabled());
    const std::filesystem::path shot = vistaro_test::WriteScreenshot("colour_calibration_download");
    ASSERT_FALSE(shot.empty());
    EXPECT_GT(ColoursIn(shot, *dialog.m_progressGauge), 1u) << "the bar shows the download's part";

    Click(dialog.m_cancelButton);
    ASSERT_TRUE(vistaro_test::AwaitWithToolkit([&] { return dialog.m_runButton->IsEnabled(); }));
    EXPECT_EQ(Status(dialog), "Cancelled.");
    EXPECT_EQ(standIns.calibrations.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(standIns.root.path() / "velmora")) << "nothing written";
    EXPECT_FALSE(dialog.m_cancelButton->IsEnabled());
    EXPECT_TRUE(dialog.m_closeButton->IsEnabled());
    vistaro_test::TakeProtocol();
}

TEST(ColourCalibrationDialog, AnExceptionShowsTheAsynchronousStatusAndASecondRunStarts)
{
    StandIns standIns;
    standIns.release.set_value();
    standIns.statistics = [] { throw std::out_of_range("no values"); };
    vistaro::CCGUI dialog(3, nullptr, "Create colorimetric calibration", wxDefaultPosition, wxSize(600, 450), {},
                          standIns.Services());
    dialog.Show();
    for (int run = 0; run < 2; ++run) {
        Click(dialog.m_runButton);
        ASSERT_TRUE(vistaro_test::AwaitWithToolkit([&] { return !dialog.IsBusy() && dialog.m_runButton->IsEnabled(); }));
        EXPECT_EQ(Status(dialog), "Asynchronous exception, please check log");
        EXPECT_NE(vistaro_test::TakeProtocol().find("no values\n"), std::string::npos);
    }
    // A rejected condition id.
    dialog.m_conditionIdText->SetValue("../M1");
    Click(dialog.m_runButton);
    ASSERT_TRUE(vistaro_test::AwaitWithToolkit([&] { return dialog.m_runButton->IsEnabled(); }));
    EXPECT_EQ(Status(dialog), "invalid measurement condition id");
}

// Counts what reaches the dialog of the keys an operator presses: Escape as
// the dialog sees it first (its char hook), the window manager's close key
// as its close request.
class KeysSeen final : public wxEventFilter {
public:
    explicit KeysSeen(wxDialog& dialog) : m_dialog(dialog) { wxEvtHandler::AddFilter(this); }
    ~KeysSeen() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_CHAR_HOOK &&
            static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE)
            ++escapes;
        else if (event.GetEventType() == wxEVT_CLOSE_WINDOW && event.GetEventObject() == &m_dialog)
            ++closeRequests;
        return Event_Skip;
    }
    int Of(const std::string& key) const { return key == "Escape" ? escapes : closeRequests; }

    int escapes = 0;
    int closeRequests = 0;

private:
    wxDialog& m_dialog;
};

// The dialog shown modally under a window manager, driven from its own loop
// as an operator would: Run clicked `runs` times, `key` (the manager's close
// key, which asks as the close box does, or Escape) pressed during the
// first run, where it must reach the dialog and do nothing, and once more
// after the last run to close it. What went wrong, or "".
std::string CloseByKey(vistaro::CCGUI& dialog, StandIns& standIns, const std::string& key, int runs)
{
    // A run the test left waiting ends with the dialog.
    const auto failed = [&dialog, &standIns](const std::string& failure) {
        standIns.Release();
        dialog.EndModal(wxID_ABORT);
        return failure;
    };
    if (const std::string lack = vistaro_test::AwaitManaged({&dialog}); !lack.empty())
        return failed(lack);
    if (!vistaro_test::ActivateXWindow(vistaro_test::XWindowOf(dialog)))
        return failed("the dialog is not active");
    const KeysSeen seen(dialog);
    for (int run = 1; run <= runs; ++run) {
        const std::string which = "run " + std::to_string(run) + ": ";
        const wxRect button = dialog.m_runButton->GetScreenRect();
        vistaro_test::ClickAt(button.GetPosition() + wxPoint(button.width / 2, button.height / 2));
        if (run == 1) {
            if (!vistaro_test::AwaitWithToolkit([&] { return Status(dialog) == "Computing calibration..."; }))
                return failed(which + "the run shows " + Status(dialog));
            const int before = seen.Of(key);
            vistaro_test::PressKeys(key);
            vistaro_test::SyncWithManager();
            if (!vistaro_test::AwaitWithToolkit([&] { return seen.Of(key) > before; }))
                return failed(which + key + " during the run reached no control of the dialog");
            if (!dialog.IsShown())
                return failed(which + "closed during the run");
            standIns.Release();
        }
        // Run is disabled from the click until the run's last tick.
        if (!vistaro_test::AwaitWithToolkit(
                [&] { return standIns.calibrations == run && dialog.m_runButton->IsEnabled(); }))
            return failed(which + "the run does not end: " + Status(dialog));
    }
    // On the screen as it stands now.
    const vistaro_test::Redrawn drawn(dialog);
    dialog.Refresh();
    if (!vistaro_test::AwaitWithToolkit([&drawn] { return drawn(); }))
        return failed("the dialog is not drawn again");
    const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
        std::string("colour_calibration_before_") + (key == "Escape" ? "escape" : "close_key") +
            (runs ? "_after_runs" : ""),
        [&dialog](const wxImage& screen) {
            // Close shows its text, Cancel greyed (measured against Close).
            return vistaro_test::ShowsPainted(screen, dialog) &&
                   vistaro_test::InkWithin(screen, *dialog.m_cancelButton, *dialog.m_closeButton).strongest <=
                       vistaro_test::InkWithin(screen, *dialog.m_closeButton).strongest - vistaro_test::GreyedLighter;
        });
    if (!shot.shown)
        return failed("the dialog is not on the screen, Close live and Cancel greyed: " + shot.path.string());
    const int before = seen.Of(key);
    vistaro_test::PressKeys(key);
    if (!vistaro_test::AwaitWithToolkit([&dialog] { return !dialog.IsShown(); }))
        return failed("still open after " + key +
                      (seen.Of(key) > before ? "" : ", which reached no control of the dialog"));
    return {};
}

// The key pressed and the runs before it.
struct KeyAfterRuns {
    const char* key;
    int runs;
};

// Each case a test of its own, with its own budget of waits (two runs take
// long on a loaded machine).
class ColourCalibrationDialogKeys : public ::testing::TestWithParam<KeyAfterRuns> {};

// Escape and the close key close the dialog before a run and after runs
// started by a click on Run, whose button loses the keys while it is
// disabled.
TEST_P(ColourCalibrationDialogKeys, TheCloseBoxAndEscapeCloseItWhenNoRunIsGoing)
{
    const std::string key = GetParam().key;
    const int runs = GetParam().runs;
    vistaro_test::WindowManager manager;
    StandIns standIns;
    vistaro::CCGUI dialog(3, nullptr, "Create colorimetric calibration", wxDefaultPosition, wxSize(600, 450), {},
                          standIns.Services());
    std::string failure = "not driven";
    dialog.CallAfter([&] { failure = CloseByKey(dialog, standIns, key, runs); });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(Status(dialog), runs ? "Success!" : "()");
    vistaro_test::TakeProtocol();
}

INSTANTIATE_TEST_SUITE_P(Keys, ColourCalibrationDialogKeys,
                         ::testing::Values(KeyAfterRuns{"alt+F4", 0}, KeyAfterRuns{"Escape", 0},
                                           KeyAfterRuns{"alt+F4", 2}, KeyAfterRuns{"Escape", 2}),
                         [](const ::testing::TestParamInfo<KeyAfterRuns>& info) {
                             std::string name = info.param.key;
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
                                        name.end());
                             return name + "After" + std::to_string(info.param.runs) + "Runs";
                         });

// A chooser with this message (and wildcard), answered with OK.
template <class Chooser>
class ExpectChooser : public wxExpectModalBase<Chooser, ExpectChooser<Chooser>> {
public:
    ExpectChooser(wxString message, wxString wildcard = {})
        : m_message(std::move(message)), m_wildcard(std::move(wildcard))
    {
    }

protected:
    int OnInvoked(Chooser* chooser) const override
    {
        EXPECT_EQ(chooser->GetMessage(), m_message);
        if constexpr (std::is_same_v<Chooser, wxFileDialog>) {
            EXPECT_EQ(chooser->GetWildcard(), m_wildcard);
            EXPECT_TRUE(chooser->HasFlag(wxFD_OPEN));
        }
        return wxID_OK;
    }

private:
    wxString m_message;
    wxString m_wildcard;
};

TEST(ColourCalibrationDialog, BrowsingAsksWithItsTextsAndKeepsTypedValues)
{
    StandIns standIns;
    vistaro::CCGUI dialog(3, nullptr, "Create colorimetric calibration", wxDefaultPosition, wxSize(600, 450), {},
                          standIns.Services());
    dialog.m_conditionIdText->SetValue("M7");
    wxTEST_DIALOG(Click(dialog.m_browseFolderButton), ExpectChooser<wxDirDialog>("Choose input directory"));
    EXPECT_EQ(dialog.m_conditionIdText->GetValue(), "M7");
    dialog.m_conditionIdText->SetValue("M8");
    wxTEST_DIALOG(Click(dialog.m_browseFileButton),
                  ExpectChooser<wxFileDialog>("Select reference file", "TXT files (*.txt)|*.txt|All files(*.*)|*.*"));
    EXPECT_EQ(dialog.m_conditionIdText->GetValue(), "M8");
}

TEST(ColourCalibrationDialog, OnlyForMultichannelImages)
{
    cv::Mat rgb(4, 4, CV_8UC3);
    rgb.setTo(0);
    IImageManager& store = *static_cast<IImageManager*>(QVEXPRIVATE(1));
    const unsigned handle = store.AddImage(test_support::mat_descriptor(rgb));
    wxTEST_DIALOG(vistaro::CreateColorCalibrationFromImage(handle),
                  vistaro_test::ExpectBox("Imaging error", "Please run this function on a multi-channel image.",
                                      wxOK | wxICON_ERROR, wxID_OK));
    store.RemoveImage(handle);
}

} // namespace
