// Waiting for what the toolkit, the X server, a window manager or a process
// does next: every wait has the one limit of a step, and a test's waits
// together end within the test's budget, however loaded the machine.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace vistaro_test {

// How long one step of a GUI test may take on a loaded machine (a window
// managed, shown, drawn, placed, raised or made active, a key or a click
// handled, a dialog up or gone).
constexpr std::chrono::seconds WaitLimit{10};

// How long the waits of one test may last together: a test whose steps fail
// one after another (each taking its limit) still ends, with its messages,
// within CTest's limit of a GUI test (60 s). Past it a wait looks once.
constexpr std::chrono::seconds TestWaitBudget{45};

// Starts a test's budget; the GUI test mains call it as each test starts.
// Until then the waits have no budget. A test that runs two copies of the
// program starts a budget twice as long again (its CTest limit is twice a
// GUI test's too).
void StartTestWaits(std::chrono::seconds budget = TestWaitBudget);

// When a wait that starts now ends: after `limit`, or when the test's
// budget is spent.
std::chrono::steady_clock::time_point WaitEnd(std::chrono::milliseconds limit = WaitLimit);

// Whether `done` holds within `limit` (WaitEnd), the toolkit handling its
// events meanwhile (a few milliseconds apart).
bool AwaitWithToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit = WaitLimit);

// The same while the toolkit must not run (a check from a dialog's own loop:
// the window's pixels are the server's), or where there is none (a job's
// thread, a test of other processes): only the server, the manager and the
// other processes go on.
bool AwaitWithoutToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit = WaitLimit);

// A wait asked step by step from a loop that something else runs (a modal
// dialog's timer, a wait box's pulse, a scan's pass): each step looks once
// and returns at once. It ends where a wait starting when it is made would
// (WaitEnd).
class StepWait {
public:
    explicit StepWait(std::chrono::milliseconds limit = WaitLimit) : m_end(WaitEnd(limit)) {}
    // Whether its time is over.
    bool Over() const { return std::chrono::steady_clock::now() >= m_end; }

private:
    std::chrono::steady_clock::time_point m_end;
};

// What a failed wait of one step reports: "within 10 s: " and what was
// missing then.
std::string WithinLimit(const std::string& missing);

} // namespace vistaro_test
