// The transformation settings dialog's output gamma: a number above 0, or
// the dialog stays open with a message naming the field.
#include "gui/scanner_dialogs.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <string>

#include <vistaro_test/screenshot.h>

#include "gui/field_validators.h"
#include "modal_expectations.h"

namespace {

using vistaro::CMyTransSettingsDialog;

// The text field bound by the number validator.
wxTextCtrl* GammaField(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren()) {
        auto* text = dynamic_cast<wxTextCtrl*>(child);
        if (text && dynamic_cast<vistaro::PositiveNumberFieldValidator*>(text->GetValidator()))
            return text;
        if (wxTextCtrl* inner = GammaField(child))
            return inner;
    }
    return nullptr;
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
    wxTextCtrl* gamma = GammaField(dialog);
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(gamma->GetValue(), "2.2");

    const std::string above0 = "output gamma: enter a value above 0";
    const struct {
        const char* typed;
        std::string refusal;
    } cases[] = {
        {"0", above0}, {"0.000", above0}, {"-0.001", above0}, {"-2.5", above0}, {"-10", above0},
        // Outside the range or no number: the transfer fails.
        {"10.5", "please check dialog data!"}, {"x", "please check dialog data!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        gamma->ChangeValue(c.typed);
        bool ended = true;
        wxTEST_DIALOG(ended = PressOk(*dialog), gui_test::ExpectMessage(c.refusal));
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

} // namespace
