#include "gui/wait_dialog.h"

#include <wx/app.h>
#include <wx/progdlg.h>

#include "gui/dialogs_in_front.h"

namespace vistaro {

namespace {

class WaitDialog final : public WaitUi {
public:
    WaitDialog(const WaitSpec& spec, wxWindow* parent)
        : m_dialog(new wxProgressDialog("Please wait", wxString::FromUTF8(spec.message), 100, parent,
                                        wxPD_APP_MODAL | wxPD_AUTO_HIDE | (spec.imageIO ? wxPD_SMOOTH : 0))),
          m_inFront(*m_dialog)
    {
    }
    // Deleted at once, as a dialog on the stack would be: without a running
    // main loop the dialog activates an event loop of its own, which must
    // not outlive the wait.
    ~WaitDialog() override { delete m_dialog; }

    void Pulse() override { m_dialog->Pulse(wxEmptyString); }
    void Update(int percent) override { m_dialog->Update(percent, wxEmptyString); }
    void WakeIdle() override { wxWakeUpIdle(); }

private:
    wxProgressDialog* m_dialog;
    InFront m_inFront;
};

} // namespace

std::unique_ptr<WaitUi> MakeWaitDialog(const WaitSpec& spec, wxWindow* parent)
{
    return std::make_unique<WaitDialog>(spec, parent);
}

void InstallWaitDialogs(std::function<wxWindow*()> mainWindow)
{
    SetWaitUiFactory([mainWindow = std::move(mainWindow)](const WaitSpec& spec) -> std::unique_ptr<WaitUi> {
        wxWindow* parent = spec.imageIO && mainWindow ? mainWindow() : nullptr;
        return MakeWaitDialog(spec, parent);
    });
}

} // namespace vistaro
