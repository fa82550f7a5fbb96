#include "gui/dialogs_in_front.h"

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace vistaro {

namespace {

// A modal dialog or box up: a dialog as a hook saw it enter (keyed by the
// dialog) or a box kept in front (keyed by its InFront).
struct Up {
    const void* key;
    unsigned long serial;
};

// What is up and the tool windows that give way to it (GUI thread only).
struct Layers {
    std::vector<Up> up;
    unsigned long serial = 0;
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

// Records that `key` is up; returns the record's serial.
unsigned long Raised(const void* key)
{
    Layers& state = State();
    if (state.up.empty())
        SetToolsOnTop(false);
    state.up.push_back({key, ++state.serial});
    return state.serial;
}

// Forgets the last record of `key` (with `serial`, only that one); nothing
// when there is none, as for a dialog a hook saw leave but not enter. Once
// nothing is up the tools take their place back.
void Gone(const void* key, unsigned long serial = 0)
{
    std::vector<Up>& up = State().up;
    const auto record = std::find_if(up.rbegin(), up.rend(), [key, serial](const Up& entry) {
        return entry.key == key && (serial == 0 || entry.serial == serial);
    });
    if (record == up.rend())
        return;
    up.erase(std::next(record).base());
    if (up.empty()) {
        SetToolsOnTop(true);
        // Once the dialog's own loop has ended.
        for (std::function<void()>& action : std::exchange(State().afterDialogs, {}))
            wxTheApp->CallAfter([action = std::move(action)] { OnceNoDialogIsUp(action); });
    }
}

// Whether a dialog is on the screen: the program's own as wxWidgets shows
// them, the toolkit's own (a message box) while its toolkit window shows.
bool Showing(wxDialog& dialog)
{
    GtkWidget* widget = dialog.GetHandle();
    return dialog.IsShown() || (widget && gtk_widget_get_visible(widget));
}

class InFrontHook final : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override
    {
        const unsigned long serial = Raised(dialog);
        // A hook asked after this one may answer the dialog instead of
        // showing it, and then no hook sees it leave: a dialog not on the
        // screen once the events go on is not up.
        wxTheApp->CallAfter([shown = wxWeakRef<wxDialog>(dialog), key = static_cast<const void*>(dialog), serial] {
            if (!shown || !Showing(*shown))
                Gone(key, serial);
        });
        // A message box builds its toolkit window when it shows, from its
        // own style.
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            box->SetMessageDialogStyle(box->GetMessageDialogStyle() | wxSTAY_ON_TOP);
        else
            SetOnTop(*dialog, true);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override { Gone(dialog); }
};

// The toolkit's modal flag: it grabs the input while the window shows.
// wxWidgets sets it only around a loop of its own (ShowModal).
void TakeInput(wxTopLevelWindow& dialog)
{
    if (GtkWidget* widget = dialog.GetHandle())
        gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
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
    Raised(this);
    SetOnTop(dialog, true);
    TakeInput(dialog);
}

InFront::~InFront()
{
    Gone(this);
}

void OnceNoDialogIsUp(std::function<void()> action)
{
    wxTheApp->CallAfter([action = std::move(action)] {
        if (State().up.empty())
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
    SetOnTop(window, State().up.empty());
}

} // namespace vistaro
