// Answers to the conversion dialogs of the image commands.
#pragma once

#include <vistaro_test/modal_expectations.h>

#include <wx/choice.h>

#include "gui/conversion_dialogs.h"

namespace app_test {

// Answers the convert-depth dialog with the depth entry (sample format).
class AnswerDepth : public wxExpectModalBase<vistaro::ConvertDepthDialog, AnswerDepth> {
public:
    explicit AnswerDepth(int entry) : m_entry(entry) {}

protected:
    int OnInvoked(vistaro::ConvertDepthDialog* dialog) const override
    {
        dialog->m_depth->SetSelection(m_entry);
        return wxID_OK;
    }

private:
    int m_entry;
};

} // namespace app_test
