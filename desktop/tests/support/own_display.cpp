#include "vistaro_test/own_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "vistaro_test/child_process.h"
#include "vistaro_test/test_limit.h"

namespace vistaro_test {

namespace {

// Set by UseOwnDisplay to the display it made, for the processes the test
// starts.
constexpr const char* Marker = "VISTARO_TEST_OWN_DISPLAY";

// The number Xvfb writes on `fd` once it accepts connections; empty when it
// wrote none within the limit.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds limit)
{
    std::string number;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        pollfd ready{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0)
            break;
        char c = 0;
        if (read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return number;
        number += c;
    }
    return {};
}

} // namespace

OwnDisplay::OwnDisplay(const std::string& screen)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        m_error = "no pipe for the X server's display number";
        return;
    }
    // The write end stays open in the server only (the child's copy loses
    // its close-on-exec flag through the descriptor it keeps).
    const int serverEnd = fcntl(ends[1], F_DUPFD, 3);
    close(ends[1]);
    ChildProcess::Options options;
    options.deathSignal = 15; // SIGTERM: it removes its lock files
    options.quiet = true;
    options.keepOpen = serverEnd;
    m_server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(serverEnd), "-screen", "0", screen,
                                 "-nolisten", "tcp", "-noreset", "+extension", "Composite"},
        options);
    close(serverEnd);
    const std::string number = m_server->Started() ? ReadDisplayNumber(ends[0], 60s) : std::string();
    close(ends[0]);
    if (number.empty()) {
        m_error = m_server->Started() ? "Xvfb did not start within a minute" : "Xvfb could not be started (scripts/deps)";
        m_server.reset();
        return;
    }
    const std::string name = ":" + number;
    Display* display = XOpenDisplay(name.c_str());
    int event = 0, error = 0;
    if (!display || !XCompositeQueryExtension(display, &event, &error)) {
        m_error = "no composite extension on " + name;
        if (display)
            XCloseDisplay(display);
        m_server.reset();
        return;
    }
    XCompositeRedirectSubwindows(display, DefaultRootWindow(display), CompositeRedirectAutomatic);
    XSync(display, False);
    m_connection = display;
    m_name = name;
}

OwnDisplay::~OwnDisplay()
{
    if (m_connection)
        XCloseDisplay(static_cast<Display*>(m_connection));
}

bool UseOwnDisplay()
{
    const char* display = std::getenv("DISPLAY");
    const char* own = std::getenv(Marker);
    if (display && own && *own && std::string(display) == own)
        return true;
    // Made before the toolkit starts, so it is stopped after the toolkit's
    // own clean-up at exit; its end and what comes after are steps of the
    // process's end (test_limit.h).
    static struct ProcessDisplay {
        struct After {
            ~After() { SetProcessStep("its end: after its X server's end (the exit, a sanitizer's leak check)"); }
        } after;
        OwnDisplay display;
        ~ProcessDisplay() { SetProcessStep("its end: stopping its X server"); }
    } made;
    const std::string& name = made.display.Name();
    if (name.empty()) {
        std::fprintf(stderr, "no display of the test's own: %s\n", made.display.Error().c_str());
        return false;
    }
    setenv("DISPLAY", name.c_str(), 1);
    setenv(Marker, name.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    return true;
}

} // namespace vistaro_test
