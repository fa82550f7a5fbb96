#include "vistaro_test/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dlfcn.h>

#include <wx/app.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <thread>

#include "vistaro_test/child_process.h"

namespace vistaro_test {

namespace {

// The toolkit's GTK and GDK calls, found in the process (no GTK headers
// here).
template <typename Function>
Function Toolkit(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

// A connection of its own, so the toolkit's is not disturbed; X errors
// (a check window that is gone) are ignored while it is open, the
// toolkit's handler restored after.
class Connection {
public:
    Connection() : m_display(XOpenDisplay(nullptr)), m_handler(XSetErrorHandler(&Ignore)) {}
    ~Connection()
    {
        if (m_display) {
            XSync(m_display, False);
            XCloseDisplay(m_display);
        }
        XSetErrorHandler(m_handler);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* get() const { return m_display; }

    // The windows a property of `window` lists.
    std::vector<unsigned long> Windows(Window window, const char* property) const
    {
        std::vector<unsigned long> windows;
        if (!m_display)
            return windows;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, property, False), 0, 4096, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && format == 32)
            windows.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        if (data)
            XFree(data);
        return windows;
    }

private:
    static int Ignore(Display*, XErrorEvent*) { return 0; }

    Display* m_display;
    XErrorHandler m_handler;
};

void Xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    RunWithin(arguments);
}

// The child of the root that holds `window` (the manager's frame around a
// managed one), or None.
Window FrameOf(Display* display, Window window)
{
    for (;;) {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            return window;
        window = parent;
    }
}

} // namespace

bool WindowManagerRuns()
{
    const Connection x;
    if (!x.get())
        return false;
    const std::vector<unsigned long> check = x.Windows(DefaultRootWindow(x.get()), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty())
        return false;
    const std::vector<unsigned long> self = x.Windows(check[0], "_NET_SUPPORTING_WM_CHECK");
    return !self.empty() && self[0] == check[0];
}

WindowManager::WindowManager()
{
    if (WindowManagerRuns())
        return;
    // A manager that quits while it starts (its display busy) is started
    // again.
    for (int attempt = 0; attempt < 3 && !m_started; ++attempt) {
        ChildProcess::Options quiet; // its messages (a missing menu file) are no test's
        quiet.quiet = true;
        m_started = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"}, quiet);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_started->Running() && !WindowManagerRuns() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!m_started->Running() || !WindowManagerRuns())
            m_started.reset();
    }
}

WindowManager::~WindowManager() = default;

std::vector<unsigned long> StackingOrder()
{
    const Connection x;
    return x.Windows(DefaultRootWindow(x.get()), "_NET_CLIENT_LIST_STACKING");
}

unsigned long TopXWindow()
{
    const std::vector<unsigned long> order = StackingOrder();
    return order.empty() ? 0 : order.back();
}

unsigned long ActiveXWindow()
{
    const Connection x;
    const std::vector<unsigned long> active = x.Windows(DefaultRootWindow(x.get()), "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active[0];
}

unsigned long XWindowOf(wxWindow& window)
{
    using WidgetWindow = void* (*)(void*);
    using WindowXid = unsigned long (*)(void*);
    static const auto widgetWindow = Toolkit<WidgetWindow>("gtk_widget_get_window");
    static const auto xid = Toolkit<WindowXid>("gdk_x11_window_get_xid");
    void* widget = window.GetHandle();
    if (!widgetWindow || !xid || !widget)
        return 0;
    void* native = widgetWindow(widget);
    return native ? xid(native) : 0;
}

std::string XWindowTitle(unsigned long window)
{
    const Connection x;
    std::string title;
    if (!x.get())
        return title;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.get(), window, XInternAtom(x.get(), "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(x.get(), "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data)
        XFree(data);
    return title;
}

wxRect XScreenRect(unsigned long window)
{
    const Connection x;
    XWindowAttributes attributes{};
    if (!x.get() || !XGetWindowAttributes(x.get(), window, &attributes))
        return {};
    int left = 0, top = 0;
    Window child = None;
    XTranslateCoordinates(x.get(), window, DefaultRootWindow(x.get()), 0, 0, &left, &top, &child);
    return {left, top, attributes.width, attributes.height};
}

std::string StackingText()
{
    std::string text;
    for (const unsigned long window : StackingOrder())
        text += (text.empty() ? "\"" : ", \"") + XWindowTitle(window) + "\"";
    return "[" + text + "]";
}

bool KeptAbove(unsigned long window)
{
    const Connection x;
    if (!x.get())
        return false;
    const Atom above = XInternAtom(x.get(), "_NET_WM_STATE_ABOVE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool kept = false;
    if (XGetWindowProperty(x.get(), window, XInternAtom(x.get(), "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* states = reinterpret_cast<const unsigned long*>(data);
        kept = std::find(states, states + count, above) != states + count;
    }
    if (data)
        XFree(data);
    return kept;
}

bool Viewable(unsigned long window)
{
    const Connection x;
    XWindowAttributes attributes{};
    return x.get() && XGetWindowAttributes(x.get(), window, &attributes) && attributes.map_state == IsViewable;
}

bool SyncWithManager(std::chrono::milliseconds limit)
{
    // The manager answers _NET_REQUEST_FRAME_EXTENTS for a window it does
    // not manage by setting _NET_FRAME_EXTENTS on it; it handles its events
    // in order, so by then it has handled all that reached it before.
    const Connection x;
    Display* display = x.get();
    if (!display)
        return false;
    const Window root = DefaultRootWindow(display);
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display, probe, PropertyChangeMask);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
    bool answered = false;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!answered && std::chrono::steady_clock::now() < end) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, probe, PropertyNotify, &event))
            answered = event.xproperty.atom == extents;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XDestroyWindow(display, probe);
    return answered;
}

std::string NotYetManaged(wxWindow& window)
{
    const std::string title = "\"" + window.GetLabel().utf8_string() + "\"";
    const unsigned long x = XWindowOf(window);
    if (!x)
        return title + ": no X window";
    const std::vector<unsigned long> order = StackingOrder();
    if (std::find(order.begin(), order.end(), x) == order.end())
        return title + ": not managed";
    if (!Viewable(x))
        return title + ": managed, not shown";
    return {};
}

Redrawn::Redrawn(wxWindow& window) : m_drawn(std::make_shared<bool>(false))
{
    using Callback = void (*)();
    using Destroy = void (*)(void*, void*);
    using Connect = unsigned long (*)(void*, const char*, Callback, void*, Destroy, int);
    using QueueDraw = void (*)(void*);
    static const auto connect = Toolkit<Connect>("g_signal_connect_data");
    static const auto queueDraw = Toolkit<QueueDraw>("gtk_widget_queue_draw");
    void* widget = window.GetHandle();
    if (!connect || !queueDraw || !widget)
        return;
    // After the window's own handler ("draw": widget, cairo context, data);
    // the handler's copy of the flag goes with the widget.
    const auto drawn = +[](void*, void*, void* flag) -> int {
        **static_cast<std::shared_ptr<bool>*>(flag) = true;
        return 0;
    };
    const auto release = +[](void* flag, void*) { delete static_cast<std::shared_ptr<bool>*>(flag); };
    connect(widget, "draw", reinterpret_cast<Callback>(drawn), new std::shared_ptr<bool>(m_drawn), release,
            1 /* G_CONNECT_AFTER */);
    queueDraw(widget);
}

bool Redrawn::operator()() const
{
    using Default = void* (*)();
    using Sync = void (*)(void*);
    static const auto display = Toolkit<Default>("gdk_display_get_default");
    static const auto sync = Toolkit<Sync>("gdk_display_sync");
    if (!*m_drawn || !display || !sync)
        return false;
    // The toolkit's drawing requests have reached the server.
    sync(display());
    return true;
}

std::string AwaitManaged(const std::vector<wxWindow*>& windows, std::chrono::milliseconds limit)
{
    const auto missing = [&windows] {
        for (wxWindow* window : windows)
            if (std::string lack = NotYetManaged(*window); !lack.empty())
                return lack;
        return std::string();
    };
    const auto end = std::chrono::steady_clock::now() + limit;
    const auto wait = [&end](const std::function<bool()>& done) {
        while (!done() && std::chrono::steady_clock::now() < end) {
            wxTheApp->Yield(true);
            wxMilliSleep(5);
        }
        return done();
    };
    const std::string within = " within " + std::to_string(limit.count() / 1000) + " s";
    std::string lack;
    if (!wait([&] { return (lack = missing()).empty(); }))
        return lack + within;
    std::vector<Redrawn> drawn;
    for (wxWindow* window : windows)
        drawn.emplace_back(*window);
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (!wait([&] { return drawn[i](); }))
            return "\"" + windows[i]->GetLabel().utf8_string() + "\": not drawn by the toolkit" + within;
    return SyncWithManager() ? std::string() : "the window manager did not answer";
}

bool UncoveredPoint(unsigned long window, wxPoint& point)
{
    const std::vector<unsigned long> order = StackingOrder();
    const auto place = std::find(order.begin(), order.end(), window);
    const Connection x;
    if (!x.get() || place == order.end())
        return false;
    std::vector<wxRect> above;
    for (auto other = place + 1; other != order.end(); ++other) {
        if (!Viewable(*other))
            continue;
        const Window frame = FrameOf(x.get(), *other);
        XWindowAttributes attributes{};
        if (frame && XGetWindowAttributes(x.get(), frame, &attributes))
            above.emplace_back(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                               attributes.height + 2 * attributes.border_width);
    }
    const wxRect area = XScreenRect(window).Intersect(wxRect(wxGetDisplaySize()));
    // A grid over the window, from its middle out.
    for (int step = 0; step < 8; ++step)
        for (int row = 0; row <= step; ++row)
            for (int column = 0; column <= step; ++column) {
                const wxPoint candidate(area.x + area.width * (2 * column + 1) / (2 * (step + 1)),
                                        area.y + area.height * (2 * row + 1) / (2 * (step + 1)));
                if (std::none_of(above.begin(), above.end(),
                                 [&candidate](const wxRect& rect) { return rect.Contains(candidate); })) {
                    point = candidate;
                    return true;
                }
            }
    return false;
}

void ClickAt(wxPoint point)
{
    Xdotool({"mousemove", std::to_string(point.x), std::to_string(point.y), "click", "1"});
}

void PressKeys(const std::string& keys)
{
    Xdotool({"key", keys});
}

bool ActivateXWindow(unsigned long window)
{
    Xdotool({"windowactivate", std::to_string(window)});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ActiveXWindow() != window && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ActiveXWindow() == window;
}

} // namespace vistaro_test
