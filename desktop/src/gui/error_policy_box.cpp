#include "gui/error_policy_box.h"

#include <wx/msgdlg.h>

#include <string>

#include "core/error_policy.h"
#include "core/exceptions.h"

namespace vistaro {

namespace {

// "\n\nfile not loaded: <path>" (or saved) for a load or save error.
std::string FileLine(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ImageFileContext& file) {
        return (file.saving ? "\n\nfile not saved: " : "\n\nfile not loaded: ") + file.path;
    } catch (...) {
        return {};
    }
}

} // namespace

bool ShowErrorPolicyBox(const std::exception_ptr& error)
{
    const PolicyDecision decision = ClassifyException(error);
    const bool question = decision.buttons == PolicyDecision::Buttons::YesNo;
    // Without wxDIALOG_NO_PARENT the toolkit would take the main window.
    wxMessageDialog box(nullptr, wxString::FromUTF8(decision.text + FileLine(error)),
                        wxString::FromUTF8(decision.title),
                        (question ? wxYES_NO : wxOK) | wxICON_ERROR | wxDIALOG_NO_PARENT);
    const int answer = box.ShowModal();
    if (question)
        return answer != wxID_YES;
    return !decision.ends;
}

} // namespace vistaro
