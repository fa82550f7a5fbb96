// The transformation settings dialog's output gamma, a number above 0, and
// its measurement condition, not empty: else the dialog stays open with a
// message naming the field.
#include "gui/scanner_dialogs.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <string>

#include <vistaro_test/screenshot.h>

#include <vistaro_test/labelled_control.h>
#include <vistaro_test/modal_expectations.h>

namespace {

using vistaro::CMyTransSettingsDialog;

// The text field beside the label.
wxTextCtrl* Field(wxWindow& dialog, const wxString& label)
{
    return dynamic_cast<wxTextCtrl*>(vistaro_test::ControlAfterLabel(&dialog, label));
}

// OK as a click sends it: the dialog hides when it ends.
bool PressOk(wxDialog& dialog)
{
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dialog.FindWindow(wxID_OK));
    dialog.HandleWindowEvent(ok);
    return !dialog.IsShown();
}

TEST(TransformationSettingsDialog, OutputGammaMustBeAbove0)
{
    vistaro::TransformationSettings record;
    record.m_gammavalue = 2.2;
    record.m_crop_left = 4;
    const vistaro::TransformationSettings stored = record;
    auto* dialog = new CMyTransSettingsDialog(record, nullptr, "transformation settings");
    dialog->Show();
    wxTextCtrl* gamma = Field(*dialog, "output gamma");
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->GetValue(), "2.2");

    const std::string above0 = "output gamma: enter a value above 0";
    const struct {
        const char* typed;
        std::string refusal;
    } cases[] = {
        {"0", above0}, {"0.000", above0}, {"-0.001", above0}, {"-2.5", above0}, {"-10", above0},
        // Pasted, past the typing filter: above 0, but 0 as the float the
        // library gets.
        {"1e-50", above0},
        // Outside the range or no number: the transfer fails.
        {"10.5", "please check dialog data!"}, {"x", "please check dialog data!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        gamma->ChangeValue(c.typed);
        bool ended = true;
        wxTEST_DIALOG(ended = PressOk(*dialog), vistaro_test::ExpectMessage(c.refusal));
        EXPECT_FALSE(ended) << "the dialog stays open";
        EXPECT_EQ(record, stored) << "the record keeps its values";
    }
    gamma->ChangeValue("-2.5");
    const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
        "transformation_settings_gamma_refused",
        [dialog](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, *dialog); });
    EXPECT_TRUE(shot.shown) << shot.path;

    gamma->ChangeValue("0.001");
    EXPECT_TRUE(PressOk(*dialog));
    EXPECT_EQ(record.m_gammavalue, 0.001);
    EXPECT_EQ(record.m_crop_left, 4);
    dialog->Destroy();
}

TEST(TransformationSettingsDialog, AnEmptyMeasurementConditionIsRefused)
{
    vistaro::TransformationSettings record;
    record.m_meascond = "M1";
    const vistaro::TransformationSettings stored = record;
    auto* dialog = new CMyTransSettingsDialog(record, nullptr, "transformation settings");
    dialog->Show();
    wxTextCtrl* condition = Field(*dialog, "measurement condition");
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(condition->GetValue(), "M1");
    for (const char* typed : {"", "   "}) {
        SCOPED_TRACE(std::string("\"") + typed + "\"");
        condition->ChangeValue(typed);
        bool ended = true;
        wxTEST_DIALOG(ended = PressOk(*dialog), vistaro_test::ExpectMessage("enter a measurement condition"));
        EXPECT_FALSE(ended) << "the dialog stays open";
        EXPECT_EQ(record, stored) << "the record keeps its values";
        EXPECT_EQ(condition->GetValue(), typed) << "and the field what was typed";
    }
    condition->ChangeValue("M2");
    EXPECT_TRUE(PressOk(*dialog));
    EXPECT_EQ(record.m_meascond, "M2");
    dialog->Destroy();
}

} // namespace
