// What a GUI test process is doing when its time runs out. CTest ends a
// test at its limit by KILL, without a word, and keeps nothing printed after;
// so a watcher thread says on standard error, shortly before the limit, the
// step the process is in (its start, a test, its end) and the kit's waits
// it is in.
#pragma once

#include <chrono>
#include <source_location>
#include <string>
#include <vector>

namespace vistaro_test {

// The variable that gives a test process its limit, in seconds from its
// start (CTest's TIMEOUT of the test).
constexpr const char* TestLimitVariable = "VISTARO_TEST_LIMIT";

// How long before the limit the watcher speaks (and once more, closer).
constexpr std::chrono::seconds LimitWarning{10};

// Starts the watcher when the variable is set, and removes the variable
// from the environment, so that the processes the test starts (with limits
// of their own) do not take it for theirs.
void WatchTestLimit();

// The watcher: a thread that writes each saying's heading and the
// process's steps (ProcessSteps) to `fd`, `after` each saying's time from
// now, in one write each.
struct Saying {
    std::chrono::milliseconds after;
    std::string heading;
};
void WatchSteps(const std::vector<Saying>& sayings, int fd);

// The step the process is in from now on ("starting its X server", "the
// test Suite.Name", "its end: the toolkit's clean-up", ...).
void SetProcessStep(const std::string& step);

// What the watcher says about the process now: its step and the kit's waits
// it is in.
std::string ProcessSteps();

// Marks a wait of the kit for the watcher while it lasts.
class WaitInProgress {
public:
    WaitInProgress(std::chrono::milliseconds limit, const std::source_location& where);
    ~WaitInProgress();
    WaitInProgress(const WaitInProgress&) = delete;
    WaitInProgress& operator=(const WaitInProgress&) = delete;

private:
    int m_slot;
};

} // namespace vistaro_test
