// A virtual X server of the test's own. Tests send real input, take
// screenshots and start window managers: none of that may reach a display
// someone works on, whatever $DISPLAY names.
#pragma once

#include <memory>
#include <string>

namespace vistaro_test {

class ChildProcess;

// Xvfb on a free display number (a screen of `screen`, by default
// 1920 x 1080 x 24; no reset when its last client leaves), ending with the
// object or with the thread that made it. Its windows keep their own pixels
// apart from the screen (the server composites them onto it), so a probe
// can tell a window from one lying over it.
class OwnDisplay {
public:
    explicit OwnDisplay(const std::string& screen = "1920x1080x24");
    ~OwnDisplay();
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // ":<number>", or empty when the server did not start (Error() says
    // why).
    const std::string& Name() const { return m_name; }
    const std::string& Error() const { return m_error; }

private:
    std::unique_ptr<ChildProcess> m_server;
    void* m_connection = nullptr; // keeps the composite redirection
    std::string m_name;
    std::string m_error;
};

// Points $DISPLAY at a display of the process's own for the rest of its
// life, unless $DISPLAY names the one an earlier process of the same test
// made for it (a copy of the test binary that GoogleTest started for one
// test). False, with a message on standard error, when there is none.
bool UseOwnDisplay();

} // namespace vistaro_test
