// Waiting for what the toolkit, the X server, a window manager or a process
// does next: every wait has the one limit of a step, and a test's waits
// together end within the test's budget, however loaded the machine.
#pragma once

#include <chrono>
#include <functional>
#include <source_location>
#include <string>

namespace vistaro_test {

// How long one step of a GUI test may take on a loaded machine (a window
// managed, shown, drawn, placed, raised or made active, a key or a click
// handled, a dialog up or gone).
constexpr std::chrono::seconds WaitLimit{10};

// How long the waits of one test may last together: a test whose steps fail
// one after another (each taking its limit) still ends, with its messages,
// within CTest's limit of a GUI test (120 s: its process's start and end
// besides). Past it a wait looks once. Only time spent in waits counts (in
// one or more at once): a loaded machine's slow start of the program or
// writing of a file leaves the test's waits their time.
constexpr std::chrono::seconds TestWaitBudget{45};

// Starts a test's budget (`budget` of waiting from now on); the GUI test
// mains call it as each test starts. Until then the waits have no budget. A
// test that runs two copies of the program starts a budget twice as long
// again (its CTest limit is twice a GUI test's too).
void StartTestWaits(std::chrono::milliseconds budget = TestWaitBudget);

// Time spent in a wait, counted against the test's budget while one object
// (or a copy) lives.
class WaitTime {
public:
    WaitTime();
    WaitTime(const WaitTime&);
    WaitTime& operator=(const WaitTime&) { return *this; }
    ~WaitTime();
};

// When a wait that starts now ends: after `limit`, or when the test's
// budget is spent.
std::chrono::steady_clock::time_point WaitEnd(std::chrono::milliseconds limit = WaitLimit);

// Whether `done` holds within `limit` (WaitEnd), the toolkit handling its
// events meanwhile (a few milliseconds apart). `where` (the caller) is what
// the process says it waits at when its time runs out (test_limit.h).
bool AwaitWithToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit = WaitLimit,
                      const std::source_location& where = std::source_location::current());

// The same while the toolkit must not run (a check from a dialog's own loop:
// the window's pixels are the server's), or where there is none (a job's
// thread, a test of other processes): only the server, the manager and the
// other processes go on.
bool AwaitWithoutToolkit(const std::function<bool()>& done, std::chrono::milliseconds limit = WaitLimit,
                         const std::source_location& where = std::source_location::current());

// What a failed wait reports before what was missing: the limit it had,
// "within 10 s", or, where the test's budget ended it earlier, "within 3.5 s
// (the end of the test's 45 s)".
class WaitSpan {
public:
    explicit WaitSpan(std::chrono::milliseconds limit = WaitLimit);
    std::chrono::steady_clock::time_point End() const { return m_end; }
    // "within …: " and `missing`.
    std::string Within(const std::string& missing) const;

private:
    std::chrono::steady_clock::duration m_span;
    std::chrono::steady_clock::duration m_budget{}; // the test's, when it ended the wait
    std::chrono::steady_clock::time_point m_end;
};

// A wait asked step by step from a loop that something else runs (a modal
// dialog's timer, a wait box's pulse, a scan's pass): each step looks once
// and returns at once. It ends where a wait starting when it is made would
// (WaitEnd).
class StepWait {
public:
    explicit StepWait(std::chrono::milliseconds limit = WaitLimit) : m_span(limit) {}
    // Whether its time is over.
    bool Over() const { return std::chrono::steady_clock::now() >= m_span.End(); }
    // What it reports once over: "within 10 s: " and what was missing.
    std::string Missed(const std::string& missing) const { return m_span.Within(missing); }

private:
    WaitTime m_counted;
    WaitSpan m_span;
};

// What the last wait of the calling thread that ended (AwaitWithToolkit,
// AwaitWithoutToolkit) reports: "within 10 s: " (WaitSpan) and what was
// missing.
std::string WithinLimit(const std::string& missing);

} // namespace vistaro_test
