// Answers the patch-grid dialog as a user would: the validators fill the
// fields, `edit` changes them, then Cancel or OK is pressed. OK goes
// through the dialog's own button, so its validators may refuse: with
// RefusedOk the test expects that (the dialog stays open, the refusal's
// message box comes next in the test's expectations) and then cancels.
#pragma once

#include "vistaro_test/modal_expectations.h"

#include <wx/button.h>

#include <functional>

#include "gui/patch_grid_dialog.h"

namespace vistaro_test {

class AnswerPatchGrid : public wxExpectModalBase<vistaro::PatchGridMeasurement, AnswerPatchGrid> {
public:
    static constexpr int RefusedOk = -1;

    // `answer`: wxID_OK, wxID_CANCEL or RefusedOk.
    AnswerPatchGrid(wxWindow* parent, std::function<void(vistaro::PatchGridMeasurement&)> edit, int answer)
        : m_parent(parent), m_edit(std::move(edit)), m_answer(answer)
    {
    }

protected:
    int OnInvoked(vistaro::PatchGridMeasurement* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "measure a grid of patches");
        EXPECT_EQ(dialog->GetParent(), m_parent);
        // Shown without a loop of its own (showing fills the fields), the
        // dialog hides when OK ends it.
        dialog->Show();
        m_edit(*dialog);
        if (m_answer == wxID_CANCEL) {
            dialog->Hide();
            return wxID_CANCEL;
        }
        wxWindow* ok = dialog->FindWindow(wxID_OK);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(ok);
        ok->GetEventHandler()->ProcessEvent(click);
        const bool accepted = !dialog->IsShown();
        dialog->Hide();
        EXPECT_EQ(accepted, m_answer == wxID_OK) << (accepted ? "accepted" : "refused");
        return accepted ? wxID_OK : wxID_CANCEL;
    }

private:
    wxWindow* m_parent;
    std::function<void(vistaro::PatchGridMeasurement&)> m_edit;
    int m_answer;
};

} // namespace vistaro_test
