// The toolkit's "Please wait" progress dialog behind background jobs.
#pragma once

#include <functional>
#include <memory>

#include "core/work.h"

class wxWindow;

namespace vistaro {

// "Please wait" with the job's message, range 100, application-modal,
// hidden when done; smooth for image I/O. Returns once the box is painted
// (at most a second later), so that the job starts behind a box on the
// screen. Destroyed with the object.
std::unique_ptr<WaitUi> MakeWaitDialog(const WaitSpec& spec, wxWindow* parent);

// Installs the dialog as the jobs' wait UI. CWork's dialog has no parent;
// CImageIO's is parented to mainWindow(), called before the worker starts.
void InstallWaitDialogs(std::function<wxWindow*()> mainWindow);

} // namespace vistaro
