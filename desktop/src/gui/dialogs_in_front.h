// Modal dialogs stay in front of every window of the program while they are
// up: above the colorimetry window, which is kept on top, and above the
// image windows, which the operator may still click (the window manager
// raises them) while a dialog waits for its answer.
#pragma once

#include <memory>

class wxModalDialogHook;
class wxTopLevelWindow;

namespace vistaro {

// Keeps every dialog shown modally (message boxes, file choosers, the
// program's dialogs, a plug-in's) on top while the returned hook lives.
std::unique_ptr<wxModalDialogHook> KeepModalDialogsInFront();

// The same for a dialog that is modal without ShowModal (a progress dialog
// that disables the other windows while it shows).
void KeepInFront(wxTopLevelWindow& dialog);

} // namespace vistaro
