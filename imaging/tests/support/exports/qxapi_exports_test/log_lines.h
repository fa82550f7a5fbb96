// The lines the library delivers to a sink, seen through the exported
// functions only (so white-box tests can use it as well).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <qxapi/qxapi_base.h>

namespace exports_test {

// Registers a sink of level 0 (every line) for its lifetime and collects
// the lines delivered meanwhile. One object at a time: the sink and its
// lines are the process's.
class LogLines {
public:
    using Entry = std::pair<unsigned, std::string>; // level, text

    static constexpr auto DeliveryTimeout = std::chrono::seconds(20);

    LogLines()
    {
        {
            std::lock_guard lock(Mutex());
            Store().clear();
        }
        QVEX_AddLogSinkFunction(&Sink);
        QVEX_SetLogLevel(&Sink, 0);
    }
    ~LogLines() { QVEX_RemoveLogSinkFunction(&Sink); }

    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // Waits until `count` lines equal to `line` have arrived.
    bool WaitFor(const std::string& line, int count = 1)
    {
        std::unique_lock lock(Mutex());
        return Arrived().wait_for(lock, DeliveryTimeout, [&] { return CountLocked(line) >= count; });
    }

    int Count(const std::string& line)
    {
        std::lock_guard lock(Mutex());
        return CountLocked(line);
    }

    // Every line delivered so far, in order of delivery.
    std::vector<Entry> Entries()
    {
        std::lock_guard lock(Mutex());
        return Store();
    }

    // The texts of Entries().
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (Entry& entry : Entries())
            lines.push_back(std::move(entry.second));
        return lines;
    }

private:
    static int CountLocked(const std::string& line)
    {
        int n = 0;
        for (const Entry& entry : Store())
            n += entry.second == line ? 1 : 0;
        return n;
    }

    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& Arrived()
    {
        static std::condition_variable c;
        return c;
    }
    static std::vector<Entry>& Store()
    {
        static std::vector<Entry> s;
        return s;
    }
    static void Sink(unsigned level, const char* text)
    {
        {
            std::lock_guard lock(Mutex());
            Store().emplace_back(level, text);
        }
        Arrived().notify_all();
    }
};

} // namespace exports_test
