/*
 * A detached watcher thread writes, at set times after it starts, a heading followed by the
 * process's current step and its open waits to a descriptor; WatchTestLimit sets it up from an
 * environment variable, counting back from the test's limit. SetProcessStep and WaitInProgress
 * change fixed storage guarded by one mutex, and ProcessSteps reads it under the same mutex.
 */
#include "vistaro_test/test_limit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vistaro_test {

namespace {

using Clock = std::chrono::steady_clock;

// What the watcher reads, in storage that needs no destructor: the watcher
// may speak while the process ends and its other statics are gone.
std::mutex guard;
// snprintf truncates a longer step to 255 characters.
char step[256] = "starting";
struct Wait {
    bool used;
    const char* file;
    unsigned line;
    // Kept as a raw tick count of the steady clock, so the struct stays trivially destructible.
    Clock::rep start;
    long long limit; // milliseconds
};
// At most 16 waits are recorded at a time; a further one gets no slot and is not reported.
Wait waits[16];

double SecondsSince(Clock::rep start)
{
    return std::chrono::duration<double>(Clock::now() - Clock::time_point(Clock::duration(start))).count();
}

// The file's name without its folders.
const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void Watch(Clock::time_point start, std::vector<Saying> sayings, int fd)
{
    for (const Saying& saying : sayings) {
        // sleep_until returns at once for a time already past, so sayings given out of order are
        // written back to back.
        std::this_thread::sleep_until(start + saying.after);
        const std::string said = "\n" + saying.heading + ProcessSteps() + "\n";
        // One write, unbuffered: CTest keeps what comes before the end.
        [[maybe_unused]] const ssize_t written = write(fd, said.data(), said.size());
    }
}

} // namespace

void WatchSteps(const std::vector<Saying>& sayings, int fd)
{
    std::thread(Watch, Clock::now(), sayings, fd).detach();
}

void WatchTestLimit()
{
    const char* value = std::getenv(TestLimitVariable);
    // A missing or non-numeric value gives 0, which is below the warning and starts no watcher.
    const std::chrono::seconds limit(value ? std::strtol(value, nullptr, 10) : 0);
    // Removed so that processes this one starts do not inherit the limit.
    unsetenv(TestLimitVariable);
    if (limit <= LimitWarning)
        return;
    std::vector<Saying> sayings;
    // Writes one saying LimitWarning before the limit and another a third of LimitWarning before
    // it.
    for (const std::chrono::seconds before : {LimitWarning, LimitWarning / 3})
        sayings.push_back({limit - before, "[" + std::to_string(before.count()) + " s before the test's limit of " +
                                               std::to_string(limit.count()) + " s] "});
    // Descriptor 2 is standard error.
    WatchSteps(sayings, 2);
}

void SetProcessStep(const std::string& text)
{
    const std::lock_guard<std::mutex> lock(guard);
    std::snprintf(step, sizeof step, "%s", text.c_str());
}

std::string ProcessSteps()
{
    const std::lock_guard<std::mutex> lock(guard);
    std::string said = step;
    for (const Wait& wait : waits) {
        if (!wait.used)
            continue;
        char line[512];
        std::snprintf(line, sizeof line, "; waiting at %s:%u for %.1f s (its limit %.1f s)", BaseName(wait.file),
                      wait.line, SecondsSince(wait.start), static_cast<double>(wait.limit) / 1000);
        said += line;
    }
    return said;
}

WaitInProgress::WaitInProgress(std::chrono::milliseconds limit, const std::source_location& where) : m_slot(-1)
{
    const std::lock_guard<std::mutex> lock(guard);
    for (int slot = 0; slot < static_cast<int>(std::size(waits)); ++slot)
        if (!waits[slot].used) {
            // Keeps the file name pointer from source_location instead of a copy, and takes the
            // start as a tick count so it fits the trivial struct.
            waits[slot] = {true, where.file_name(), static_cast<unsigned>(where.line()),
                           Clock::now().time_since_epoch().count(), static_cast<long long>(limit.count())};
            m_slot = slot;
            break;
        }
}

WaitInProgress::~WaitInProgress()
{
    // A wait that found no free slot has nothing to release.
    if (m_slot < 0)
        return;
    const std::lock_guard<std::mutex> lock(guard);
    waits[m_slot].used = false;
}

} // namespace vistaro_test
