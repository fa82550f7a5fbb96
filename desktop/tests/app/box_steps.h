// The boxes that are modal without a loop of their own (the "Please wait"
// box of a background job, the scan's progress box) kept up until a test's
// checks are done; the checks are made step by step from the loop that keeps
// the box up (a wait's pulse, a scan's pass).
#pragma once

#include "real_dialogs.h"
#include "started_program.h"

#include <vistaro_test/await.h>
#include <vistaro_test/progress_box.h>

#include <wx/progdlg.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/work.h"
#include "gui/wait_dialog.h"

namespace app_test {

// Checks made step by step while a progress box is up, each step returning
// at once: first the box shown and in front (InFrontWait) within a wait's
// limit, then the test's own steps.
class BoxSteps {
public:
    virtual ~BoxSteps() = default;

    // One step; true once done: every step made, or one failed.
    bool Step()
    {
        if (m_done)
            return true;
        if (!m_box) {
            if (wxGenericProgressDialog* box = vistaro_test::ShownProgressBox()) {
                m_box = box;
                m_front.emplace(*box);
            }
        }
        if (!m_inFront) {
            const std::string lack = m_front ? m_front->Lack() : "no progress box shown";
            if (!lack.empty())
                return m_boxWait.Over() && Fail(m_boxWait.Missed(lack));
            m_inFront = true;
        }
        if (!m_box)
            return Fail("the progress box went");
        if (StepInFront(*m_box, m_front->XWindow()))
            m_done = true;
        return m_done;
    }
    bool Done() const { return m_done; }
    // What failed, one line each; "" when every step made held.
    const std::string& Failures() const { return m_failures; }

protected:
    // The test's next step with the box in front; true once done.
    virtual bool StepInFront(wxGenericProgressDialog& box, unsigned long window) = 0;

    // Adds a line to the failures and ends the steps: true.
    bool Fail(const std::string& failure)
    {
        m_failures += failure + "\n";
        m_done = true;
        return true;
    }
    // Adds failures (lines) and goes on.
    void Record(const std::string& lines) { m_failures += lines; }

    // Starts the wait for what a next step needs (a wait's limit).
    void StartStep() { m_step.emplace(); }
    // While it has not come: false, or once the limit has passed, the wait's
    // failure, `missing` (Fail).
    bool Pending(const std::string& missing) { return m_step && m_step->Over() && Fail(m_step->Missed(missing)); }

private:
    vistaro_test::StepWait m_boxWait;
    std::optional<vistaro_test::StepWait> m_step;
    wxWeakRef<wxGenericProgressDialog> m_box;
    std::optional<InFrontWait> m_front;
    bool m_inFront = false;
    std::string m_failures;
    std::atomic<bool> m_done{false}; // read by a job's thread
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

// A job behind the wait box until `checks` are done, or the test's budget is
// spent: the wait of a background job (no parent), or with
// `imageFileParent` that of an image's load or save over it.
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
            vistaro_test::AwaitWithoutToolkit([&checks] { return checks.Done(); }, vistaro_test::TestWaitBudget);
        },
        false, imageIO ? &progress : nullptr);
    vistaro::SetWaitUiFactory({});
    EXPECT_TRUE(checks.Done()) << "the checks under the wait box were not done within the test's budget";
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
