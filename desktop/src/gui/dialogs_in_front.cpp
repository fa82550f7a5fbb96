#include "gui/dialogs_in_front.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include <platform/dynamic_library.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace vistaro {

namespace {

// The modal dialogs up and the tool windows that give way to them (GUI
// thread only).
struct Layers {
    int dialogsUp = 0;
    std::vector<wxWeakRef<wxTopLevelWindow>> tools;
    std::vector<std::function<void()>> afterDialogs;
};

Layers& State()
{
    static Layers layers;
    return layers;
}

void SetOnTop(wxTopLevelWindow& window, bool onTop)
{
    const long style = window.GetWindowStyleFlag();
    const long wanted = onTop ? style | wxSTAY_ON_TOP : style & ~wxSTAY_ON_TOP;
    if (wanted != style)
        window.SetWindowStyleFlag(wanted);
}

void SetToolsOnTop(bool onTop)
{
    std::vector<wxWeakRef<wxTopLevelWindow>>& tools = State().tools;
    tools.erase(std::remove_if(tools.begin(), tools.end(), [](const auto& tool) { return !tool; }), tools.end());
    for (wxTopLevelWindow* tool : tools)
        SetOnTop(*tool, onTop);
}

void DialogUp()
{
    if (State().dialogsUp++ == 0)
        SetToolsOnTop(false);
}

void DialogGone()
{
    if (State().dialogsUp > 0 && --State().dialogsUp == 0) {
        SetToolsOnTop(true);
        // Once the dialog's own loop has ended.
        for (std::function<void()>& action : std::exchange(State().afterDialogs, {}))
            wxTheApp->CallAfter([action = std::move(action)] { OnceNoDialogIsUp(action); });
    }
}

class InFrontHook final : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        DialogUp();
        // A message box builds its toolkit window when it shows, from its
        // own style.
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            box->SetMessageDialogStyle(box->GetMessageDialogStyle() | wxSTAY_ON_TOP);
        else
            SetOnTop(*dialog, true);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { DialogGone(); }
};

// The toolkit's modal flag: it grabs the input while the window shows.
// wxWidgets sets it only around a loop of its own (ShowModal); the flag is
// set on the toolkit's window here (no GTK headers in the build).
void TakeInput(wxTopLevelWindow& dialog)
{
    using SetModal = void (*)(void* window, int modal);
    static const auto setModal = reinterpret_cast<SetModal>(
        platform::LibrarySymbol(platform::OpenLibrary("libgtk-3.so.0"), "gtk_window_set_modal"));
    if (setModal && dialog.GetHandle())
        setModal(dialog.GetHandle(), 1);
}

} // namespace

std::unique_ptr<wxModalDialogHook> KeepModalDialogsInFront()
{
    auto hook = std::make_unique<InFrontHook>();
    hook->Register();
    return hook;
}

InFront::InFront(wxTopLevelWindow& dialog)
{
    DialogUp();
    SetOnTop(dialog, true);
    TakeInput(dialog);
}

InFront::~InFront()
{
    DialogGone();
}

void OnceNoDialogIsUp(std::function<void()> action)
{
    wxTheApp->CallAfter([action = std::move(action)] {
        if (State().dialogsUp == 0)
            action();
        else
            State().afterDialogs.push_back(action);
    });
}

void KeepOnTopBesideDialogs(wxTopLevelWindow& window)
{
    std::vector<wxWeakRef<wxTopLevelWindow>>& tools = State().tools;
    if (std::none_of(tools.begin(), tools.end(), [&window](const auto& tool) { return tool == &window; }))
        tools.emplace_back(&window);
    SetOnTop(window, State().dialogsUp == 0);
}

} // namespace vistaro
