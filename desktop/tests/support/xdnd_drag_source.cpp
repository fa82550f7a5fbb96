// xdnd_drag_source <x> <y> <file>...: drags the files, as another program
// on the display would, onto the window under the point (root coordinates)
// by the X drag-and-drop protocol (XDND), without moving the pointer. It
// owns XdndSelection on a window of its own, sends XdndEnter, XdndPosition
// and, once the target accepts, XdndDrop to the top-level window under the
// point that announces XdndAware, hands the files out as a text/uri-list
// when asked and waits for XdndFinished. Each step waits at most a wait's
// limit. Prints "target <window>" once it has one, then "finished" (exit 0)
// or "failed: <what>" (exit 1).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vistaro_test/await.h"
#include "vistaro_test/x_properties.h"

namespace {

// The protocol's version this source speaks.
constexpr unsigned long SourceVersion = 5;

struct Atoms {
    Atom aware, selection, enter, position, status, leave, drop, finished, copy, uriList;
};

Atoms InternAtoms(Display* display)
{
    const char* names[] = {"XdndAware", "XdndSelection", "XdndEnter",  "XdndPosition",   "XdndStatus",
                           "XdndLeave", "XdndDrop",      "XdndFinished", "XdndActionCopy", "text/uri-list"};
    Atom atoms[std::size(names)];
    XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7], atoms[8], atoms[9]};
}

// A file's URI: its bytes outside the unreserved set, '/' apart, as %XX.
std::string FileUri(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

class DragSource {
public:
    DragSource(Display* display, std::string uriList)
        : m_display(display), m_root(DefaultRootWindow(display)), m_atoms(InternAtoms(display)),
          m_uriList(std::move(uriList))
    {
        m_window = XCreateSimpleWindow(display, m_root, -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(display, m_window, PropertyChangeMask);
        m_time = ServerTime();
        XSetSelectionOwner(display, m_atoms.selection, m_window, m_time);
        if (XGetSelectionOwner(display, m_atoms.selection) != m_window)
            throw std::runtime_error("XdndSelection could not be owned");
    }

    // The top-level window under the point that takes drops, and the
    // protocol's version it speaks; 0 when there is none.
    Window TargetAt(int x, int y, unsigned long& version) const
    {
        const vistaro_test::XProperties properties(m_display);
        const vistaro_test::IgnoredXErrors ignored(m_display);
        Window parent = m_root, child = 0;
        int inX = 0, inY = 0;
        while (XTranslateCoordinates(m_display, m_root, parent, x, y, &inX, &inY, &child) && child) {
            const std::vector<unsigned long> aware = properties.Atoms(child, "XdndAware");
            if (!aware.empty()) {
                version = aware[0];
                return child;
            }
            parent = child;
        }
        return 0;
    }

    void Drag(Window target, unsigned long targetVersion, int x, int y)
    {
        const unsigned long version = std::min(SourceVersion, targetVersion);
        if (version < 3)
            throw std::runtime_error("the target speaks XDND version " + std::to_string(targetVersion));
        Send(target, m_atoms.enter, {m_window, version << 24, m_atoms.uriList, None, None});
        Send(target, m_atoms.position,
             {m_window, 0, (static_cast<unsigned long>(x) << 16) | static_cast<unsigned long>(y), m_time,
              m_atoms.copy});
        const XClientMessageEvent status = Await(target, m_atoms.status, "XdndStatus");
        if (!(status.data.l[1] & 1)) {
            Send(target, m_atoms.leave, {m_window, 0, 0, 0, 0});
            throw std::runtime_error("the target does not accept the files here (XdndStatus)");
        }
        Send(target, m_atoms.drop, {m_window, 0, m_time, 0, 0});
        const XClientMessageEvent finished = Await(target, m_atoms.finished, "XdndFinished");
        if (version >= 5 && !(finished.data.l[1] & 1))
            throw std::runtime_error("the target refused the drop (XdndFinished)");
        if (!m_handedOut)
            throw std::runtime_error("the target finished without asking for the files");
    }

private:
    // A time of the server's (a property change's): XConvertSelection
    // refuses requests older than the selection's owner.
    Time ServerTime()
    {
        const Atom property = XInternAtom(m_display, "_VISTARO_TEST_TIME", False);
        XChangeProperty(m_display, m_window, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
        Time time = CurrentTime;
        Await([&](const XEvent& event) {
            if (event.type != PropertyNotify || event.xproperty.window != m_window)
                return false;
            time = event.xproperty.time;
            return true;
        });
        if (time == CurrentTime)
            throw std::runtime_error(vistaro_test::WithinLimit("no time from the server"));
        return time;
    }

    void Send(Window target, Atom type, const std::vector<unsigned long>& data)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = m_display;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        for (std::size_t i = 0; i < data.size(); ++i)
            event.xclient.data.l[i] = static_cast<long>(data[i]);
        XSendEvent(m_display, target, False, NoEventMask, &event);
        XFlush(m_display);
    }

    // The message of `type` from `target`; requests for the selection are
    // answered meanwhile.
    XClientMessageEvent Await(Window target, Atom type, const char* name)
    {
        XClientMessageEvent message{};
        const bool arrived = Await([&](const XEvent& event) {
            if (event.type != ClientMessage || event.xclient.message_type != type ||
                static_cast<Window>(event.xclient.data.l[0]) != target)
                return false;
            message = event.xclient;
            return true;
        });
        if (!arrived)
            throw std::runtime_error(vistaro_test::WithinLimit(std::string("no ") + name + " from the target"));
        return message;
    }

    bool Await(const std::function<bool(const XEvent&)>& wanted)
    {
        bool found = false;
        vistaro_test::AwaitWithoutToolkit([&] {
            while (!found && XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == SelectionRequest)
                    Answer(event.xselectionrequest);
                else
                    found = wanted(event);
            }
            return found;
        });
        return found;
    }

    // The files for a text/uri-list request of XdndSelection; a refusal
    // (no property) for any other.
    void Answer(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = m_display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.selection == m_atoms.selection && request.target == m_atoms.uriList) {
            const Atom property = request.property != None ? request.property : request.target;
            XChangeProperty(m_display, request.requestor, property, m_atoms.uriList, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(m_uriList.data()),
                            static_cast<int>(m_uriList.size()));
            reply.xselection.property = property;
            m_handedOut = true;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
        XFlush(m_display);
    }

    Display* m_display;
    Window m_root;
    Atoms m_atoms;
    std::string m_uriList;
    Window m_window = 0;
    Time m_time = CurrentTime;
    bool m_handedOut = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <x> <y> <file>...\n", argv[0]);
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    std::string uriList;
    for (int i = 3; i < argc; ++i)
        uriList += FileUri(argv[i]) + "\r\n";
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("failed: the display cannot be opened\n");
        return 1;
    }
    int result = 0;
    try {
        DragSource source(display, uriList);
        unsigned long version = 0;
        const Window target = source.TargetAt(x, y, version);
        if (!target) {
            const std::string point = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            throw std::runtime_error("no window under " + point + " takes drops");
        }
        std::printf("target 0x%lx\n", target);
        std::fflush(stdout);
        source.Drag(target, version, x, y);
        std::printf("finished\n");
    } catch (const std::runtime_error& failure) {
        std::printf("failed: %s\n", failure.what());
        result = 1;
    }
    XCloseDisplay(display);
    return result;
}
