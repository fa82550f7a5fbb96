// The library's log: lines queued by any thread, delivered to the host's
// sinks by the logging thread.
//
// Callers queue a line only while LoggingActive is set, through LogLine.
// A line reaches the sinks without a trailing line end, whether or not its
// caller ended it with one.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace qxapi {

// Set by the logging thread as its first action; never cleared.
extern std::atomic<bool> LoggingActive;

// Queues a line; its trailing line ends are dropped, nothing is added.
// Never waits for sinks.
void LogMessage(int level, const std::string& text);

// Queues a line when logging is active; almost every line has level 4.
inline void LogLine(const std::string& text, int level = 4)
{
    if (LoggingActive)
        LogMessage(level, text);
}

// Logs a temporary file that a file replacement could not remove
// (platform::LeftoverReport): "temporary file left behind: <path>: <reason>".
void LogLeftoverFile(const std::filesystem::path& temporary, std::error_code reason);

// (Re)starts the logging thread; returns once LoggingActive is set.
void StartLoggingThread();

// Stops the logging thread and waits for its end.
void StopLoggingThread();

// Stops the logging thread, drops the queued lines and every sink and
// clears LoggingActive: the log at load. Not exported; for the tests, which
// run many cases in one process.
void ResetLogging();

// The host's sinks, each with its own level (4 when added). A sink added
// twice is held once.
using LogSink = void (*)(unsigned level, const char* text);
void AddLogSink(LogSink sink);
void RemoveLogSink(LogSink sink);
void SetLogSinkLevel(LogSink sink, unsigned level);
unsigned LogSinkLevel(LogSink sink);

} // namespace qxapi
