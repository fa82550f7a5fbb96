#include "vistaro_test/window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/window.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace vistaro_test {

namespace {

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

void Run(const std::string& command)
{
    const int status = std::system(command.c_str());
    (void)status;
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

namespace {

// openbox started quietly (its messages, a missing menu file, are no
// test's), or 0.
pid_t StartOpenbox()
{
    char name[] = "openbox";
    char option[] = "--sm-disable";
    char* arguments[] = {name, option, nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, name, &quiet, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&quiet);
    return spawned == 0 ? pid : 0;
}

} // namespace

WindowManager::WindowManager()
    // A client of the server while the test runs: with none left (between
    // the checks below, before the program opens its display) the server
    // resets, and a manager starting then loses its connection and quits.
    : m_client(XOpenDisplay(nullptr))
{
    if (WindowManagerRuns())
        return;
    for (int attempt = 0; attempt < 3 && !m_started; ++attempt) {
        m_started = StartOpenbox();
        for (int i = 0; m_started && i < 500 && !WindowManagerRuns(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            int status = 0;
            if (waitpid(m_started, &status, WNOHANG) == m_started)
                m_started = 0; // it quit: start it again
        }
    }
}

WindowManager::~WindowManager()
{
    if (m_started) {
        kill(m_started, SIGTERM);
        int status = 0;
        waitpid(m_started, &status, 0);
    }
    if (m_client)
        XCloseDisplay(static_cast<Display*>(m_client));
}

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
    // The toolkit's GTK calls, found in the process (no GTK headers here).
    using WidgetWindow = void* (*)(void*);
    using WindowXid = unsigned long (*)(void*);
    static const auto widgetWindow = reinterpret_cast<WidgetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto xid = reinterpret_cast<WindowXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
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

void ClickAt(wxPoint point)
{
    Run("xdotool mousemove " + std::to_string(point.x) + " " + std::to_string(point.y) + " click 1");
}

void PressKeys(const std::string& keys)
{
    Run("xdotool key " + keys);
}

void ActivateXWindow(unsigned long window)
{
    Run("xdotool windowactivate " + std::to_string(window));
    for (int i = 0; i < 200 && ActiveXWindow() != window; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace vistaro_test
