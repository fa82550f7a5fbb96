// Background jobs: a function runs on a worker thread while the GUI thread
// waits behind a "Please wait" dialog, in 1 ms steps.
//
// The dialog is a WaitUi made by the installed factory (the windows layer
// installs the toolkit's progress dialog; without one the wait shows
// nothing). The thread never outlives the job object: the constructor
// returns after the worker has ended.
#pragma once

#include <qxapi/IProgressReceiver.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IImageManager;

namespace vistaro {

// The waiting dialog as a job sees it; made on and used by the GUI thread.
class WaitUi {
public:
    virtual ~WaitUi() = default;
    // Indeterminate progress with an empty message (CWork, every tenth step).
    virtual void Pulse() = 0;
    // The percentage, the message kept (CImageIO, every step).
    virtual void Update(int percent) = 0;
    // Asks the toolkit for idle processing.
    virtual void WakeIdle() = 0;
};

struct WaitSpec {
    std::string message;
    // CWork: no parent, pulsing. CImageIO: the main window as parent (the
    // factory fetches it before the worker starts), smooth percentage.
    bool imageIO = false;
};

using WaitUiFactory = std::function<std::unique_ptr<WaitUi>(const WaitSpec&)>;

// Installs the factory (an empty function: waits show nothing).
void SetWaitUiFactory(WaitUiFactory factory);

// Runs the body on a worker thread behind a wait UI. Every tenth step that
// ends with the worker still running pulses (and, with wakeIdle, wakes the
// idle processing); with `progress` every such step updates the
// percentage, truncated. Returns after the worker has ended.
void RunBehindWaitUi(const WaitSpec& spec, const std::function<void()>& body, bool wakeIdle,
                     const std::atomic<double>* progress);

// Runs the job on a worker thread behind the pulsing wait UI with the
// message, as CWork does, and raises the job's exception again on the
// calling thread, as it was thrown.
void RunInBackground(const std::function<void()>& job, const std::string& message);

// Runs the job; an exception ends it with one protocol line
// ("Exception in background process: <what>.\n" or
// "Exception in background process.\n") and no box.
template <typename T>
class CWork;

template <>
class CWork<void> {
public:
    CWork(const std::function<void()>& job, const std::string& message);
    // The job ended by an exception (or was empty).
    bool failed() const { return m_failed; }
    // The text of the standard exception that ended the job, else empty.
    const std::string& error() const { return m_error; }

private:
    bool m_failed = false;
    std::string m_error;
};

template <>
class CWork<unsigned> {
public:
    CWork(const std::function<unsigned()>& job, const std::string& message);
    // Not meaningful when failed(): callers test failed() first.
    unsigned result = 0;
    bool failed() const { return m_failed; }
    // The text of the standard exception that ended the job, else empty.
    const std::string& error() const { return m_error; }

private:
    bool m_failed = false;
    std::string m_error;
};

// Loads (mode 0) or saves (mode 1) one image through the image manager on a
// worker thread behind "loading image" / "saving image" with the library's
// percentage. Afterwards a stored IImageManager::Exception is thrown again
// as one, another standard exception as std::runtime_error with its text,
// anything else as qxapi::Exception "Fixme: unknown exception in thread";
// each carries the file (WithImageFile).
class CImageIO final : public IProgressReceiver {
public:
    CImageIO(int mode, const char* path, unsigned handle);
    CImageIO(int mode, const char* path, unsigned handle, IImageManager& manager);

    void SetProgress(const double& percent) override { m_progress = percent; }

    unsigned handle = 0;
    // After a save: the samples the file holds as -2000 in place of the
    // image's values (the library's QVEX_GetMarkedSampleCount, asked on the
    // worker right after the save; the library sets that thread's count to 0
    // as every save starts, so it is this save's).
    std::uint64_t marked = 0;

private:
    std::atomic<double> m_progress{0.0};
};

} // namespace vistaro
