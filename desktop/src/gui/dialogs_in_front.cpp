#include "gui/dialogs_in_front.h"

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace vistaro {

namespace {

class InFrontHook final : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        // A message box builds its toolkit window when it shows, from its
        // own style.
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            box->SetMessageDialogStyle(box->GetMessageDialogStyle() | wxSTAY_ON_TOP);
        else
            KeepInFront(*dialog);
        return wxID_NONE;
    }
};

} // namespace

std::unique_ptr<wxModalDialogHook> KeepModalDialogsInFront()
{
    auto hook = std::make_unique<InFrontHook>();
    hook->Register();
    return hook;
}

void KeepInFront(wxTopLevelWindow& dialog)
{
    if (!dialog.HasFlag(wxSTAY_ON_TOP))
        dialog.SetWindowStyleFlag(dialog.GetWindowStyleFlag() | wxSTAY_ON_TOP);
}

} // namespace vistaro
