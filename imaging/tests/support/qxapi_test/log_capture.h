// Collects the library's log lines through a sink on the logging thread,
// without initialising the library.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "qxapi_exports_test/log_lines.h"

namespace test_log {

class Capture {
public:
    // Registers the sink at level 0 (lines_) and starts the logging thread.
    Capture() { qxapi::StartLoggingThread(); }

    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Every (level, line) logged so far, once the logging thread has
    // delivered it.
    std::vector<exports_test::LogLines::Entry> Entries()
    {
        const std::string marker = Marker + std::to_string(++drains_) + "--";
        qxapi::LogMessage(0, marker);
        lines_.WaitFor(marker);
        std::vector<exports_test::LogLines::Entry> entries;
        for (auto& entry : lines_.Entries())
            if (entry.second.rfind(Marker, 0) != 0)
                entries.push_back(std::move(entry));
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
    static constexpr const char* Marker = "--drained ";

    exports_test::LogLines lines_;
    int drains_ = 0;
};

} // namespace test_log
