// Modal dialogs and boxes of the program shown for real under a window
// manager, and what tells that one is in front of the operator.
#pragma once

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vistaro_test/await.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>

namespace app_test {

using Clock = std::chrono::steady_clock;

// What keeps `window` (an X window) from being the top window shown on the
// screen, or "": it is managed and shown, the manager has handled all that
// came before, it is on top of the stacking and the screen shows its own
// painted pixels there.
inline std::string NotInFront(unsigned long window)
{
    const std::string title = "\"" + vistaro_test::XWindowTitle(window) + "\"";
    const std::vector<unsigned long> order = vistaro_test::StackingOrder();
    if (std::find(order.begin(), order.end(), window) == order.end())
        return title + " not managed";
    if (!vistaro_test::Viewable(window))
        return title + " managed, not shown";
    if (!vistaro_test::SyncWithManager())
        return "the window manager does not answer";
    if (vistaro_test::TopXWindow() != window)
        return title + " under \"" + vistaro_test::XWindowTitle(vistaro_test::TopXWindow()) +
               "\"; stacking: " + vistaro_test::StackingText();
    if (!vistaro_test::ShowsPainted(vistaro_test::ScreenPicture(), window))
        return title + " on top, not shown painted on the screen";
    return {};
}

// NotInFront once it holds or the limit has passed; the toolkit does not
// run meanwhile (the window's pixels are the server's).
inline std::string StillInFront(unsigned long window)
{
    std::string lack;
    vistaro_test::AwaitWithoutToolkit([&] { return (lack = NotInFront(window)).empty(); });
    return lack;
}

// Whether a window of the program is in front, asked step by step from the
// loop that shows it (a dialog's timer, a wait's pulse, a scan's pass):
// each question returns at once, and the toolkit draws between them.
class InFrontWait {
public:
    explicit InFrontWait(wxTopLevelWindow& window) : m_window(&window) {}

    // "" once the window is managed, shown, drawn by the toolkit and in
    // front (NotInFront); else what it lacks.
    std::string Lack()
    {
        if (!m_window)
            return "the window is gone";
        if (std::string lack = vistaro_test::NotYetManaged(*m_window); !lack.empty())
            return lack;
        if (!m_drawn)
            m_drawn.emplace(*m_window);
        if (!(*m_drawn)())
            return "\"" + m_window->GetTitle().utf8_string() + "\" not drawn by the toolkit";
        return NotInFront(XWindow());
    }
    // Whether a wait's limit has passed since the object was made, and what
    // it then reports: "within 10 s: " and `lack`.
    bool TimedOut() const { return m_wait.Over(); }
    std::string Missed(const std::string& lack) const { return m_wait.Missed(lack); }
    unsigned long XWindow() const { return m_window ? vistaro_test::XWindowOf(*m_window) : 0; }

private:
    wxWeakRef<wxTopLevelWindow> m_window;
    vistaro_test::StepWait m_wait;
    std::optional<vistaro_test::Redrawn> m_drawn;
};

// The operator clicks each of `targets` (named program windows) where no
// other window covers it; after each the window manager has raised it, and
// `dialog` must still be in front. What went wrong, or "".
inline std::string InFrontAfterClicks(unsigned long dialog,
                               const std::vector<std::pair<std::string, unsigned long>>& targets)
{
    std::string failures;
    for (const auto& [name, target] : targets) {
        wxPoint point;
        if (!vistaro_test::UncoveredPoint(target, point)) {
            failures += "no part of " + name + " to click; stacking: " + vistaro_test::StackingText() + "\n";
            continue;
        }
        vistaro_test::ClickAt(point);
        if (const std::string lack = StillInFront(dialog); !lack.empty())
            failures += "after a click on " + name + ": " + lack + "\n";
    }
    return failures;
}

// Modal dialogs shown for real, one at a time. Once the dialog is in front
// (NotInFront), `shown` runs with it, its X window and the screen's
// picture, then `answer`, which answers it by real input; `answer` runs
// again once the dialog is in front again after a dialog its answer opened
// over it has gone. When the dialog is not in front within the limit, the
// test fails saying what kept it, and `answer` runs all the same; a dialog
// still up a wait's limit after its answer fails the test and is ended.
// Both run from a timer inside the dialog's own loop, so they let the
// toolkit run no events. `script` may answer a dialog without showing it
// (wxID_NONE: the dialog shows).
class RealDialogs final : public wxModalDialogHook {
public:
    using Shown = std::function<void(wxDialog&, unsigned long window, const wxImage& screen)>;
    using Answer = std::function<void(unsigned long window)>;
    using Script = std::function<int(wxDialog&)>;

    RealDialogs(Shown shown, Answer answer, Script script = {})
        : m_shown(std::move(shown)), m_answer(std::move(answer)), m_script(std::move(script)), m_poll(*this)
    {
        Register();
        m_poll.Start(20);
    }

    int Count() const { return m_count; }
    // Whether one of its dialogs is up.
    bool Up() const { return !m_open.empty(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (m_script)
            if (const int answer = m_script(*dialog); answer != wxID_NONE)
                return answer;
        m_open.push_back({dialog, InFrontWait(*dialog), std::nullopt, 0, false});
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        m_open.erase(std::remove_if(m_open.begin(), m_open.end(), [dialog](const Open& open) {
                         return open.dialog == dialog;
                     }),
                     m_open.end());
        // The dialog under it, answered, is to be in front and answered
        // again.
        if (!m_open.empty() && m_open.back().answered) {
            Open& under = m_open.back();
            under.wait = InFrontWait(*under.dialog);
            under.answered.reset();
        }
    }

private:
    struct Open {
        wxDialog* dialog;
        InFrontWait wait;
        std::optional<vistaro_test::StepWait> answered; // the time it has to go, once answered
        unsigned long window = 0;
        bool seen = false; // shown (or not within the limit) and answered once
    };
    class Poll final : public wxTimer {
    public:
        explicit Poll(RealDialogs& owner) : m_owner(owner) {}
        void Notify() override { m_owner.Check(); }

    private:
        RealDialogs& m_owner;
    };

    void Check()
    {
        // `shown` may let the toolkit run, and so this timer.
        if (m_open.empty() || m_checking)
            return;
        m_checking = true;
        Open& open = m_open.back();
        if (open.answered) {
            if (open.answered->Over()) {
                ADD_FAILURE() << open.answered->Missed("\"" + vistaro_test::XWindowTitle(open.window) +
                                                       "\" not gone after its answer; active: \"" +
                                                       vistaro_test::XWindowTitle(vistaro_test::ActiveXWindow()) + "\"");
                vistaro_test::EndModalDialog(*open.dialog);
                open.answered.emplace();
            }
        } else if (const std::string lack = open.wait.Lack(); lack.empty() || open.wait.TimedOut()) {
            wxDialog* const dialog = open.dialog;
            const bool first = !open.seen;
            open.seen = true;
            const unsigned long window = open.window = open.wait.XWindow();
            if (!lack.empty()) {
                ADD_FAILURE() << open.wait.Missed(lack);
            } else if (first) {
                ++m_count;
                m_shown(*dialog, window, vistaro_test::ScreenPicture());
            }
            m_answer(window);
            // Unless `shown` ended it meanwhile (a dialog may enter twice:
            // the toolkit's file dialog does).
            const auto still = std::find_if(m_open.rbegin(), m_open.rend(),
                                            [dialog](const Open& up) { return up.dialog == dialog; });
            if (still != m_open.rend())
                still->answered.emplace();
        }
        m_checking = false;
    }

    Shown m_shown;
    Answer m_answer;
    Script m_script;
    Poll m_poll;
    std::vector<Open> m_open;
    int m_count = 0;
    bool m_checking = false;
};

// The operator clicks into the dialog (the manager activates it) and,
// once the dialog has the keys, presses the key.
inline void AnswerByKey(unsigned long window, const std::string& key)
{
    vistaro_test::ClickAt(vistaro_test::XScreenRect(window).GetTopLeft() + wxPoint(8, 8));
    vistaro_test::ActivateXWindow(window);
    vistaro_test::AwaitWithoutToolkit([window] { return vistaro_test::HasKeys(window); });
    vistaro_test::PressKeys(key);
}

inline void AnswerEscape(unsigned long window)
{
    AnswerByKey(window, "Escape");
}

} // namespace app_test
