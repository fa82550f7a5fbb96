// Answers the patch-grid dialog as a user would: the validators fill the
// fields, `edit` changes them, OK copies them back.
#pragma once

#include "modal_expectations.h"

#include <functional>

#include "gui/patch_grid_dialog.h"

namespace gui_test {

class AnswerPatchGrid : public wxExpectModalBase<vistaro::PatchGridMeasurement, AnswerPatchGrid> {
public:
    AnswerPatchGrid(wxWindow* parent, std::function<void(vistaro::PatchGridMeasurement&)> edit, int answer)
        : m_parent(parent), m_edit(std::move(edit)), m_answer(answer)
    {
    }

protected:
    int OnInvoked(vistaro::PatchGridMeasurement* dialog) const override
    {
        EXPECT_EQ(dialog->GetTitle(), "measure a grid of patches");
        EXPECT_EQ(dialog->GetParent(), m_parent);
        dialog->TransferDataToWindow();
        m_edit(*dialog);
        if (m_answer == wxID_OK)
            dialog->TransferDataFromWindow();
        return m_answer;
    }

private:
    wxWindow* m_parent;
    std::function<void(vistaro::PatchGridMeasurement&)> m_edit;
    int m_answer;
};

} // namespace gui_test
