// The scanner commands of the main window in the started program, with the
// P1 test plug-in beside the test program.
#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <vistaro_test/ascii_locale.h>
#include <vistaro_test/await.h>
#include <vistaro_test/labelled_control.h>
#include <vistaro_test/modal_expectations.h>
#include <vistaro_test/progress_box.h>
#include <vistaro_test/same_samples.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>
#include <test_support/archive_writer.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/view_manager.h"
#include "gui/image_window.h"
#include "gui/scanner_dialogs.h"
#include "gui/scanner_ui.h"
#include "image_windows.h"
#include "real_dialogs.h"
#include "started_program.h"

namespace {

namespace fs = std::filesystem;
using app_test::ScannerControl;
using app_test::ScriptShortScan;
using app_test::Started;
using vistaro_test::ExpectBox;
using vistaro::CMyManageScannersDialog;
using vistaro::CMyTransSettingsDialog;

// Answers a modal dialog of type T with a function of it.
template <typename T>
class Answer : public wxExpectModalBase<T, Answer<T>> {
public:
    // Stores the answer. wxTEST_DIALOG hands each expected modal dialog to OnInvoked, and the
    // returned code stands in for what ShowModal would have returned, so the lambda decides how
    // the dialog ends.
    explicit Answer(std::function<int(T*)> answer) : m_answer(std::move(answer)) {}

protected:
    int OnInvoked(T* dialog) const override { return m_answer(dialog); }

private:
    // Runs on the dialog without it ever being shown modally. It may also set controls before it
    // returns.
    std::function<int(T*)> m_answer;
};

using vistaro_test::ControlAfterLabel;

// Reads the control that ControlAfterLabel finds for the label: a choice gives its selected
// string, a text control its value. Anything else, including a null result, gives "(no control
// <label>)" instead of crashing. The settings test relies on that text to tell that "scan count"
// is a static text.
wxString TextOf(wxWindow* root, const wxString& label)
{
    wxWindow* control = ControlAfterLabel(root, label);
    if (auto* choice = dynamic_cast<wxChoice*>(control))
        return choice->GetStringSelection();
    if (auto* text = dynamic_cast<wxTextCtrl*>(control))
        return text->GetValue();
    return "(no control " + label + ")";
}

// Yields null when the control after the label is not a text control. Callers dereference it
// directly, so the label must name a text field.
wxTextCtrl* TextControl(wxWindow* root, const wxString& label)
{
    return dynamic_cast<wxTextCtrl*>(ControlAfterLabel(root, label));
}

// True when the control's validator refuses the typed character.
bool Refuses(wxTextCtrl* text, const wxString& before, wxChar typed)
{
    // ChangeValue sets the start text without sending a text-change event. The caret is put at the
    // end so that the typed character counts as appended; for example, "2.225" plus '1' is judged
    // as "2.2251".
    text->ChangeValue(before);
    text->SetInsertionPointEnd();
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = typed;
    key.m_uniChar = typed;
    key.SetEventObject(text);
    // Relies on a refusing handler not skipping the character event, so that ProcessEvent reports
    // it handled. An accepted character is skipped and the call gives false.
    return text->GetEventHandler()->ProcessEvent(key);
}

std::string ValueOf(Started& program, const std::string& key)
{
    // A key that was never stored reads as "(unset)". The tests compare against this to prove that
    // a cancelled or refused dialog wrote nothing.
    return program.App().Configuration().Get(key, "(unset)");
}

// The settings command opens the dialog. The answer checks every default, changes crop, gamma and
// the multichannel choice, validates and confirms. The configuration then holds the changed values
// and also the untouched ones.
TEST(ScannerCommands, SettingsDialogShowsTheDefaultsAndStoresAllKeysOnOk)
{
    test_support::in_fresh_process([&] {
        Started program("ok", {});
        ASSERT_TRUE(program.Init());
        wxTEST_DIALOG(program.Dispatch("config_processing"),
                      Answer<CMyTransSettingsDialog>([](CMyTransSettingsDialog* d) {
                          EXPECT_EQ(d->GetTitle(), "transformation settings");
                          // The modal hook replaces ShowModal, so the dialog never fills its
                          // controls by itself. InitDialog sends the init event, whose default
                          // handling transfers the record's values into the controls.
                          d->InitDialog();
                          EXPECT_EQ(TextOf(d, "camera dynamic range"), "8bit/ch");
                          EXPECT_EQ(TextOf(d, "vertical reduction"), "subsample");
                          EXPECT_EQ(TextOf(d, "dynamic WR"), "off");
                          EXPECT_EQ(TextOf(d, "dynamic WR mode"), "cache");
                          EXPECT_EQ(TextOf(d, "measurement condition"), "M2");
                          EXPECT_EQ(TextOf(d, "crop - left"), "0");
                          EXPECT_EQ(TextOf(d, "output gamma"), "1");
                          EXPECT_EQ(TextOf(d, "setup ID"), "default") << "shown whole despite the typing limit";
                          EXPECT_EQ(TextOf(d, "L*a*b*"), "no");
                          EXPECT_EQ(TextOf(d, "scan count"), "(no control scan count)") << "a static text";
                          // Shown only while the screenshot is taken. The hook never maps the
                          // dialog, so without Show the picture would not contain it.
                          d->Show();
                          EXPECT_FALSE(vistaro_test::WriteScreenshot("transformation_settings").empty());
                          d->Hide();
                          // ChangeValue bypasses the character validators, so these values reach
                          // Validate without being typed.
                          TextControl(d, "crop - left")->ChangeValue("12");
                          TextControl(d, "output gamma")->ChangeValue("2.25");
                          dynamic_cast<wxChoice*>(ControlAfterLabel(d, "multichannel"))->SetSelection(1);
                          // Validation has to pass before OK is returned. Otherwise the confirmed
                          // values would not be the ones the keys below are checked against.
                          EXPECT_TRUE(d->Validate());
                          return wxID_OK;
                      }));
        EXPECT_EQ(ValueOf(program, "m_crop_left"), "12");
        EXPECT_EQ(ValueOf(program, "m_gammavalue"), "2.25");
        EXPECT_EQ(ValueOf(program, "m_output_mc"), "1");
        // m_invGammaCorr was never touched. Finding "0" for it shows that OK writes every key, not
        // only the changed ones.
        EXPECT_EQ(ValueOf(program, "m_invGammaCorr"), "0") << "all keys written";
        EXPECT_EQ(ValueOf(program, "m_setupid"), "default");
    });
}

// Character validators refuse over-long input as it is typed. A range failure found by Validate
// raises a box. Cancelling after all this leaves the stored record as it was.
TEST(ScannerCommands, SettingsDialogRefusesBadValuesAndKeepsTheRecord)
{
    test_support::in_fresh_process([&] {
        Started program("ok", {});
        ASSERT_TRUE(program.Init());
        const auto failing = [](CMyTransSettingsDialog* d) {
            d->InitDialog();
            wxTextCtrl* gamma = TextControl(d, "output gamma");
            // "2.225" plus '1' would have four decimals and is refused. "2.2" plus '5' has three
            // and is accepted, so the gamma field allows at most three.
            EXPECT_TRUE(Refuses(gamma, "2.225", '1')) << "four decimals";
            EXPECT_FALSE(Refuses(gamma, "2.2", '5'));
            // "12345" plus '6' would be six characters, so crop fields stop at five. Setup ID
            // stops at three: "abc" plus 'd' is refused.
            EXPECT_TRUE(Refuses(TextControl(d, "crop - top"), "12345", '6')) << "five characters";
            EXPECT_TRUE(Refuses(TextControl(d, "setup ID"), "abc", 'd')) << "three characters";
            TextControl(d, "crop - left")->ChangeValue("33");
            // 10.5 lies outside −10 to 10. Validate therefore fails and shows a warning box, which
            // the nested wxTEST_DIALOG answers inside the outer answer.
            gamma->ChangeValue("10.5");
            wxTEST_DIALOG(EXPECT_FALSE(d->Validate()), Answer<wxMessageDialog>([](wxMessageDialog* box) {
                              EXPECT_EQ(box->GetCaption(), "Validation conflict");
                              EXPECT_EQ(box->GetMessage().utf8_string(),
                                        "output gamma: \"10.5\" is not a number from \u221210 to 10");
                              // Masks the style down to the button and icon bits so that other
                              // style flags do not affect the comparison.
                              EXPECT_EQ(box->GetMessageDialogStyle() & (wxOK | wxICON_MASK), wxOK | wxICON_EXCLAMATION);
                              return wxID_OK;
                          }));
            return wxID_CANCEL;
        };
        wxTEST_DIALOG(program.Dispatch("config_processing"), Answer<CMyTransSettingsDialog>(failing));
        EXPECT_EQ(ValueOf(program, "m_crop_left"), "(unset)");
        // The next dialog opens on the unchanged record.
        wxTEST_DIALOG(program.Dispatch("config_processing"),
                      Answer<CMyTransSettingsDialog>([](CMyTransSettingsDialog* d) {
                          // A fresh InitDialog refills the controls from the record. If the
                          // cancelled 33 had leaked into it, this check would read 33.
                          d->InitDialog();
                          EXPECT_EQ(TextOf(d, "crop - left"), "0");
                          return wxID_CANCEL;
                      }));
        // The gamma typed in the failed dialog was not stored either.
        EXPECT_EQ(ValueOf(program, "m_gammavalue"), "(unset)");
    });
}

// A crop value confirmed in the dialog reaches the configuration file written when the program
// ends, in the file's parameter element form.
TEST(ScannerCommands, CropValueSurvivesARestart)
{
    test_support::in_fresh_process([&] {
        Started first("ok", {});
        ASSERT_TRUE(first.Init());
        wxTEST_DIALOG(first.Dispatch("config_processing"),
                      Answer<CMyTransSettingsDialog>([](CMyTransSettingsDialog* d) {
                          d->InitDialog();
                          // A negative crop passes Validate, so the validator accepts a leading
                          // minus sign.
                          TextControl(d, "crop - left")->ChangeValue("-7");
                          EXPECT_TRUE(d->Validate());
                          return wxID_OK;
                      }));
        // Quits through the program's own command before End, then reads back the file text that
        // was written.
        first.Dispatch("quitapplication");
        first.End(true);
        EXPECT_NE(first.ConfigurationFile().find("<parameter name=\"m_crop_left\" value=\"-7\"/>"), std::string::npos);
    });
}

// Stored values that do not convert (a word for a number, a choice the
// dialog does not offer): the start goes on with their defaults; a box over
// the main window and the protocol name the file, each key and its value,
// the file is kept as vistaro.xml.bak, and the file written at the end
// holds neither value.
TEST(ScannerCommands, StoredSettingsThatDoNotConvertAreNamedAndTheStartGoesOnWithTheirDefaults)
{
    // Runs under a window manager so that the start-up box is a real mapped window that can be
    // photographed and answered by key.
    test_support::in_fresh_process([&] {
        vistaro_test::WindowManager manager;
        Started program("ok", {});
        const std::string stored = "<Configuration><parameter name=\"m_gammavalue\" value=\"abc\"/>"
                                   "<parameter name=\"m_dynamicrange\" value=\"7\"/>"
                                   "<parameter name=\"m_meascond\" value=\"M7\"/></Configuration>";
        // Written before Init, so the start reads these three entries. Two fail to convert; the
        // third, M7, is kept.
        program.WriteConfigurationFile(stored);
        const fs::path file = program.Folder() / "Velmora" / "Vistaro" / "vistaro.xml";
        std::string title, text;
        bool overMain = false;
        // The first callback gets each real dialog with its X window and a screen image and
        // records its title, text and parent. The second answers the box with Return so that Init
        // can go on.
        app_test::RealDialogs boxes(
            [&](wxDialog& dialog, unsigned long window, const wxImage& screen) {
                title = dialog.GetTitle().utf8_string();
                if (auto* box = dynamic_cast<wxMessageDialog*>(&dialog))
                    text = box->GetMessage().utf8_string();
                overMain = dialog.GetParent() == &program.Frame();
                EXPECT_TRUE(vistaro_test::ShowsPainted(screen, window)) << "the box is not on the screen";
                EXPECT_TRUE(vistaro_test::WritePng(screen, vistaro_test::ScreenshotPath("settings_not_read")));
            },
            [](unsigned long window) { app_test::AnswerByKey(window, "Return"); });
        ASSERT_TRUE(program.Init());
        // Only one box appears for both failures: they are gathered into a single message.
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_EQ(title, "Settings not read");
        EXPECT_TRUE(overMain);
        // The message lists m_dynamicrange before m_gammavalue, although the file stores
        // m_gammavalue first. Each line names the default that is used instead.
        EXPECT_EQ(text, "Settings in " + file.string() + " that could not be read:\n\n"
                        "m_dynamicrange = \"7\" is not one of the choices 0 to 4; the default 0 is used.\n"
                        "m_gammavalue = \"abc\" is not a number; the default 1 is used.\n\n"
                        "The file was kept as " + file.string() + ".bak.");
        const std::string protocol = program.ProtocolText();
        EXPECT_NE(protocol.find(file.string() + ": m_gammavalue = \"abc\" is not a number; the default 1 is used; the "
                                "file was kept as " + file.string() + ".bak\n"),
                  std::string::npos)
            << protocol;
        // The failure is written to the protocol before "Init complete.", so it is reported during
        // the start and not later.
        EXPECT_LT(protocol.find("m_dynamicrange = \"7\""), protocol.find("Init complete."));
        // The backup holds the file byte for byte as it was before the start.
        EXPECT_EQ(test_support::read_file(file.string() + ".bak"), stored);

        // The processing settings open on the defaults, the other value kept.
        wxTEST_DIALOG(program.Dispatch("config_processing"),
                      Answer<CMyTransSettingsDialog>([](CMyTransSettingsDialog* d) {
                          d->InitDialog();
                          EXPECT_EQ(TextOf(d, "camera dynamic range"), "8bit/ch");
                          EXPECT_EQ(TextOf(d, "output gamma"), "1");
                          // M7 was read without a failure, so the dialog shows it unchanged beside
                          // the two defaults.
                          EXPECT_EQ(TextOf(d, "measurement condition"), "M7");
                          return wxID_CANCEL;
                      }));
        program.Dispatch("quitapplication");
        program.End(true);
        const std::string written = program.ConfigurationFile();
        // The file written at the end holds neither failed key, which shows the defaults are not
        // written back in their place. The readable m_meascond is kept.
        EXPECT_EQ(written.find("m_gammavalue"), std::string::npos) << written;
        EXPECT_EQ(written.find("m_dynamicrange"), std::string::npos) << written;
        EXPECT_NE(written.find("<parameter name=\"m_meascond\" value=\"M7\"/>"), std::string::npos) << written;
    });
}

// The list of modules holds only the P1 plug-in. Activating with nothing selected does nothing;
// with P1 selected, activation shuts the current scanner down and initializes it again.
TEST(ScannerCommands, ManageDialogListsTheModulesAndEveryButtonActivates)
{
    test_support::in_fresh_process([&] {
        Started program("ok", {});
        ASSERT_TRUE(program.Init());
        program.ProtocolText();
        const int initialised = ScannerControl().initialized;
        wxTEST_DIALOG(program.Dispatch("configurescanners"),
                      Answer<CMyManageScannersDialog>([&program](CMyManageScannersDialog* d) {
                          EXPECT_EQ(d->GetTitle(), "manage scanner modules");
                          EXPECT_EQ(d->GetParent(), &program.Frame()) << "over the main window";
                          EXPECT_EQ(d->GetSize(), wxSize(435, 405));
                          EXPECT_EQ(d->List()->GetCount(), 1u);
                          // Stops here when the list is not as expected, so GetString(0) is never
                          // called on an empty list.
                          if (d->List()->GetCount() != 1)
                              return wxID_CANCEL;
                          EXPECT_EQ(d->List()->GetString(0), "P1");
                          d->Show();
                          EXPECT_FALSE(vistaro_test::WriteScreenshot("manage_scanners").empty());
                          d->Hide();
                          // Sends a button event straight to the dialog's handler, as a click
                          // would, without a native click.
                          const auto press = [d](int id) {
                              wxCommandEvent click(wxEVT_BUTTON, id);
                              click.SetEventObject(d);
                              d->GetEventHandler()->ProcessEvent(click);
                          };
                          // wxID_SAVE is the activation button's id. With no row selected nothing
                          // is shut down.
                          press(wxID_SAVE);
                          EXPECT_EQ(ScannerControl().shut_down, 0) << "nothing selected";
                          d->List()->SetSelection(0);
                          press(wxID_SAVE);
                          // Compares only the text after the last "Init complete." line, so lines
                          // written during the start do not matter. Activation must add exactly
                          // one line.
                          EXPECT_EQ(program.ProtocolText().substr(program.ProtocolText().rfind("Init complete.\n")),
                                    "Init complete.\nscanner activated: P1\n");
                          return wxID_CANCEL;
                      }));
        // Read after the dialog has ended: one shutdown of the old scanner and one further
        // initialization.
        EXPECT_EQ(ScannerControl().shut_down, 1);
        EXPECT_EQ(ScannerControl().initialized, initialised + 1);
    });
}

// The chosen name reaches the activation callback as the same UTF-8 bytes that were put into the
// list, even while the C locale is ASCII.
TEST(ScannerCommands, ActivatingAModuleHandsOnItsNameInUtf8)
{
    test_support::in_fresh_process([&] {
        Started program("ok", {});
        ASSERT_TRUE(program.Init());
        // Not by the locale: under ASCII the name would not convert.
        const vistaro_test::ScopedAsciiLocale ascii;
        // Built directly, with no parent and no command, so only the dialog's own conversion lies
        // between the list and the callback.
        CMyManageScannersDialog dialog(nullptr, "manage scanner modules", wxDefaultPosition, wxSize(435, 405));
        const std::string name = "Pr\xc3\xbc" "fscanner \xe2\x84\x96 2";
        dialog.List()->Append(wxString::FromUTF8(name));
        std::string activated;
        // Captures the name the dialog hands on. Byte equality with name at the end proves that no
        // locale conversion took place.
        dialog.SetCallback([&activated](const std::string& chosen) { activated = chosen; });
        dialog.List()->SetSelection(0);
        wxCommandEvent click(wxEVT_BUTTON, wxID_SAVE);
        click.SetEventObject(&dialog);
        dialog.GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(activated, name);
    });
}

// Whether a window has reached `wanted` (within the manager's decorations)
// both on the X server and in the toolkit, which learns it later from the
// server's events; events run meanwhile.
bool ReachesPlace(wxWindow& window, const wxRect& wanted)
{
    // Each of x, y, width and height may differ by up to 40 pixels; for a wanted x of 960, an X
    // server x from 920 to 1000 passes.
    const auto near = [&wanted](const wxRect& place) {
        const auto close = [](int a, int b) { return std::abs(a - b) <= 40; };
        return close(place.x, wanted.x) && close(place.y, wanted.y) && close(place.width, wanted.width) &&
               close(place.height, wanted.height);
    };
    // Both the X server's rect and the toolkit's own rect must match. The toolkit learns the new
    // place only from later server events, which AwaitWithToolkit runs while it waits.
    return vistaro_test::AwaitWithToolkit([&] {
        return near(vistaro_test::XScreenRect(vistaro_test::XWindowOf(window))) && near(window.GetScreenRect());
    });
}

// Under a window manager, with the main window moved away from the
// screen's centre: the module list opens centred on the main window, and
// the screen shows it there.
TEST(ScannerCommandsUnderAWindowManager, ManageScannerModulesOpensCentredOnTheMainWindow)
{
    // Moves the main window away from the screen centre so that centring on the screen and
    // centring on the parent would give different places.
    test_support::in_fresh_process([&] {
        vistaro_test::WindowManager manager;
        ASSERT_TRUE(vistaro_test::WindowManagerRuns());
        Started program("ok", {});
        ASSERT_TRUE(program.Init());
        wxFrame& frame = program.Frame();
        const wxSize screen = wxGetDisplaySize();
        // On a 1920 by 1080 display this gives x 960, y 360, width 768 and height 540.
        const wxRect moved(screen.x / 2, screen.y / 3, screen.x * 2 / 5, screen.y / 2);
        // Un-maximizes first so that the size set next is not that of a maximized frame.
        frame.Maximize(false);
        frame.SetSize(moved);
        ASSERT_TRUE(ReachesPlace(frame, moved)) << "the main window at " << moved.x << ", " << moved.y;
        // The main window's place as the X server reports it, the same measure used for the dialog
        // below.
        const wxRect main = vistaro_test::XScreenRect(vistaro_test::XWindowOf(frame));

        app_test::RealDialogs dialogs([&](wxDialog& dialog, unsigned long window, const wxImage&) {
            EXPECT_EQ(dialog.GetTitle(), "manage scanner modules");
            const wxRect place = vistaro_test::XScreenRect(window);
            // The dialog's centre minus the main window's centre. Each axis may be off by up to 40
            // pixels, allowing for the window manager's decorations.
            const wxPoint centre = place.GetPosition() + place.GetSize() / 2;
            const wxPoint offset = centre - (main.GetPosition() + main.GetSize() / 2);
            EXPECT_LE(std::abs(offset.x), 40) << "centred across the main window, not at x " << place.x;
            EXPECT_LE(std::abs(offset.y), 40) << "centred down the main window, not at y " << place.y;
            // The module's name in the list's first row, on the list's ground.
            auto* list = dynamic_cast<CMyManageScannersDialog&>(dialog).List();
            // The list's first row: the full width of the list and one character height plus 4
            // pixels, measured from the list's top left corner.
            const wxRect entry(wxSize(list->GetSize().x, list->GetCharHeight() + 4));
            const vistaro_test::ProbedScreenshot shot =
                vistaro_test::WriteScreenshotShowing("manage_scanners_placed", [list, &entry](const wxImage& picture) {
                    const vistaro_test::Ink ink = vistaro_test::InkWithin(picture, *list, entry);
                    // The row must show at least 10 ink pixels while at least two thirds of its
                    // area is ground. For an area of 300 that means a ground of 200 or more.
                    return ink.pixels >= 10 && ink.ground * 3 >= ink.area * 2;
                });
            EXPECT_TRUE(shot.shown) << "\"P1\" on the list's white ground: " << shot.path;
        }, [](unsigned long window) { app_test::AnswerByKey(window, "alt+F4"); });
        program.Dispatch("configurescanners");
        EXPECT_EQ(dialogs.Count(), 1) << "shown for real and closed by the close key";
    });
}

// Under a window manager: activating a module whose initialization fails
// (the camera does not answer) brings a box in front that names the module
// and the reason, and the protocol does not call it activated; Scan now then
// initializes it again and refuses with the reason, and scans once the
// camera answers.
TEST(ScannerCommandsUnderAWindowManager, AModuleThatCannotBeInitializedIsNamedWithTheReason)
{
    // The real plug-in path is used with the demo tree. init_fails makes the next initialization
    // fail so that the activation path reports it.
    test_support::in_fresh_process([&] {
        vistaro_test::WindowManager manager;
        ASSERT_TRUE(vistaro_test::WindowManagerRuns());
        Started program("real", {}, VISTARO_DEMO_ROOT);
        ASSERT_TRUE(program.Init());
        test_scanner_control_t& control = ScannerControl();
        control.init_fails = 1;
        const std::string refused = "scanner module \"P1\" could not be initialized: no camera connected";

        // Shared by both callbacks: the list's X window, the screen point of its activate button,
        // how often the list was answered, and the box's caption and text.
        unsigned long manageWindow = 0;
        wxPoint activate;
        int manageAnswers = 0;
        std::string box;
        app_test::RealDialogs dialogs(
            [&](wxDialog& dialog, unsigned long window, const wxImage&) {
                const wxRect client = vistaro_test::XScreenRect(window);
                if (auto* manage = dynamic_cast<CMyManageScannersDialog*>(&dialog)) {
                    manageWindow = window;
                    manage->List()->SetSelection(0);
                    wxWindow* button = wxWindow::FindWindowByLabel("activate", manage);
                    ASSERT_NE(button, nullptr);
                    // The X client origin plus the button's offset within the client area plus
                    // half its size. With the client at 300,200, an offset of 20,340 and a size of
                    // 80,30, the click lands at 360,555.
                    activate = client.GetPosition() + (button->GetScreenPosition() - dialog.ClientToScreen({0, 0})) +
                               button->GetSize() / 2;
                    return;
                }
                auto* message = dynamic_cast<wxMessageDialog*>(&dialog);
                ASSERT_NE(message, nullptr);
                box = (message->GetCaption() + ": " + message->GetMessage()).utf8_string();
                const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
                    "scanner_not_initialized",
                    [window](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, window); });
                EXPECT_TRUE(shot.shown) << "the box is not on the screen: " << shot.path;
            },
            [&](unsigned long window) {
                // The operator presses "activate", then closes the list.
                if (window == manageWindow && manageAnswers++ == 0)
                    vistaro_test::ClickAt(activate);
                else
                    app_test::AnswerByKey(window, window == manageWindow ? "alt+F4" : "Return");
            });
        program.Dispatch("configurescanners");
        // Exactly two real dialogs: the list and the error box raised from it.
        EXPECT_EQ(dialogs.Count(), 2) << "the list and the box, each in front";
        EXPECT_EQ(box, "Scanner error: " + refused + "\nIt stays chosen: Scan now tries to initialize it again.");
        std::string protocol = program.ProtocolText();
        protocol = protocol.substr(protocol.rfind("Init complete.\n"));
        // The protocol reports the failure with its reason and has no activation line after the
        // last "Init complete.".
        EXPECT_EQ(protocol, "Init complete.\ncouldn't initialize scanner P1, reason given: no camera connected\n");

        const int started = control.started;
        // Scan now tries to initialize again, still fails and raises an error box with the same
        // reason. started stays unchanged, so no scan began.
        wxTEST_DIALOG(program.Dispatch("scan_now"), ExpectBox("Scanner error", refused, wxOK | wxICON_ERROR, wxID_OK));
        EXPECT_EQ(control.started, started) << "no scan";
        // The camera now answers. The fresh configuration chooses no outputs, so the scan ends
        // with the raw-image warning.
        control.init_fails = 0;
        ScriptShortScan();
        wxTEST_DIALOG(program.Dispatch("scan_now"), ExpectBox("warning", "No output specified; showing raw image.",
                                                              wxOK | wxICON_WARNING, wxID_OK, false));
        EXPECT_EQ(control.started, started + 1);
        // The refusal and the later successful initialization appear in this order, one directly
        // after the other.
        EXPECT_NE(program.ProtocolText().find(refused + "\nscanner \"P1\" has been initialized\n"), std::string::npos)
            << "initialized after the refusal";
    });
}

// The wait for the progress dialog of the scan AbortAtThirdPass watches;
// none once it has aborted.
std::optional<vistaro_test::StepWait> progressWait;

// From the third pass on, once the progress dialog is shown: its screenshot,
// then the abort button's event. Without one within a wait's limit the scan
// ends by itself.
void AbortAtThirdPass(int pass)
{
    // Passes are counted from 0, so 0 and 1 are skipped and pass 2 is the third.
    if (pass < 2 || !progressWait)
        return;
    wxGenericProgressDialog* progress = vistaro_test::ShownProgressBox();
    if (!progress) {
        // When the wait's limit has passed without a dialog, the failure is recorded and end_state
        // 0 lets the scan finish by itself instead of running until aborted.
        if (progressWait->Over()) {
            ADD_FAILURE() << progressWait->Missed("no progress dialog");
            ScannerControl().end_state = 0;
            progressWait.reset();
        }
        return;
    }
    // Cleared before the checks. An ASSERT below that leaves the function early then cannot cause
    // another attempt on a later pass.
    progressWait.reset();
    EXPECT_EQ(progress->GetTitle(), "progress");
    EXPECT_EQ(progress->GetMessage(), "Scanning");
    const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
        "scan_progress", [progress](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, *progress, 20); });
    EXPECT_TRUE(shot.shown) << shot.path;
    // The abort button carries wxID_CANCEL. The button event sent to it goes the same way as a
    // click.
    wxWindow* abort = progress->FindWindow(wxID_CANCEL);
    ASSERT_NE(abort, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(abort);
    abort->GetEventHandler()->ProcessEvent(click);
}

// Every pass reports state 5 and progress 0, 20, 40 and 60 percent in turn. end_state 5 keeps the
// plug-in running, so only the abort from AbortAtThirdPass can end the scan.
TEST(ScannerCommands, ScanShowsTheProgressAndTheAbortButtonStopsThePlugIn)
{
    test_support::in_fresh_process([&] {
        Started program("ok", {});
        ASSERT_TRUE(program.Init());
        test_scanner_control_t& control = ScannerControl();
        for (int i = 0; i < 4; ++i) {
            control.states[i] = 5;
            control.progress[i] = 20.0 * i;
        }
        control.steps = 4;
        control.end_state = 5; // runs until aborted
        control.on_pass = &AbortAtThirdPass;
        // Engages the wait before the command, since the pass callback ignores every pass while it
        // is empty.
        progressWait.emplace();
        program.Dispatch("scan_now");
        // One started scan, one abort and no delivered image: the abort button stopped the plug-in
        // before it produced a result.
        EXPECT_EQ(control.started, 1);
        EXPECT_EQ(control.aborted, 1);
        EXPECT_EQ(control.images, 0);
        // Unhooks the callback so that the control no longer calls into this test's function.
        control.on_pass = nullptr;
    });
}

// The image windows in creation order.
std::vector<vistaro::CImageWindow*> ImageWindows()
{
    // Keeps only the image windows among the toplevel windows, in the list's order.
    std::vector<vistaro::CImageWindow*> windows;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* image = dynamic_cast<vistaro::CImageWindow*>(window))
            windows.push_back(image);
    return windows;
}

// Chooses the results (choice entries) and the override in the settings
// dialog and confirms it.
void ChooseResults(Started& program, int mc, int spectral, int srgb, int lab, bool override)
{
    // Entries are chosen by index in each choice. A missing override checkbox is reported, and the
    // dialog is still confirmed with the other choices.
    wxTEST_DIALOG(program.Dispatch("config_processing"),
                  Answer<CMyTransSettingsDialog>([=](CMyTransSettingsDialog* d) {
                      d->InitDialog();
                      const auto choose = [d](const char* label, int entry) {
                          dynamic_cast<wxChoice*>(ControlAfterLabel(d, label))->SetSelection(entry);
                      };
                      choose("multichannel", mc);
                      choose("spectral", spectral);
                      choose("sRGB", srgb);
                      choose("L*a*b*", lab);
                      auto* check = dynamic_cast<wxCheckBox*>(
                          wxWindow::FindWindowByLabel("override transformation, show scanner raw", d));
                      EXPECT_NE(check, nullptr);
                      if (check)
                          check->SetValue(override);
                      EXPECT_TRUE(d->Validate());
                      return wxID_OK;
                  }));
}

// A scan of the P1 plug-in through a few states.
vistaro::CScannerManager& Manager()
{
    // A dynamic_cast on a reference throws std::bad_cast if the scanner manager is of another
    // type.
    return dynamic_cast<vistaro::CScannerManager&>(*vistaro::GetScannerManager());
}

using app_test::Store;

// One scan gives four result windows in request order, and each holds the same samples that the
// library's own transformation of that raw scan produces.
TEST(ScanEndToEnd, TheFourResultsOpenInOrderWithTheLibrarysOwnValues)
{
    test_support::in_fresh_process([&] {
        Started program("real", {}, VISTARO_DEMO_ROOT);
        ASSERT_TRUE(program.Init());
        const std::string protocol = program.ProtocolText();
        // At start the default geometry is taken from geometry.xml in the configuration directory.
        // Its transformation must be restored, or the comparison below has nothing to run with.
        EXPECT_NE(protocol.find("geometry default: " +
                                (program.App().Configuration().GetDirectory() / "geometry.xml").string() + "\n"),
                  std::string::npos);
        EXPECT_NE(protocol.find("scanner \"P1\" has been initialized\n"), std::string::npos);
        ASSERT_NE(Manager().GetTransformationHandle(), 0u) << "restored from the demo tree's geometry.xml";

        // Entry indices for multichannel, spectral, sRGB and L*a*b*, with the override off.
        ChooseResults(program, 1, 1, 2, 2, false);
        ScriptShortScan();
        program.Dispatch("scan_now");
        const std::vector<vistaro::CImageWindow*> windows = ImageWindows();
        ASSERT_EQ(windows.size(), 4u);
        const char* const titles[] = {"image - multichannel", "image - spectral", "image - sRGB", "image - L*a*b"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(windows[i]->GetTitle(), titles[i]);
        EXPECT_FALSE(vistaro_test::WriteScreenshot("scan_results").empty());

        // The library's own run on the same raw scan and transformation.
        const unsigned raw = Store().AddImage(Manager().GetActiveScanner()->GetImage());
        const unsigned job = QVEX_CreateJobDescriptor();
        QVEX_JobDescriptorAddRequest(job, RequestMultichannel, 0, 0, 100000, 100000);
        QVEX_JobDescriptorAddRequest(job, RequestSpectral, 0, 0, 100000, 100000);
        QVEX_JobDescriptorAddRequestEx(job, RequestRGBClamped, SampleFormatFloat, 0, 0, 100000, 100000);
        QVEX_JobDescriptorAddRequestEx(job, RequestLab, SampleFormatFloat, 0, 0, 100000, 100000);
        // A return of 0 is taken as success. After that, result i of the job is compared with
        // window i.
        ASSERT_EQ(QVEX_TransformImage(raw, Manager().GetTransformationHandle(), job), 0);
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(windows[i]->GetDescriptor(), nullptr) << titles[i];
            EXPECT_TRUE(vistaro_test::SameSamples(*windows[i]->GetDescriptor(),
                                                  Store().GetDescriptor(QVEX_JobDescriptorGetResult(job, i))))
                << titles[i];
        }
        // Deletes the job and the raw image stored for the comparison, leaving the store as it
        // was.
        QVEX_DeleteObject(job);
        QVEX_DeleteObject(raw);
    });
}

// With no outputs chosen, the scan warns first and then opens a single window with the
// three-channel raw image.
TEST(ScanEndToEnd, WithoutResultsTheCorrectedRawImageFollowsTheWarning)
{
    test_support::in_fresh_process([&] {
        Started program("real", {}, VISTARO_DEMO_ROOT);
        ASSERT_TRUE(program.Init());
        ScriptShortScan();
        wxTEST_DIALOG(program.Dispatch("scan_now"), Answer<wxMessageDialog>([](wxMessageDialog* box) {
                          EXPECT_EQ(box->GetCaption(), "warning");
                          EXPECT_EQ(box->GetMessage(), "No output specified; showing raw image.");
                          EXPECT_EQ(box->GetMessageDialogStyle() & (wxOK | wxICON_MASK), wxOK | wxICON_WARNING);
                          return wxID_OK;
                      }));
        const std::vector<vistaro::CImageWindow*> windows = ImageWindows();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0]->GetTitle(), "raw image");
        ASSERT_NE(windows[0]->GetDescriptor(), nullptr);
        EXPECT_EQ(windows[0]->GetDescriptor()->channels, 3);
    });
}

// The one image window is "raw scanner image" and shows the store's own
// copy of the plug-in's last scan.
void ExpectOnlyTheScanCopy()
{
    // The window's samples match the scanner's last image, but its data pointer differs: the store
    // holds a copy and does not share the scanner's buffer.
    const std::vector<vistaro::CImageWindow*> windows = ImageWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->GetTitle(), "raw scanner image");
    const raster_descriptor_t scanned = Manager().GetActiveScanner()->GetImage();
    ASSERT_NE(windows[0]->GetDescriptor(), nullptr);
    EXPECT_TRUE(vistaro_test::SameSamples(*windows[0]->GetDescriptor(), scanned));
    EXPECT_NE(windows[0]->GetDescriptor()->data, scanned.data) << "the store's own copy";
}

// The override wins over the chosen multichannel output. Only the raw scanner image window opens.
TEST(ScanEndToEnd, OverrideShowsACopyOfTheScannersRawImage)
{
    test_support::in_fresh_process([&] {
        Started program("real", {}, VISTARO_DEMO_ROOT);
        ASSERT_TRUE(program.Init());
        ChooseResults(program, 1, 0, 0, 0, true);
        ScriptShortScan();
        program.Dispatch("scan_now");
        ExpectOnlyTheScanCopy();
        EXPECT_FALSE(vistaro_test::WriteScreenshot("raw_scanner_image").empty());
    });
}

// Runs an image window's command.
void RunImageCommand(vistaro::CImageWindow& window, const std::string& command)
{
    // Looks up the command's menu id in the window's own items and sends the menu event through
    // the window's handler, as choosing the menu entry would.
    wxCommandEvent event(wxEVT_MENU, vistaro::GetCommandId(window.Items(), command));
    event.SetEventObject(&window);
    window.HandleWindowEvent(event);
}

// M1 as a colour calibration of a 280-column chart leaves it in the data
// directory, narrower than the scans: read at the program's start.
void WriteNarrowConditionM1(Started& program)
{
    // A zip archive with one entry named "280" that holds a matrix of 12 rows and 36 columns, all
    // 0.001. It is placed in the data directory before Init so that the start reads it.
    const std::vector<std::vector<double>> matrix(12, std::vector<double>(36, 0.001));
    test_support::write_zip_archive(program.Folder() / "velmora" / "qxapi" / "M1.DAT",
                                    {{"280", test_support::matrix_text(matrix), ""}});
}

// The error policy's box with this caption and a text holding `part`.
Answer<wxMessageDialog> ErrorBoxWith(const std::string& caption, const std::string& part)
{
    // The caption must match exactly, while the text only has to contain part. Either failure
    // prints the whole text. The box is answered with OK.
    return Answer<wxMessageDialog>([caption, part](wxMessageDialog* box) {
        const std::string text = box->GetMessage().utf8_string();
        EXPECT_EQ(box->GetCaption().utf8_string(), caption) << text;
        EXPECT_NE(text.find(part), std::string::npos) << text;
        return wxID_OK;
    });
}

// The library's reason when condition M1 lacks a matrix for the scan. Two tests expect it.
const std::string NoMatrix = "measurement condition M1 has no matrix of 12 channels for sensor column 280";

// An unknown condition stops the scan before it starts; a condition the
// scan does not fit fails the transformation, and the scan stays in a
// window of its own, with the library's reason in the box.
TEST(ScanEndToEnd, AScanTheConditionCannotServeIsRefusedOrKept)
{
    // The override is off and spectral output is chosen, so the scan needs the transformation that
    // condition M1 cannot serve.
    test_support::in_fresh_process([&] {
        Started program("real", {}, VISTARO_DEMO_ROOT);
        WriteNarrowConditionM1(program);
        ASSERT_TRUE(program.Init());
        ChooseResults(program, 0, 1, 0, 0, false);
        ScriptShortScan();
        const int started = ScannerControl().started;
        // Set directly in the manager's settings, bypassing the dialog, so the check before the
        // scan sees the unknown M9.
        Manager().Settings().m_meascond = "M9";
        wxTEST_DIALOG(program.Dispatch("scan_now"),
                      vistaro_test::ExpectBox("Error", "unknown measurement condition M9", wxOK | wxICON_ERROR, wxID_OK));
        // The scan never started and no window opened.
        EXPECT_EQ(ScannerControl().started, started);
        EXPECT_TRUE(ImageWindows().empty());

        Manager().Settings().m_meascond = "M1";
        // The handle count before the failing scan. Only the kept copy of the scan may be added.
        const std::size_t images = Store().GetHandles().size();
        wxTEST_DIALOG(program.Dispatch("scan_now"),
                      ErrorBoxWith("Imaging error", "raw transformation failed: " + NoMatrix));
        ExpectOnlyTheScanCopy();
        ASSERT_EQ(ImageWindows().size(), 1u);
        // Exactly one new handle: the copy shown in the window, with no partial results.
        EXPECT_EQ(Store().GetHandles().size(), images + 1) << "the kept copy, nothing else";
        const std::string protocol = program.ProtocolText();
        EXPECT_NE(protocol.find("unknown measurement condition M9\n"), std::string::npos);
        EXPECT_NE(protocol.find("Exception in background process: " + NoMatrix), std::string::npos);
        // The kept scan on screen: its window shows more than a plain fill.
        const wxRect area = ImageWindows()[0]->GetScreenRect();
        const vistaro_test::ProbedScreenshot shot =
            vistaro_test::WriteScreenshotShowing("scan_kept_raw", [&area](const wxImage& screen) {
                std::set<unsigned> colours;
                // Samples every third pixel from a quarter of the way down the window, staying
                // within the screenshot, and packs each pixel's RGB into a single integer. A
                // uniform fill gives 1 colour; 16 or more means the scan's content is shown.
                for (int y = area.GetTop() + area.GetHeight() / 4; y < area.GetBottom() && y < screen.GetHeight();
                     y += 3)
                    for (int x = area.GetLeft(); x < area.GetRight() && x < screen.GetWidth(); x += 3)
                        colours.insert(screen.GetRed(x, y) << 16 | screen.GetGreen(x, y) << 8 | screen.GetBlue(x, y));
                return colours.size() >= 16;
            });
        ASSERT_FALSE(shot.path.empty());
        EXPECT_TRUE(shot.shown) << "the kept scan's window is blank";
    });
}

// transformraw on an opened raw scan: the box carries the library's reason
// and the window's image stays as it was.
TEST(TransformRawCommand, AFailedTransformationKeepsTheImageAndGivesTheReason)
{
    // The raw transformation of an opened image fails on the narrow M1. The window keeps its
    // descriptor and the store gains nothing.
    test_support::in_fresh_process([&] {
        Started program("real", {}, VISTARO_DEMO_ROOT);
        WriteNarrowConditionM1(program);
        ASSERT_TRUE(program.Init());
        Manager().Settings().m_output_spectral = 1;
        Manager().Settings().m_meascond = "M1";
        vistaro::GetViewManager().OpenImage((program.Folder() / "images" / "chart_scan.tif").c_str(), true);
        ASSERT_EQ(ImageWindows().size(), 1u);
        vistaro::CImageWindow& raw = *ImageWindows()[0];
        const raster_descriptor_t* shown = raw.GetDescriptor();
        const std::size_t images = Store().GetHandles().size();
        wxTEST_DIALOG(
            RunImageCommand(raw, "transformraw"),
            ErrorBoxWith("Imaging error", "raw transformation failed: measurement condition M1 has no matrix"));
        ASSERT_EQ(ImageWindows().size(), 1u) << "no other window";
        EXPECT_EQ(raw.GetDescriptor(), shown);
        // The handle found for the shown descriptor is non-zero, so the image was not removed from
        // the store.
        EXPECT_EQ(Store().HandleFromDescriptor(shown) != 0, true) << "the image stays in the library";
        EXPECT_EQ(Store().GetHandles().size(), images);
    });
}

// transformraw takes only images of 8-bit samples: 16-bit and floating-point
// RGB images are refused before the library sees them. What the library
// refuses of an image it takes comes with the library's reason, in the box
// and the protocol.
TEST(TransformRawCommand, OnlyEightBitImagesAreTakenAndTheLibrarysRefusalGivesItsReason)
{
    test_support::in_fresh_process([&] {
        Started program("real", {}, VISTARO_DEMO_ROOT);
        ASSERT_TRUE(program.Init());
        Manager().Settings().m_output_mc = 1;
        Manager().Settings().m_dynamicrange = 1; // "16bit/ch (avg)": samples in pairs of 8-bit RGB pixels
        // Builds a 16 by 8 image. The pixel pitch is bits times channels, and the line pitch is 16
        // pixels. For 16-bit RGB this gives 48 and 768.
        const auto window = [](int bits, std::int32_t encoding, int channels, std::uint32_t org) {
            raster_descriptor_t d({16, 8}, channels);
            d.bits_per_sample = d.channel_pitch = bits;
            d.pixel_pitch = bits * channels;
            d.line_pitch = d.pixel_pitch * 16;
            d.sample_encoding = encoding;
            d.channel_org = org;
            const unsigned image = Store().AddImage(d);
            const raster_descriptor_t& stored = Store().GetDescriptor(image);
            // Zero-fills the store's copy, so the image content is defined before it is shown.
            std::fill(stored.data, stored.data + stored.data_size, 0);
            // Opens a new window named "raw" for the image and returns it as the last image
            // window.
            vistaro::GetViewManager().ShowImage(image, vistaro::GetViewManager().NewImageWindow("raw"), 0);
            return ImageWindows().back();
        };
        const std::string onlyRaw = "Only a raw RGB image may be used for this transformation";
        for (vistaro::CImageWindow* refused :
             {window(16, encoding_unsigned, 3, org_rgb), window(32, encoding_float, 3, org_rgb)}) {
            const std::size_t images = Store().GetHandles().size();
            wxTEST_DIALOG(RunImageCommand(*refused, "transformraw"),
                          vistaro_test::ExpectBox("Raw-image transformation", onlyRaw, wxOK | wxICON_INFORMATION,
                                                  wxID_OK, false));
            EXPECT_EQ(Store().GetHandles().size(), images) << "nothing made";
        }
        const std::string reason = "raw image: expected packed 8-bit RGB pixels (three bytes per pixel)";
        // Twelve 8-bit channels pass the program's own check, so the refusal comes from the
        // library. Its reason appears in the box and in the protocol line that carries the
        // library's prefix.
        vistaro::CImageWindow* twelve = window(8, encoding_unsigned, 12, org_multichannel);
        const std::size_t windows = ImageWindows().size();
        wxTEST_DIALOG(RunImageCommand(*twelve, "transformraw"),
                      ErrorBoxWith("Imaging error", "raw transformation failed: " + reason));
        // A refused transformation opens no window.
        EXPECT_EQ(ImageWindows().size(), windows);
        EXPECT_NE(program.ProtocolAfterLibraryLines().find("[QXAPI] raw transformation failed: " + reason),
                  std::string::npos);
    });
}

TEST(GeometryCalibrationCommand, WritesTheFileStartUpReadsAndAsksBeforeReplacingIt)
{
    test_support::in_fresh_process([&] {
        Started program("real", {}, VISTARO_DEMO_ROOT);
        ASSERT_TRUE(program.Init());
        // A configuration folder named outside ASCII, without the demo's file.
        const fs::path folder = program.Folder() / "Pr\xc3\xbc" "fstand";
        fs::create_directories(folder);
        program.App().Configuration().SetDirectory(folder);
        const fs::path geometry = folder / "geometry.xml";
        // The handle restored at start from the demo tree. The new calibration must differ from
        // it.
        const unsigned restored = Manager().GetTransformationHandle();
        vistaro::GetViewManager().OpenImage((program.Folder() / "images" / "chart_scan.tif").c_str(), true);
        ASSERT_EQ(ImageWindows().size(), 1u);
        vistaro::CImageWindow& chart = *ImageWindows()[0];

        // With no file in the new folder, calibration writes geometry.xml without asking and sets
        // a new, non-zero transformation handle.
        RunImageCommand(chart, "calibratefromimage");
        ASSERT_TRUE(fs::exists(geometry));
        const unsigned calibrated = Manager().GetTransformationHandle();
        EXPECT_NE(calibrated, restored);
        EXPECT_NE(calibrated, 0u);
        EXPECT_TRUE(Manager().RestoreTransformation()) << "what the next start reads";
        Manager().SetTransformationHandle(calibrated);
        const auto written = fs::last_write_time(geometry);

        // The path goes into the question as UTF-8, whatever the locale.
        const vistaro_test::ScopedAsciiLocale ascii;
        // With the file present, a second calibration asks first. Answering No leaves both the
        // file and the handle untouched.
        wxTEST_DIALOG(RunImageCommand(chart, "calibratefromimage"), Answer<wxMessageDialog>([&](wxMessageDialog* box) {
                          EXPECT_EQ(box->GetCaption(), "File already exists!");
                          EXPECT_EQ(box->GetMessage().utf8_string(),
                                    "The geometry calibration file already exists in " + geometry.string() +
                                        "\nDo you want to overwrite the geometry calibration file? \n\nClick 'Yes' "
                                        "to overwrite. Click 'No' to canel and exit.");
                          EXPECT_EQ(box->GetMessageDialogStyle() & (wxYES_NO | wxICON_MASK),
                                    wxYES_NO | wxICON_INFORMATION);
                          // The question has no parent window.
                          EXPECT_EQ(box->GetParent(), nullptr);
                          return wxID_NO;
                      }));
        EXPECT_EQ(fs::last_write_time(geometry), written);
        EXPECT_EQ(Manager().GetTransformationHandle(), calibrated);
    });
}

} // namespace
