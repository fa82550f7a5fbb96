#include "gui/error_box.h"

#include <wx/msgdlg.h>

#include "core/error_policy.h"

namespace vistaro {

bool ShowErrorPolicyBox(const std::exception_ptr& error)
{
    const PolicyDecision decision = ClassifyException(error);
    const bool question = decision.buttons == PolicyDecision::Buttons::YesNo;
    wxMessageDialog box(nullptr, wxString::FromUTF8(decision.text), wxString::FromUTF8(decision.title),
                        (question ? wxYES_NO : wxOK) | wxICON_ERROR);
    const int answer = box.ShowModal();
    if (question)
        return answer != wxID_YES;
    return !decision.ends;
}

} // namespace vistaro
