// Collects the library's log lines through a sink on the logging thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <qxapi/qxapi_base.h>

#include "base/logging.h"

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

    // Every (level, line) logged so far, once the logging thread has
    // delivered it.
    std::vector<std::pair<unsigned, std::string>> Entries()
    {
        const std::string marker = "--drained " + std::to_string(++drains_) + "--";
        qxapi::LogMessage(0, marker);
        std::unique_lock lock(Mutex());
        Arrived().wait_for(lock, std::chrono::seconds(20), [&] {
            for (const auto& entry : Store())
                if (entry.second == marker)
                    return true;
            return false;
        });
        std::vector<std::pair<unsigned, std::string>> entries;
        for (const auto& entry : Store())
            if (entry.second.rfind("--drained ", 0) != 0)
                entries.push_back(entry);
        return entries;
    }

    // The texts of Entries().
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        for (auto& entry : Entries())
            lines.push_back(std::move(entry.second));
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
    static std::vector<std::pair<unsigned, std::string>>& Store()
    {
        static std::vector<std::pair<unsigned, std::string>> s;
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

    int drains_ = 0;
};

} // namespace test_log
