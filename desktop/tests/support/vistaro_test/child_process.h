// Processes a test starts (an X server, a window manager, xdotool, a test
// binary): each ends with the test however the test ends, and every wait for
// one has a time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

namespace vistaro_test {

using namespace std::chrono_literals;

class ChildProcess {
public:
    struct Options {
        // The signal the process gets when the thread that started it ends
        // (the test killed, crashed or ended without clean-up); 0: none, it
        // outlives the test.
        int deathSignal = 9; // SIGKILL
        // Standard output and error to /dev/null; otherwise, when `output`
        // is set, both to that file; otherwise inherited.
        bool quiet = false;
        std::string output;
        // A descriptor the child keeps open (the others above 2 close).
        int keepOpen = -1;
        // A descriptor the child reads as its standard input; otherwise
        // inherited.
        int input = -1;
        // Variables set (a value) or removed (no value) in the child.
        std::map<std::string, std::optional<std::string>> environment;
    };

    // Starts `arguments` (the program found on PATH). Started() is false
    // when it could not be.
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ChildProcess(const std::vector<std::string>& arguments, const Options& options);
    // Stops it (Stop()) when it still runs.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Whether it still runs (it is reaped once it has ended).
    bool Running();

    // Its wait status once it ended within `limit`, else nothing (a wait of
    // the kit, at `where`).
    std::optional<int> WaitFor(std::chrono::milliseconds limit,
                               const std::source_location& where = std::source_location::current());

    // SIGTERM, then SIGKILL when it has not ended after `grace`; waits for
    // it (a bounded time: a process that ignores SIGKILL is left).
    void Stop(std::chrono::milliseconds grace = 5s);

private:
    pid_t m_pid = 0;
    std::optional<int> m_status;
};

// Runs `arguments` to its end, at most `limit` (killed past it); its exit
// code, or -1 when it could not run, was killed or took too long.
int RunWithin(const std::vector<std::string>& arguments, std::chrono::milliseconds limit = 20s);

} // namespace vistaro_test
