// Collects the library's log lines through a sink on the logging thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <qxapi/qxapi_base.h>

#include "logging.h"

namespace test_log {

class Capture {
public:
    // Registers the sink at level 0 and starts the logging thread.
    Capture()
    {
        QVEX_AddLogSinkFunction(&Sink);
        QVEX_SetLogLevel(&Sink, 0);
        qxapi::StartLoggingThread();
    }

    ~Capture() { QVEX_RemoveLogSinkFunction(&Sink); }

    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Every line logged so far, once the logging thread has delivered it.
    std::vector<std::string> Lines()
    {
        const std::string marker = "--drained " + std::to_string(++drains_) + "--";
        qxapi::LogMessage(0, marker);
        std::unique_lock lock(Mutex());
        Arrived().wait_for(lock, std::chrono::seconds(20), [&] {
            for (const std::string& line : Store())
                if (line == marker)
                    return true;
            return false;
        });
        std::vector<std::string> lines;
        for (const std::string& line : Store())
            if (line.rfind("--drained ", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    // True when some delivered line contains `text`.
    bool Contains(const std::string& text)
    {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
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
            Store().push_back(text);
        }
        Arrived().notify_all();
    }

    int drains_ = 0;
};

} // namespace test_log
