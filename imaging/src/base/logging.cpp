#include "base/logging.h"

#include <qxapi/qxapi_base.h>

#include <platform/trace.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace qxapi {

std::atomic<bool> LoggingActive{false};

namespace {

struct LogEntry {
    int level;
    std::string text;
};

constexpr unsigned DefaultSinkLevel = 4;
constexpr auto PassInterval = std::chrono::milliseconds(5);

// The queue, the sink registry, their locks and the logging thread. The
// destructor stops and joins the thread before the queue and the registry go.
class LogFacility {
public:
    LogFacility() = default;
    LogFacility(const LogFacility&) = delete;
    LogFacility& operator=(const LogFacility&) = delete;
    ~LogFacility() { Stop(); }

    void Queue(int level, const std::string& text)
    {
        const std::size_t end = text.find_last_not_of("\r\n");
        LogEntry entry{level, text.substr(0, end == std::string::npos ? 0 : end + 1)};
        std::lock_guard lock(queue_mutex_);
        queue_.push_back(std::move(entry));
    }

    void Start()
    {
        std::lock_guard lock(thread_mutex_);
        StopLocked();
        std::promise<void> started;
        std::future<void> running = started.get_future();
        thread_ = std::jthread([this, &started](std::stop_token stop) { Run(std::move(stop), started); });
        running.wait();
    }

    void Stop()
    {
        std::lock_guard lock(thread_mutex_);
        StopLocked();
    }

    void Reset()
    {
        Stop();
        std::scoped_lock lock(queue_mutex_, sink_mutex_);
        queue_.clear();
        sinks_.clear();
        LoggingActive = false;
    }

    void AddSink(QVEX_LogSinkFunction sink)
    {
        std::lock_guard lock(sink_mutex_);
        sinks_[sink] = DefaultSinkLevel;
    }

    void RemoveSink(QVEX_LogSinkFunction sink)
    {
        std::lock_guard lock(sink_mutex_);
        sinks_.erase(sink);
    }

    void SetLevel(QVEX_LogSinkFunction sink, unsigned level)
    {
        std::lock_guard lock(sink_mutex_);
        if (auto it = sinks_.find(sink); it != sinks_.end())
            it->second = level;
    }

    unsigned Level(QVEX_LogSinkFunction sink)
    {
        std::lock_guard lock(sink_mutex_);
        auto it = sinks_.find(sink);
        return it == sinks_.end() ? 0u : it->second;
    }

private:
    void StopLocked()
    {
        if (!thread_.joinable())
            return;
        thread_.request_stop();
        // A sink that stops the log from inside its call cannot wait for its
        // own thread; the thread ends at its next interruption point.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }

    void Run(std::stop_token stop, std::promise<void>& started)
    {
        platform::Trace("QxAPI logging thread start\n");
        LoggingActive = true;
        started.set_value();

        std::mutex sleep_mutex;
        std::condition_variable_any sleeper;
        for (;;) {
            if (stop.stop_requested())
                break;
            {
                // Sleeps one pass; a stop request ends the sleep at once.
                std::unique_lock lock(sleep_mutex);
                sleeper.wait_for(lock, stop, PassInterval, [] { return false; });
            }
            if (stop.stop_requested())
                break;
            LogEntry entry;
            if (TakeOldest(entry))
                Deliver(entry, stop);
        }
        platform::Trace("QxAPI logging thread exit");
    }

    bool TakeOldest(LogEntry& entry)
    {
        std::lock_guard lock(queue_mutex_);
        if (queue_.empty())
            return false;
        entry = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }

    // Calls every admitting sink, holding the sink lock, so a sink removed by
    // another thread is never called after its removal returned. The walk
    // goes over a copy and looks each sink up again before its call, so
    // sinks added or removed from inside a sink cannot break it.
    void Deliver(const LogEntry& entry, const std::stop_token& stop)
    {
        std::lock_guard lock(sink_mutex_);
        if (sinks_.empty())
            return;
        std::vector<QVEX_LogSinkFunction> order;
        order.reserve(sinks_.size());
        for (const auto& registered : sinks_)
            order.push_back(registered.first);

        const auto level = static_cast<unsigned>(entry.level);
        for (QVEX_LogSinkFunction sink : order) {
            auto it = sinks_.find(sink);
            if (it == sinks_.end() || level < it->second)
                continue;
            if (stop.stop_requested())
                return;
            try {
                sink(level, entry.text.c_str());
            } catch (...) {
                // A throwing sink loses this line; the others still get it.
            }
        }
    }

    std::recursive_mutex queue_mutex_;
    std::deque<LogEntry> queue_;
    std::recursive_mutex sink_mutex_;
    std::map<QVEX_LogSinkFunction, unsigned> sinks_;
    std::mutex thread_mutex_;
    std::jthread thread_;
};

LogFacility TheLog;

} // namespace

void LogMessage(int level, const std::string& text)
{
    TheLog.Queue(level, text);
}

void LogLeftoverFile(const std::filesystem::path& temporary, std::error_code reason)
{
    try {
        LogLine("temporary file left behind: " + temporary.string() + ": " + reason.message());
    } catch (...) {
        // Called from a destructor; a line that cannot be made is lost.
    }
}

void StartLoggingThread()
{
    TheLog.Start();
}

void StopLoggingThread()
{
    TheLog.Stop();
}

void ResetLogging()
{
    TheLog.Reset();
}

void AddLogSink(LogSink sink)
{
    TheLog.AddSink(sink);
}

void RemoveLogSink(LogSink sink)
{
    TheLog.RemoveSink(sink);
}

void SetLogSinkLevel(LogSink sink, unsigned level)
{
    TheLog.SetLevel(sink, level);
}

unsigned LogSinkLevel(LogSink sink)
{
    return TheLog.Level(sink);
}

} // namespace qxapi
