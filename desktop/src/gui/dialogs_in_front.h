// Modal dialogs stay in front of every window of the program while they are
// up: above the colorimetry window and above the image windows and the main
// window, which the operator may still click (the window manager raises
// them) while a dialog waits for its answer.
#pragma once

#include <functional>
#include <memory>

class wxModalDialogHook;
class wxTopLevelWindow;

namespace vistaro {

// Keeps every dialog shown modally (message boxes, file choosers, the
// program's dialogs, a plug-in's) on top while the returned hook lives. A
// dialog that another hook answers instead of showing it is not up, in
// whatever order the hooks are asked.
std::unique_ptr<wxModalDialogHook> KeepModalDialogsInFront();

// The same for a dialog that is modal without ShowModal (a progress dialog
// that disables the other windows while it shows), while the object lives.
// It also takes the toolkit's input meanwhile, as a dialog shown modally
// does: a window that keeps its look while disabled (the colorimetry window)
// gets no clicks or keys.
class InFront {
public:
    explicit InFront(wxTopLevelWindow& dialog);
    ~InFront();
    InFront(const InFront&) = delete;
    InFront& operator=(const InFront&) = delete;
};

// Keeps a tool window (the colorimetry window) on top of the program's
// other windows, except while a modal dialog is up: windows kept on top
// share one layer, where the last one clicked would hide the dialog, so it
// gives way then and takes its place back when the last dialog has gone.
void KeepOnTopBesideDialogs(wxTopLevelWindow& window);

// Runs `action` on the GUI thread once the current event has been handled
// and no modal dialog or box is up (the error policy's box for what the
// event threw included): a window that takes the keys back then is what the
// window manager activates, with the operator's last answer as the time of
// the request.
void OnceNoDialogIsUp(std::function<void()> action);

} // namespace vistaro
