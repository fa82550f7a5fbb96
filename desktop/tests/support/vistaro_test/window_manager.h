// A window manager on the test's X display, and what it tells of the
// windows: stacking, focus and dialog placement show only under one.
#pragma once

#include <wx/gdicmn.h>

#include <string>
#include <vector>

class wxWindow;

namespace vistaro_test {

// Whether a window manager runs on $DISPLAY (the root names a check window
// that names itself).
bool WindowManagerRuns();

// A window manager on $DISPLAY while the object lives: the one running
// there, else openbox, started here, waited for until it manages windows
// and stopped at the end, so tests for a screen without one see none.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    void* m_client;    // the connection that keeps the server from resetting
    int m_started = 0; // the process id of the openbox started here
};

// The managed windows, bottom to top (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> StackingOrder();

// The managed window on top of all, or 0.
unsigned long TopXWindow();

// The window the manager made active (_NET_ACTIVE_WINDOW), or 0.
unsigned long ActiveXWindow();

// The X window of a toolkit top-level window (its native one for the
// toolkit's own dialogs), or 0 while it has none.
unsigned long XWindowOf(wxWindow& window);

// A window's title as the manager shows it, for messages.
std::string XWindowTitle(unsigned long window);

// Where the X server has a window on the screen (its client area).
wxRect XScreenRect(unsigned long window);

// Real input through the X server (XTest, by xdotool), as an operator's:
// a left click at a screen point, keys such as "Escape" or "alt+F4", and
// the manager asked to activate a window. Each returns once the server has
// the events; the toolkit does not run meanwhile.
void ClickAt(wxPoint point);
void PressKeys(const std::string& keys);
void ActivateXWindow(unsigned long window);

} // namespace vistaro_test
