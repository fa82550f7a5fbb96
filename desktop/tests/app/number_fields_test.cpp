// Number fields in the started program under a window manager, typed into
// and pasted into by real keys: the output gamma stores the number a German
// operator writes, a text that is no number is named on OK, and a refused
// key is said below its field until the field loses the keys, letting a
// click through to the field below.
#include "image_windows.h"
#include "real_dialogs.h"
#include "started_program.h"

#include <gtest/gtest.h>

#include <test_support/fresh_process.h>
#include <vistaro_test/await.h>
#include <vistaro_test/labelled_control.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>

#include <wx/clipbrd.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/stored_values.h"
#include "gui/colorimetry_dialog.h"
#include "gui/colorimetry_object.h"
#include "gui/field_validators.h"
#include "gui/patch_grid_dialog.h"
#include "gui/scanner_dialogs.h"

namespace {

using app_test::Started;

// Where the screen shows the middle of `control` (near its left end, for a
// spin control's text), in the dialog whose X window is `window`.
wxPoint PointShowing(wxWindow& control, unsigned long window, bool left = false)
{
    wxWindow* top = wxGetTopLevelParent(&control);
    const wxPoint offset = control.GetScreenPosition() - top->ClientToScreen({0, 0});
    const wxSize size = control.GetSize();
    return vistaro_test::XScreenRect(window).GetPosition() + offset +
           wxPoint(left ? size.y / 2 : size.x / 2, size.y / 2);
}

// Each key pressed in turn, as an operator types.
void TypeKeys(const std::vector<std::string>& keys)
{
    for (const std::string& key : keys)
        vistaro_test::PressKeys(key);
}

// Configure processing answered by real input: `enter` (its answers
// counted from 1, once more after each box its OK brought) types into the
// output gamma, which it has clicked into, and OK is clicked. The boxes'
// texts, each answered with Return.
std::vector<std::string> ConfigureProcessingByKeys(Started& program,
                                             const std::function<void(int answer)>& enter)
{
    unsigned long dialogWindow = 0;
    wxTextCtrl* gamma = nullptr;
    wxWindow* ok = nullptr;
    int answers = 0;
    std::vector<std::string> boxes;
    app_test::RealDialogs dialogs(
        [&](wxDialog& shown, unsigned long window, const wxImage&) {
            if (dynamic_cast<vistaro::CMyTransSettingsDialog*>(&shown)) {
                dialogWindow = window;
                gamma = dynamic_cast<wxTextCtrl*>(vistaro_test::ControlAfterLabel(&shown, "output gamma"));
                ok = shown.FindWindow(wxID_OK);
                return;
            }
            auto* box = dynamic_cast<wxMessageDialog*>(&shown);
            ASSERT_NE(box, nullptr) << "a message box";
            boxes.push_back(box->GetMessage().utf8_string());
            const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
                "number_field_refused_on_ok",
                [window](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, window); });
            EXPECT_TRUE(shot.shown) << "the box is blank or covered: " << shot.path;
        },
        [&](unsigned long window) {
            if (window != dialogWindow) {
                app_test::AnswerByKey(window, "Return");
                return;
            }
            ASSERT_NE(gamma, nullptr);
            ASSERT_NE(ok, nullptr);
            vistaro_test::ClickAt(PointShowing(*gamma, window));
            vistaro_test::PressKeys("ctrl+a");
            enter(++answers);
            vistaro_test::ClickAt(PointShowing(*ok, window));
        });
    program.Dispatch("config_processing");
    EXPECT_GE(dialogs.Count(), 1) << "the dialog shown for real";
    return boxes;
}

// Whether the screen shows the note below a field.
bool NoteOnScreen(vistaro::NumberFieldValidator& field)
{
    wxWindow* note = field.ShownNote();
    auto* said = note ? dynamic_cast<wxStaticText*>(note->GetChildren().front()) : nullptr;
    return said && vistaro_test::InkWithin(vistaro_test::ScreenPicture(), *said).pixels >= 100;
}

// A step asked from the loop of the dialog in front, every 20 ms until it
// says it is done or a wait's limit has passed (then it runs once more,
// told so).
class LaterStep final : public wxTimer {
public:
    using Step = std::function<bool(bool timedOut)>;
    void Begin(Step step)
    {
        m_step = std::move(step);
        m_wait.emplace();
        Start(20);
    }
    void Notify() override
    {
        const bool timedOut = m_wait->Over();
        if (m_step(timedOut) || timedOut)
            Stop();
    }

private:
    Step m_step;
    std::optional<vistaro_test::StepWait> m_wait;
};

// The program started under a window manager, in a fresh process.
class NumberFieldsUnderAWindowManager : public ::testing::Test {
protected:
    template <typename Checks>
    void InProgram(Checks checks)
    {
        test_support::in_fresh_process([&] {
            vistaro_test::WindowManager manager;
            ASSERT_TRUE(vistaro_test::WindowManagerRuns());
            Started program("ok", {});
            ASSERT_TRUE(program.Init());
            checks(program);
        });
    }
};

// The same with the image windows' fixture, for image commands.
class ImageNumbersUnderAWindowManager : public app_test::ImageWindows {
protected:
    vistaro_test::WindowManager manager_;
};

double StoredGamma(Started& program)
{
    return vistaro::StoredValue<double>(program.App().Configuration(), "m_gammavalue", -1.0);
}

TEST_F(NumberFieldsUnderAWindowManager, OutputGammaTypedOrPastedWithACommaIsStoredAsMeant)
{
    InProgram([&](Started& program) {

        // A lone comma is no number: OK names the field, the text and the
        // range, and the dialog stays for 0,45.
        std::vector<std::string> boxes = ConfigureProcessingByKeys(program, [](int answer) {
            if (answer == 1)
                TypeKeys({"comma"});
            else
                TypeKeys({"0", "comma", "4", "5"});
        });
        EXPECT_EQ(boxes, std::vector<std::string>{"output gamma: \",\" is not a number from \u221210 to 10"});
        EXPECT_EQ(StoredGamma(program), 0.45);

        // 2,2 copied from elsewhere, with the line's end.
        {
            wxClipboardLocker clipboard;
            ASSERT_TRUE(!!clipboard);
            ASSERT_TRUE(wxTheClipboard->SetData(new wxTextDataObject("2,2\n")));
        }
        boxes = ConfigureProcessingByKeys(program, [](int) { TypeKeys({"ctrl+v"}); });
        EXPECT_EQ(boxes, std::vector<std::string>{});
        EXPECT_EQ(StoredGamma(program), 2.2);
    });
}

// The colorimetry window's picker size takes whole numbers: "1,5" typed
// leaves 15 with the note on the comma, which stays until the operator
// clicks elsewhere.
TEST_F(NumberFieldsUnderAWindowManager, ARefusedKeyIsSaidBelowTheFieldUntilItLosesTheKeys)
{
    InProgram([&](Started& program) {
        vistaro::CColorimetryDialog* colorimetry = vistaro::g_colorimetry.Dialog();
        ASSERT_NE(colorimetry, nullptr);
        ASSERT_EQ(vistaro_test::AwaitManaged({&program.Frame(), colorimetry}), "");
        const unsigned long window = vistaro_test::XWindowOf(*colorimetry);
        wxSpinCtrl& size = *colorimetry->m_size;
        auto& validator = *static_cast<vistaro::NumberFieldValidator*>(size.GetValidator());

        vistaro_test::ClickAt(PointShowing(size, window, true));
        ASSERT_TRUE(vistaro_test::AwaitWithToolkit([&] { return vistaro_test::HasKeys(window); }));
        TypeKeys({"ctrl+a", "1", "comma", "5"});
        ASSERT_TRUE(vistaro_test::AwaitWithToolkit([&] { return size.GetTextValue() == "15"; }))
            << "the size shows " << size.GetTextValue();
        wxWindow* note = validator.ShownNote();
        ASSERT_NE(note, nullptr) << "no note says why the comma was refused";
        auto* said = dynamic_cast<wxStaticText*>(note->GetChildren().front());
        ASSERT_NE(said, nullptr);
        EXPECT_EQ(said->GetLabel().utf8_string(), "size: \"1,\" is not a whole number from 1 to 100");
        const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
            "number_field_note_under_a_window_manager",
            [said](const wxImage& screen) { return vistaro_test::InkWithin(screen, *said).pixels >= 100; });
        EXPECT_TRUE(shot.shown) << "the note does not show: " << shot.path;

        vistaro_test::ClickAt(PointShowing(*colorimetry->m_protocolFile, window));
        EXPECT_TRUE(vistaro_test::AwaitWithToolkit([&] { return !validator.ShownNote(); }))
            << "the note stays after the field lost the keys";
    });
}

// "3,5" typed into the columns leaves 35 with the note below, over the
// rows; a click there reaches the rows, which take the 7 typed next. OK
// then stops at the empty output file, and the dialog shows both.
TEST_F(ImageNumbersUnderAWindowManager, ARefusedKeysNoteLetsAClickThroughToTheFieldBelow)
{
    InProgram([&] {
        ASSERT_TRUE(vistaro_test::WindowManagerRuns());
        vistaro::CImageWindow* window = Show(StoreImage(test_support::rgb_patchwork(60)), "grid");
        ASSERT_EQ(vistaro_test::AwaitManaged({&program_->Frame(), window}), "");

        wxDialog* dialog = nullptr;
        unsigned long dialogWindow = 0;
        int answers = 0;
        LaterStep later;
        std::string box, columns, rows;
        app_test::RealDialogs dialogs(
            [&](wxDialog& shown, unsigned long x, const wxImage&) {
                if (dynamic_cast<vistaro::PatchGridMeasurement*>(&shown)) {
                    dialog = &shown;
                    dialogWindow = x;
                    return;
                }
                if (auto* message = dynamic_cast<wxMessageDialog*>(&shown))
                    box = message->GetMessage().utf8_string();
            },
            [&](unsigned long x) {
                if (x != dialogWindow || !dialog) {
                    app_test::AnswerByKey(x, "Return");
                    return;
                }
                auto* columnsField = dynamic_cast<wxTextCtrl*>(vistaro_test::ControlAfterLabel(dialog, "columns"));
                auto* rowsField = dynamic_cast<wxTextCtrl*>(vistaro_test::ControlAfterLabel(dialog, "rows"));
                ASSERT_NE(columnsField, nullptr);
                ASSERT_NE(rowsField, nullptr);
                if (++answers == 1) {
                    vistaro_test::ClickAt(PointShowing(*columnsField, x));
                    TypeKeys({"ctrl+a", "3", "comma", "5"});
                    auto& validator = *static_cast<vistaro::NumberFieldValidator*>(columnsField->GetValidator());
                    later.Begin([&, x, rowsField](bool timedOut) {
                        if (!NoteOnScreen(validator) && !timedOut)
                            return false;
                        EXPECT_FALSE(timedOut) << "no note on the screen below the columns";
                        // The top of the rows, where the note lies.
                        vistaro_test::ClickAt(PointShowing(*rowsField, x) - wxPoint(0, rowsField->GetSize().y / 2 - 3));
                        TypeKeys({"ctrl+a", "7"});
                        vistaro_test::ClickAt(PointShowing(*dialog->FindWindow(wxID_OK), x));
                        return true;
                    });
                    return;
                }
                columns = columnsField->GetValue().utf8_string();
                rows = rowsField->GetValue().utf8_string();
                app_test::AnswerEscape(x);
            });
        Run(*window, "measurepatches");
        EXPECT_EQ(box, "output file: enter the path of the file to write");
        EXPECT_EQ(columns, "35");
        EXPECT_EQ(rows, "7") << "the click on the rows reached them";
    });
}

} // namespace
