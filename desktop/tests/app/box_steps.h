// The boxes that are modal without a loop of their own (the "Please wait"
// box of a background job, the scan's progress box) kept up until a test's
// checks are done; the checks are made step by step from the loop that keeps
// the box up (a wait's pulse, a scan's pass).
#pragma once

#include "real_dialogs.h"
#include "started_program.h"

#include <wx/window.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "core/work.h"
#include "gui/wait_dialog.h"

namespace app_test {

class BoxSteps {
public:
    virtual ~BoxSteps() = default;
    // One step, returning at once; true once done.
    virtual bool Step() = 0;
    virtual bool Done() const = 0;
};

// The program's wait box, its pulse also stepping the checks.
class SteppedWaitUi final : public vistaro::WaitUi {
public:
    SteppedWaitUi(std::unique_ptr<vistaro::WaitUi> box, BoxSteps& checks) : m_box(std::move(box)), m_checks(checks) {}
    void Pulse() override
    {
        m_box->Pulse();
        m_checks.Step();
    }
    void Update(int percent) override
    {
        m_box->Update(percent);
        m_checks.Step();
    }
    void WakeIdle() override { m_box->WakeIdle(); }

private:
    std::unique_ptr<vistaro::WaitUi> m_box;
    BoxSteps& m_checks;
};

// A job behind the wait box until `checks` are done: the wait of a background
// job (no parent), or with `imageFileParent` that of an image's load or save
// over it.
inline void WaitUntilDone(BoxSteps& checks, wxWindow* imageFileParent = nullptr)
{
    vistaro::SetWaitUiFactory([&](const vistaro::WaitSpec& spec) -> std::unique_ptr<vistaro::WaitUi> {
        return std::make_unique<SteppedWaitUi>(vistaro::MakeWaitDialog(spec, spec.imageIO ? imageFileParent : nullptr),
                                               checks);
    });
    const bool imageIO = imageFileParent != nullptr;
    const std::atomic<double> progress{50};
    vistaro::RunBehindWaitUi(
        {"testing", imageIO},
        [&checks] {
            while (!checks.Done())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        },
        false, imageIO ? &progress : nullptr);
    vistaro::SetWaitUiFactory({});
}

// Scan now from the main window of `program`: a scan that runs until `checks`
// are done, then ends well. The warning "No output specified; showing raw
// image." is answered first.
inline void ScanUntilDone(Started& program, BoxSteps& checks)
{
    static BoxSteps* scanChecks = nullptr; // the plug-in's pass takes no context
    test_scanner_control_t& control = ScannerControl();
    ScriptShortScan();
    control.steps = 1;
    control.end_state = 5; // scanning
    scanChecks = &checks;
    control.on_pass = [](int pass) {
        if (pass >= 1 && scanChecks->Step())
            ScannerControl().end_state = 0;
    };
    RealDialogs warning([](wxDialog&, unsigned long, const wxImage&) {}, &AnswerEscape);
    program.Dispatch("scan_now");
    control.on_pass = nullptr;
    scanChecks = nullptr;
}

} // namespace app_test
