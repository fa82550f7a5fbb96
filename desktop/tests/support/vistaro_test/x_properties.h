// What the X server and a window manager record of the windows of a display,
// as the tests read it: window properties and the connection the kit reads
// them on. For sources that use Xlib themselves.
#pragma once

#include <X11/Xlib.h>

#include <mutex>
#include <string>
#include <vector>

namespace vistaro_test {

// X errors ignored while the object lives (a window that went meanwhile);
// the handler before it is restored once the connection has caught up.
class IgnoredXErrors {
public:
    explicit IgnoredXErrors(Display* display);
    ~IgnoredXErrors();
    IgnoredXErrors(const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator=(const IgnoredXErrors&) = delete;

private:
    Display* m_display;
    XErrorHandler m_previous;
};

// The properties of windows read on a connection (null: nothing is read).
// Every query ignores the X errors of a window gone meanwhile.
class XProperties {
public:
    explicit XProperties(Display* display) : m_display(display) {}

    // The windows a property lists (_NET_CLIENT_LIST_STACKING), in its
    // order; the first of them, or 0.
    std::vector<unsigned long> Windows(unsigned long window, const char* property) const;
    unsigned long Window(unsigned long window, const char* property) const;
    // The atoms a property lists (XdndAware's version is its first).
    std::vector<unsigned long> Atoms(unsigned long window, const char* property) const;
    // Whether an atom list (_NET_WM_STATE) holds the atom named `atom`.
    bool Holds(unsigned long window, const char* property, const char* atom) const;
    // A UTF-8 text (_NET_WM_NAME); "" when the window has none.
    std::string Text(unsigned long window, const char* property) const;
    // A list of numbers (_NET_FRAME_EXTENTS); empty when the window has none.
    std::vector<unsigned long> Numbers(unsigned long window, const char* property) const;

    // Whether a window manager runs on the display: the root names a check
    // window that names itself (_NET_SUPPORTING_WM_CHECK).
    bool ManagerRuns() const;
    // Returns once the window manager has handled every event that reached
    // the server before the call (it answers a request sent now); false
    // when it did not answer within a wait's limit. Other events of the
    // connection stay queued.
    bool SyncWithManager() const;

private:
    std::vector<unsigned long> Values(unsigned long window, const char* property, unsigned long type) const;

    Display* m_display;
};

// The process's own connection to $DISPLAY, apart from the toolkit's, for
// what the tests ask the server (properties, places, pixels): opened on
// first use (again when $DISPLAY names another server) and kept for the
// process's life; one caller at a time while the object lives.
class XConnection {
public:
    XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // Null when the display cannot be opened.
    Display* get() const { return m_display; }
    XProperties Properties() const { return XProperties(m_display); }
    unsigned long Root() const;

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    Display* m_display;
};

} // namespace vistaro_test
