// The lines the library delivers to a sink, seen through the exported
// boundary only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <qxapi/qxapi_base.h>

namespace exports_test {

// Registers a sink of level 0 (every line) for its lifetime. The lines
// collected stay for the rest of the process.
class LogLines {
public:
    static constexpr auto DeliveryTimeout = std::chrono::seconds(20);

    LogLines()
    {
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
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(Mutex());
        return Store();
    }

private:
    static int CountLocked(const std::string& line)
    {
        int n = 0;
        for (const std::string& l : Store())
            n += l == line ? 1 : 0;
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
    static std::vector<std::string>& Store()
    {
        static std::vector<std::string> s;
        return s;
    }
    static void Sink(unsigned, const char* text)
    {
        {
            std::lock_guard lock(Mutex());
            Store().emplace_back(text);
        }
        Arrived().notify_all();
    }
};

} // namespace exports_test
