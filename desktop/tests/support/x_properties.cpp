#include "vistaro_test/x_properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

#include "vistaro_test/await.h"

namespace vistaro_test {

namespace {

int Ignore(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

IgnoredXErrors::IgnoredXErrors(Display* display) : m_display(display), m_previous(XSetErrorHandler(&Ignore)) {}

IgnoredXErrors::~IgnoredXErrors()
{
    if (m_display)
        XSync(m_display, False);
    XSetErrorHandler(m_previous);
}

namespace {

// Reads a property of `type` and hands `use` its items (their format in
// bits, their count, the data) when it has any.
template <typename Use>
void ReadProperty(Display* display, unsigned long window, const char* property, Atom type, Use use)
{
    const IgnoredXErrors ignored(display);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 4096, False, type, &actual,
                           &format, &count, &after, &data) == Success &&
        data)
        use(format, count, data);
    if (data)
        XFree(data);
}

} // namespace

std::vector<unsigned long> XProperties::Values(unsigned long window, const char* property, unsigned long type) const
{
    std::vector<unsigned long> values;
    if (m_display)
        ReadProperty(m_display, window, property, type, [&values](int format, unsigned long count, unsigned char* data) {
            if (format == 32)
                values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        });
    return values;
}

std::vector<unsigned long> XProperties::Windows(unsigned long window, const char* property) const
{
    return Values(window, property, XA_WINDOW);
}

unsigned long XProperties::Window(unsigned long window, const char* property) const
{
    const std::vector<unsigned long> windows = Windows(window, property);
    return windows.empty() ? 0 : windows[0];
}

std::vector<unsigned long> XProperties::Atoms(unsigned long window, const char* property) const
{
    return Values(window, property, XA_ATOM);
}

bool XProperties::Holds(unsigned long window, const char* property, const char* atom) const
{
    if (!m_display)
        return false;
    const std::vector<unsigned long> atoms = Atoms(window, property);
    return std::find(atoms.begin(), atoms.end(), XInternAtom(m_display, atom, False)) != atoms.end();
}

std::string XProperties::Text(unsigned long window, const char* property) const
{
    std::string text;
    if (m_display)
        ReadProperty(m_display, window, property, XInternAtom(m_display, "UTF8_STRING", False),
                     [&text](int format, unsigned long count, unsigned char* data) {
                         if (format == 8)
                             text.assign(reinterpret_cast<char*>(data), count);
                     });
    return text;
}

std::vector<unsigned long> XProperties::Numbers(unsigned long window, const char* property) const
{
    return Values(window, property, XA_CARDINAL);
}

bool XProperties::ManagerRuns() const
{
    if (!m_display)
        return false;
    const unsigned long check = Window(DefaultRootWindow(m_display), "_NET_SUPPORTING_WM_CHECK");
    return check && Window(check, "_NET_SUPPORTING_WM_CHECK") == check;
}

bool XProperties::SyncWithManager() const
{
    // The manager answers _NET_REQUEST_FRAME_EXTENTS for a window it does
    // not manage by setting _NET_FRAME_EXTENTS on it; it handles its events
    // in order, so by then it has handled all that reached it before. The
    // request goes again while no answer has come: a manager that read it
    // while starting waits for the next event before it handles the ones
    // it holds (openbox does).
    if (!m_display)
        return false;
    Display* display = m_display;
    const ::Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, probe, PropertyChangeMask);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    const bool answered = AwaitWithoutToolkit([&] {
        XEvent event;
        while (XCheckTypedWindowEvent(display, probe, PropertyNotify, &event))
            if (event.xproperty.atom == extents)
                return true;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &request);
        XFlush(display);
        return false;
    });
    XDestroyWindow(display, probe);
    XSync(display, False);
    XEvent gone;
    while (XCheckTypedWindowEvent(display, probe, PropertyNotify, &gone)) {
    }
    return answered;
}

namespace {

struct Shared {
    std::recursive_mutex lock;
    Display* display = nullptr;
    std::string name;
};

Shared& Kit()
{
    static Shared shared;
    return shared;
}

} // namespace

XConnection::XConnection() : m_lock(Kit().lock), m_display(nullptr)
{
    Shared& kit = Kit();
    const char* name = std::getenv("DISPLAY");
    const std::string wanted = name ? name : "";
    // A connection to a server $DISPLAY no longer names is left as it is:
    // closing it would talk to a server that may have gone.
    if (!kit.display || kit.name != wanted) {
        kit.display = XOpenDisplay(nullptr);
        kit.name = wanted;
    }
    m_display = kit.display;
}

unsigned long XConnection::Root() const
{
    return m_display ? DefaultRootWindow(m_display) : 0;
}

} // namespace vistaro_test
