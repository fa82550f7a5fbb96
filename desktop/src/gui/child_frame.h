// Child frames of the main window, and the table window.
#pragma once

#include <wx/grid.h>

#include "gui/command_frame.h"

namespace vistaro {

// A frame above the main window (GetMainFrame), shown at once; its menu
// comes from its owner through InstallMenu.
class CChildFrameClass : public CommandFrame {
public:
    explicit CChildFrameClass(const wxString& title);
};

// A grid filling the frame; the creator fills it. The standard close id
// closes it (forced).
class CTableWindow final : public CChildFrameClass {
public:
    explicit CTableWindow(const wxString& title);
    wxGrid* Grid() const { return m_grid; }

private:
    wxGrid* m_grid = nullptr;
};

} // namespace vistaro
