// The protocol: the program's running log, shown in the protocol window.
//
// Any thread appends; texts are kept as given (no line end, time or prefix
// added). On the GUI thread with a view registered an append shows at once;
// from other threads it is queued and the idle processing is woken, whose
// handler flushes. One recursive lock guards the queue, the views and the
// flush.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace quorvex {

class IProtocol {
public:
    // Formats into at most 2047 characters (the rest is cut) and appends.
    virtual void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void Append(const std::string& utf8) = 0;
    virtual void AppendWide(const std::wstring& text) = 0;
    // Does nothing.
    virtual void Reserved() = 0;

protected:
    IProtocol() = default;
    ~IProtocol() = default;
};

} // namespace quorvex

namespace vistaro {

// What the protocol window offers the queue (called under the lock, on the
// GUI thread).
class ProtocolView {
public:
    virtual void AppendRaw(const std::string& utf8) = 0;
    virtual void ScrollToEnd() = 0;
    virtual void Repaint() = 0;

protected:
    ~ProtocolView() = default;
};

class CProtocol final : public quorvex::IProtocol {
public:
    void Printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Append(const std::string& utf8) override;
    void AppendWide(const std::wstring& text) override;
    void Reserved() override {}

    // Records the calling thread as the GUI thread and registers the view;
    // Register returns false when a view is registered already.
    bool Register(ProtocolView& view);
    void Unregister(ProtocolView& view);

    // Moves the queued texts, oldest first, into the view and scrolls to
    // its end.
    void Flush(ProtocolView& view);

    // Wakes the GUI thread's idle processing (the toolkit's wxWakeUpIdle).
    void SetWakeUp(std::function<void()> wakeUp);

    // Also writes every appended text to standard error (for the smoke
    // test and scripts/run, which watch the start-up lines).
    void SetMirror(bool toStandardError);

private:
    std::deque<std::string> m_queue; // newest at the front
    std::recursive_mutex m_lock;
    std::set<ProtocolView*> m_views;
    std::thread::id m_guiThread;
    std::function<void()> m_wakeUp;
    bool m_mirror = false;
};

extern CProtocol g_protocol;

// The log sink registered with the imaging library: appends
// "[QXAPI] " + text + "\n"; ignores the level, never throws.
extern "C" void ApiLogSink(unsigned level, const char* text) noexcept;

} // namespace vistaro
