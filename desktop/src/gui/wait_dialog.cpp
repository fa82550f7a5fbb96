#include "gui/wait_dialog.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <chrono>

#include "gui/dialogs_in_front.h"

namespace vistaro {

namespace {

// How long a job waits for its box to be painted; a box the window manager
// does not show by then holds the job up no longer.
constexpr auto FirstPaintLimit = std::chrono::seconds(1);

struct PaintSeen {
    bool painted = false;
    void OnPaint(wxPaintEvent& event)
    {
        painted = true;
        event.Skip();
    }
};

// The toolkit shows the box (the window manager maps it) and paints it
// before the job starts: a job that takes the machine's cores at once kept
// the box unpainted for as long as the toolkit, the X server and the window
// manager waited for them. Meanwhile the toolkit handles what the box's own
// updates handle (drawing, and input, which only the box takes now; the
// manager's messages count as input).
void AwaitFirstPaint(wxProgressDialog& box)
{
    PaintSeen seen;
    box.Bind(wxEVT_PAINT, &PaintSeen::OnPaint, &seen);
    const auto end = std::chrono::steady_clock::now() + FirstPaintLimit;
    while (!seen.painted && std::chrono::steady_clock::now() < end) {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (!loop)
            break;
        loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
        if (!seen.painted)
            wxMilliSleep(1);
    }
    box.Unbind(wxEVT_PAINT, &PaintSeen::OnPaint, &seen);
    // The drawing reaches the server before the job starts.
    box.Update();
}

class WaitDialog final : public WaitUi {
public:
    WaitDialog(const WaitSpec& spec, wxWindow* parent)
        : m_dialog(new wxProgressDialog("Please wait", wxString::FromUTF8(spec.message), 100, parent,
                                        wxPD_APP_MODAL | wxPD_AUTO_HIDE | (spec.imageIO ? wxPD_SMOOTH : 0))),
          m_inFront(*m_dialog)
    {
        AwaitFirstPaint(*m_dialog);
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
