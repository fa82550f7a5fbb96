// A window manager on the test's X display, and what it tells of the
// windows: stacking, focus and dialog placement show only under one.
#pragma once

#include <wx/gdicmn.h>

#include <memory>
#include <string>
#include <vector>

class wxDialog;
class wxWindow;

namespace vistaro_test {

class ChildProcess;

// Whether a window manager runs on $DISPLAY (the root names a check window
// that names itself).
bool WindowManagerRuns();

// A window manager on $DISPLAY while the object lives: the one running
// there, else openbox, started here, waited for until it manages windows
// and stopped at the end (or with the thread that made it), so tests for a
// screen without one see none.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    std::unique_ptr<ChildProcess> m_started; // the openbox started here
};

// The managed windows, bottom to top (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> StackingOrder();

// The managed window on top of all, or 0.
unsigned long TopXWindow();

// The titles of the managed windows, bottom to top, for messages.
std::string StackingText();

// The window the manager made active (_NET_ACTIVE_WINDOW), or 0.
unsigned long ActiveXWindow();

// The X window of a toolkit top-level window (its native one for the
// toolkit's own dialogs), or 0 while it has none.
unsigned long XWindowOf(wxWindow& window);

// A window's title as the manager shows it, for messages.
std::string XWindowTitle(unsigned long window);

// Where the X server has a window on the screen (its client area).
wxRect XScreenRect(unsigned long window);
// The same with the frame the window manager put round it
// (_NET_FRAME_EXTENTS; none before it did).
wxRect XFrameRect(unsigned long window);

// Whether the window is kept above others (_NET_WM_STATE_ABOVE, as the
// manager records it): a window on top of its own, not by its place among
// transients.
bool KeptAbove(unsigned long window);

// Whether the server has a managed window where its frame was asked to be
// (`place`, the frame's top left): its client area lies within the
// manager's decorations from there.
bool ShownAt(unsigned long window, wxPoint place);

// Asks the manager to move a managed window's frame to `place`; true once
// the server has it there. The toolkit does not run meanwhile.
bool MoveXWindow(unsigned long window, wxPoint place);

// Whether the server shows the window (it and its parents are mapped).
bool Viewable(unsigned long window);

// Whether the window has the keys: the X input focus is on it or a window
// inside it.
bool HasKeys(unsigned long window);

// Returns once the window manager has handled every event that reached the
// server before the call (it answers a request sent now); false when it did
// not answer within the limit.
bool SyncWithManager();

// What a window still lacks to be shown under the manager, or "" when it
// has it all: an X window, managed (in the manager's stacking) and viewable.
std::string NotYetManaged(wxWindow& window);

// Whether the toolkit has drawn a top-level window (its own or a native
// dialog) since the object asked it to draw it again, and the X server has
// what it drew. Until then a window just mapped shows what lay beneath it.
// The object watches the window's drawing while it lives.
class Redrawn {
public:
    explicit Redrawn(wxWindow& window);
    ~Redrawn();
    Redrawn(Redrawn&&) noexcept;
    Redrawn& operator=(Redrawn&&) noexcept;
    bool operator()() const;

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

// Waits, the toolkit running, until the manager manages and the server
// shows each window, the toolkit has drawn it and the manager has handled
// all that came before; "" then, else what did not happen within the limit
// ("within 10 s: <title>: not managed").
std::string AwaitManaged(const std::vector<wxWindow*>& windows);

// A point of a window on the screen that no window above it covers (the
// manager's frames included), or nothing.
bool UncoveredPoint(unsigned long window, wxPoint& point);

// Real input through the X server (XTest, by xdotool), as an operator's:
// a left click at a screen point, a drag with the left button held from one
// screen point to another, keys such as "Escape" or "alt+F4", and the
// manager asked to activate a window. Each returns once the server has the
// events; the toolkit does not run meanwhile. ActivateXWindow waits until
// the manager made it active and says whether it did.
void ClickAt(wxPoint point);
void DragFromTo(wxPoint from, wxPoint to);
void PressKeys(const std::string& keys);
bool ActivateXWindow(unsigned long window);

// Asks the manager to close a managed window, as its close box does
// (_NET_CLOSE_WINDOW: the window's program gets the request to close it,
// WM_DELETE_WINDOW); a window of another program too. Returns once the
// server has the request; nothing is typed or clicked.
void CloseXWindow(unsigned long window);

// Ends a modal dialog that its answers did not end: the toolkit's own (a
// message box, a file chooser) through the toolkit's response to its close
// box, the program's through EndModal.
void EndModalDialog(wxDialog& dialog);

} // namespace vistaro_test
