// Waiting for what the toolkit, the X server or a window manager does next:
// every wait has the one limit, however loaded the machine.
#pragma once

#include <chrono>
#include <functional>

namespace vistaro_test {

// How long one step of a GUI test may take on a loaded machine (a window
// managed, shown, drawn, placed, raised or made active, a key or a click
// handled, a dialog up or gone). Well inside CTest's limit of a GUI test,
// so that a test whose steps fail ends with its messages.
constexpr std::chrono::seconds WaitLimit{10};

// Whether `done` holds within `limit`, the toolkit handling its events
// meanwhile (a few milliseconds apart).
bool AwaitWithToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit = WaitLimit);

// The same while the toolkit must not run (a check from a dialog's own loop:
// the window's pixels are the server's): only the server and the manager go
// on.
bool AwaitWithoutToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit = WaitLimit);

} // namespace vistaro_test
