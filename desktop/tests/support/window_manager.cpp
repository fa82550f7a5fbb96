/*
 * Carries out the window-manager side of the test kit over the process's own X connection: each
 * query opens an XConnection for its own scope, reads EWMH properties through XProperties or
 * geometry through Xlib, and wraps window calls in IgnoredXErrors so a window that went meanwhile
 * yields 0, empty or false. Input goes through xdotool run as a child process, and waits go
 * through AwaitWithToolkit or AwaitWithoutToolkit. AwaitManaged chains the pieces in a fixed
 * order: managed and viewable first, then a Redrawn per window, then each drawing, then a round
 * trip with the manager.
 */
#include "vistaro_test/window_manager.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "vistaro_test/await.h"
#include "vistaro_test/child_process.h"
#include "vistaro_test/x_properties.h"

namespace vistaro_test {

namespace {

// The program name goes first; the call returns once xdotool ended or the wait's limit passed,
// whichever is sooner.
void Xdotool(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "xdotool");
    RunWithin(arguments, WaitLimit);
}

// The window's parent (None for the root); false when it cannot be read.
bool ParentOf(Display* display, Window window, Window& parent)
{
    Window root = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    // XQueryTree allocates the children list; only the parent is wanted, so the list is freed at
    // once.
    if (children)
        XFree(children);
    return true;
}

// The child of the root that holds `window` (the manager's frame around a
// managed one), or None.
Window FrameOf(Display* display, Window window)
{
    // Climbs one parent at a time; the window whose parent is the root is the outermost one, for a
    // managed window the manager's frame.
    for (;;) {
        Window parent = None;
        if (!ParentOf(display, window, parent))
            return None;
        if (parent == None || parent == DefaultRootWindow(display))
            return window;
        window = parent;
    }
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

bool WindowManagerRuns()
{
    return XConnection().Properties().ManagerRuns();
}

WindowManager::WindowManager()
{
    // A manager already running is used as it is, and m_started stays null.
    if (WindowManagerRuns())
        return;
    // A manager that quits while it starts (its display busy) is started
    // again.
    for (int attempt = 0; attempt < 3 && !m_started; ++attempt) {
        ChildProcess::Options quiet; // its messages (a missing menu file) are no test's
        quiet.quiet = true;
        m_started = std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"}, quiet);
        AwaitWithoutToolkit([this] { return !m_started->Running() || WindowManagerRuns(); }, 30s);
        // Checked again after the wait, since it also returns when its limit passes with neither
        // condition true.
        if (!m_started->Running() || !WindowManagerRuns())
            m_started.reset();
    }
    // Once answered, the manager handles what reaches it: a window mapped
    // at once after its start would otherwise wait for another event.
    if (m_started)
        SyncWithManager();
}

WindowManager::~WindowManager() = default;

std::vector<unsigned long> StackingOrder()
{
    const XConnection x;
    return x.Properties().Windows(x.Root(), "_NET_CLIENT_LIST_STACKING");
}

unsigned long TopXWindow()
{
    const std::vector<unsigned long> order = StackingOrder();
    return order.empty() ? 0 : order.back();
}

unsigned long ActiveXWindow()
{
    const XConnection x;
    return x.Properties().Window(x.Root(), "_NET_ACTIVE_WINDOW");
}

unsigned long XWindowOf(wxWindow& window)
{
    GtkWidget* widget = window.GetHandle();
    GdkWindow* native = widget ? gtk_widget_get_window(widget) : nullptr;
    // Zero while the widget has no GdkWindow yet, or when GDK does not run on X11.
    return native && GDK_IS_X11_WINDOW(native) ? GDK_WINDOW_XID(native) : 0;
}

std::string XWindowTitle(unsigned long window)
{
    return XConnection().Properties().Text(window, "_NET_WM_NAME");
}

wxRect XScreenRect(unsigned long window)
{
    const XConnection x;
    if (!x.get())
        return {};
    const IgnoredXErrors ignored(x.get());
    XWindowAttributes attributes{};
    int left = 0, top = 0;
    Window child = None;
    if (!XGetWindowAttributes(x.get(), window, &attributes) ||
        !XTranslateCoordinates(x.get(), window, x.Root(), 0, 0, &left, &top, &child))
        return {};
    return {left, top, attributes.width, attributes.height};
}

wxRect XFrameRect(unsigned long window)
{
    wxRect rect = XScreenRect(window);
    // Left, right, top, bottom.
    const std::vector<unsigned long> extents = XConnection().Properties().Numbers(window, "_NET_FRAME_EXTENTS");
    // Example: a client rect {100, 130, 400, 300} with extents 4, 4, 26, 4 gives {96, 104, 408,
    // 330}; a window without the property or without a rect is returned unchanged.
    if (extents.size() == 4 && !rect.IsEmpty()) {
        rect.x -= static_cast<int>(extents[0]);
        rect.width += static_cast<int>(extents[0] + extents[1]);
        rect.y -= static_cast<int>(extents[2]);
        rect.height += static_cast<int>(extents[2] + extents[3]);
    }
    return rect;
}

std::string StackingText()
{
    std::string text;
    for (const unsigned long window : StackingOrder())
        text += (text.empty() ? "" : ", ") + Quoted(XWindowTitle(window));
    return "[" + text + "]";
}

bool KeptAbove(unsigned long window)
{
    return XConnection().Properties().Holds(window, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE");
}

bool ShownAt(unsigned long window, wxPoint place)
{
    const wxRect client = XScreenRect(window);
    // The client area may lie up to 20 pixels left or right of the frame's corner and up to 80
    // below it, room for borders and a title bar; with place (100, 100), a client at (104, 128)
    // counts.
    return std::abs(client.x - place.x) <= 20 && client.y >= place.y && client.y <= place.y + 80;
}

bool MoveXWindow(unsigned long window, wxPoint place)
{
    {
        const XConnection x;
        if (!x.get())
            return false;
        const IgnoredXErrors ignored(x.get());
        XMoveWindow(x.get(), window, place.x, place.y);
    }
    return AwaitWithoutToolkit([window, place] { return ShownAt(window, place); }) && SyncWithManager();
}

bool Viewable(unsigned long window)
{
    const XConnection x;
    if (!x.get())
        return false;
    const IgnoredXErrors ignored(x.get());
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x.get(), window, &attributes) && attributes.map_state == IsViewable;
}

bool HasKeys(unsigned long window)
{
    const XConnection x;
    if (!x.get() || !window)
        return false;
    const IgnoredXErrors ignored(x.get());
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x.get(), &focus, &revert);
    // Walks from the focus window up through its parents; the root's parent is None, which ends
    // the walk, and PointerRoot means no window holds the focus.
    for (Window inside = focus; inside != None && inside != PointerRoot;) {
        if (inside == window)
            return true;
        if (!ParentOf(x.get(), inside, inside))
            return false;
    }
    return false;
}

bool SyncWithManager()
{
    const XConnection x;
    return x.Properties().SyncWithManager();
}

std::string NotYetManaged(wxWindow& window)
{
    const std::string title = Quoted(window.GetLabel().utf8_string());
    const unsigned long x = XWindowOf(window);
    // The checks run in order, so the message names only the first thing the window lacks.
    if (!x)
        return title + ": no X window";
    const std::vector<unsigned long> order = StackingOrder();
    if (std::find(order.begin(), order.end(), x) == order.end())
        return title + ": not managed";
    if (!Viewable(x))
        return title + ": managed, not shown";
    return {};
}

// The window's widget while it lives (cleared when the toolkit disposes of
// it), the handler this object connected to its drawing, and whether it ran.
struct Redrawn::Watch {
    GtkWidget* widget = nullptr;
    gulong handler = 0;
    bool drawn = false;
};

Redrawn::Redrawn(wxWindow& window) : m_watch(std::make_unique<Watch>())
{
    GtkWidget* widget = window.GetHandle();
    if (!widget)
        return;
    m_watch->widget = widget;
    // The weak pointer nulls widget when the toolkit destroys it, so the destructor then leaves
    // the signal alone.
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&m_watch->widget));
    // After the window's own handler.
    const auto drawn = +[](GtkWidget*, cairo_t*, gpointer watch) -> gboolean {
        static_cast<Watch*>(watch)->drawn = true;
        return FALSE;
    };
    // The handler gets the heap Watch, not this object, so moving a Redrawn keeps the pointer
    // valid.
    m_watch->handler = g_signal_connect_after(widget, "draw", G_CALLBACK(drawn), m_watch.get());
    // Asks for a fresh draw, so the flag tells of drawing after construction, not of an earlier
    // one.
    gtk_widget_queue_draw(widget);
}

Redrawn::~Redrawn()
{
    if (!m_watch || !m_watch->widget)
        return;
    if (g_signal_handler_is_connected(m_watch->widget, m_watch->handler))
        g_signal_handler_disconnect(m_watch->widget, m_watch->handler);
    g_object_remove_weak_pointer(G_OBJECT(m_watch->widget), reinterpret_cast<gpointer*>(&m_watch->widget));
}

Redrawn::Redrawn(Redrawn&&) noexcept = default;
Redrawn& Redrawn::operator=(Redrawn&& other) noexcept
{
    if (this != &other) {
        // The old watch moves into a temporary whose destructor disconnects it before this object
        // takes the other's.
        Redrawn gone(std::move(*this));
        m_watch = std::move(other.m_watch);
    }
    return *this;
}

bool Redrawn::operator()() const
{
    if (!m_watch || !m_watch->drawn)
        return false;
    // The toolkit's drawing requests have reached the server.
    gdk_display_sync(gdk_display_get_default());
    return true;
}

std::string AwaitManaged(const std::vector<wxWindow*>& windows)
{
    const auto missing = [&windows] {
        for (wxWindow* window : windows)
            if (std::string lack = NotYetManaged(*window); !lack.empty())
                return lack;
        return std::string();
    };
    std::string lack;
    if (!AwaitWithToolkit([&] { return (lack = missing()).empty(); }))
        return WithinLimit(lack);
    // The watches start only once every window is managed and viewable, so the drawing they wait
    // for is one made after mapping.
    std::vector<Redrawn> drawn;
    for (wxWindow* window : windows)
        drawn.emplace_back(*window);
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (!AwaitWithToolkit(std::cref(drawn[i])))
            return WithinLimit(Quoted(windows[i]->GetLabel().utf8_string()) + ": not drawn by the toolkit");
    return SyncWithManager() ? std::string() : "the window manager did not answer";
}

bool UncoveredPoint(unsigned long window, wxPoint& point)
{
    const std::vector<unsigned long> order = StackingOrder();
    const auto place = std::find(order.begin(), order.end(), window);
    const XConnection x;
    if (!x.get() || place == order.end())
        return false;
    const IgnoredXErrors ignored(x.get());
    std::vector<wxRect> above;
    // Only windows above this one in the stacking count, and only those the server shows; each is
    // taken with its frame and border so decorations cover too.
    for (auto other = place + 1; other != order.end(); ++other) {
        if (!Viewable(*other))
            continue;
        const Window frame = FrameOf(x.get(), *other);
        XWindowAttributes attributes{};
        if (frame && XGetWindowAttributes(x.get(), frame, &attributes))
            above.emplace_back(attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                               attributes.height + 2 * attributes.border_width);
    }
    // Clipped to the screen, so no point off the display is offered.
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

void DragFromTo(wxPoint from, wxPoint to)
{
    Xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1", "mousemove",
             std::to_string(to.x), std::to_string(to.y), "mouseup", "1"});
}

void PressKeys(const std::string& keys)
{
    Xdotool({"key", keys});
}

bool ActivateXWindow(unsigned long window)
{
    Xdotool({"windowactivate", std::to_string(window)});
    return AwaitWithoutToolkit([window] { return ActiveXWindow() == window; });
}

void CloseXWindow(unsigned long window)
{
    const XConnection x;
    if (!x.get())
        return;
    const IgnoredXErrors ignored(x.get());
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(x.get(), "_NET_CLOSE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = CurrentTime;
    request.xclient.data.l[1] = 2; // from a tool acting for the user
    // Sent to the root with the substructure masks, the way EWMH asks clients to reach the
    // manager; XSync makes the call return only once the server has it.
    XSendEvent(x.get(), x.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XSync(x.get(), False);
}

void EndModalDialog(wxDialog& dialog)
{
    // The toolkit's own dialogs here are native GTK dialogs that EndModal does not end; a delete
    // response is what their close box sends.
    if (dynamic_cast<wxMessageDialogBase*>(&dialog) || dynamic_cast<wxFileDialogBase*>(&dialog)) {
        if (GtkWidget* widget = dialog.GetHandle())
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
    } else {
        dialog.EndModal(wxID_CANCEL);
    }
}

} // namespace vistaro_test
