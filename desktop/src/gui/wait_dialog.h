// The toolkit's "Please wait" progress dialog behind background jobs.
#pragma once

#include <functional>
#include <memory>

#include "core/work.h"

class wxTopLevelWindow;
class wxWindow;

namespace vistaro {

// "Please wait" with the job's message, range 100, application-modal,
// hidden when done; smooth for image I/O. Destroyed with the object.
std::unique_ptr<WaitUi> MakeWaitDialog(const WaitSpec& spec, wxWindow* parent);

// A box that disables the program's other windows while it shows (the
// wait dialog, the scan's progress box) also takes their input then, as a
// dialog shown modally does: a window that keeps its look while disabled
// (the colorimetry window) gets no clicks or keys meanwhile.
void TakeInputWhileShown(wxTopLevelWindow& box);

// Installs the dialog as the jobs' wait UI. CWork's dialog has no parent;
// CImageIO's is parented to mainWindow(), called before the worker starts.
void InstallWaitDialogs(std::function<wxWindow*()> mainWindow);

} // namespace vistaro
