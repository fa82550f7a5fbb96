/*
 * Tests CProtocolWindow, which shows the text of the shared g_protocol in a styled text control.
 * Text appended before a window exists waits and appears when one is created. Text appended on the
 * GUI thread shows at once, while text appended from another thread shows only after idle
 * processing. Only one window may exist at a time; a close command hides it and records
 * "protocol:visible" as "0" in the configuration, and after one is deleted, later text waits for
 * the next window. The fixture gives each test a fresh frame as parent and a fresh configuration.
 */
#include "gui/protocol_window.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stc/stc.h>

#include <string>
#include <thread>

#include "core/exceptions.h"
#include "core/protocol.h"
#include "core/xml_configuration.h"

namespace {

using vistaro::CProtocolWindow;
using vistaro::g_protocol;

class ProtocolWindowTest : public ::testing::Test {
protected:
    void SetUp() override { frame_ = new wxFrame(nullptr, wxID_ANY, "Vistaro"); }
    // The frame goes at the next idle time: before the configuration.
    void TearDown() override
    {
        frame_->Destroy();
        wxTheApp->ProcessIdle();
    }

    std::string Shown(const CProtocolWindow& window) const
    {
        // Converting as UTF-8 lets the "é" compare against the narrow string literals.
        return window.TextControl()->GetText().ToStdString(wxConvUTF8);
    }

    wxFrame* frame_ = nullptr;
    vistaro::CXMLConfiguration configuration_;
};

TEST_F(ProtocolWindowTest, EarlyLinesFirstGuiAppendAtOnceWorkerAppendWhenIdle)
{
    // These lines are appended before any window exists and must show up once it is built.
    g_protocol.Append("No QxApi installation found\n");
    g_protocol.Append("using \u00e9 ");
    auto* window = new CProtocolWindow(frame_, configuration_);
    // Building the window records it as visible.
    EXPECT_EQ(configuration_.Get("protocol:visible", ""), "1");
    EXPECT_EQ(Shown(*window), "No QxApi installation found\nusing \u00e9 ");

    g_protocol.Append("gui\n");
    EXPECT_EQ(Shown(*window), "No QxApi installation found\nusing \u00e9 gui\n");

    // The append runs on another thread, so it must wait for the next idle processing to reach the
    // control.
    std::thread([] { g_protocol.Append("[QXAPI] worker\n"); }).join();
    EXPECT_EQ(Shown(*window), "No QxApi installation found\nusing \u00e9 gui\n");
    wxTheApp->ProcessIdle();
    EXPECT_EQ(Shown(*window), "No QxApi installation found\nusing \u00e9 gui\n[QXAPI] worker\n");
    // Read-only, with nothing to undo, yet every line arrives.
    EXPECT_FALSE(window->TextControl()->IsEditable());
    EXPECT_FALSE(window->TextControl()->CanUndo());
    // The control is read-only, so clearing it removes nothing.
    window->TextControl()->ClearAll();
    EXPECT_EQ(Shown(*window), "No QxApi installation found\nusing \u00e9 gui\n[QXAPI] worker\n");
}

TEST_F(ProtocolWindowTest, SecondWindowIsRefused)
{
    auto* first = new CProtocolWindow(frame_, configuration_);
    try {
        new CProtocolWindow(frame_, configuration_);
        ADD_FAILURE() << "nothing thrown";
    } catch (const vistaro::VistaroException& error) {
        EXPECT_FALSE(error.fatal);
        // The message is compared exactly, including the file and line the exception carries.
        EXPECT_EQ(std::string(error.what()), "Can't create more than one protocol window\nfile: ProtocolWindow, line: 152");
    }
    g_protocol.Append("still the first\n");
    // The refused constructor leaves the first window registered, so it still receives new text.
    EXPECT_EQ(Shown(*first), "still the first\n");
}

TEST_F(ProtocolWindowTest, CloseCommandOnlyHidesAndStoresInvisible)
{
    auto* window = new CProtocolWindow(frame_, configuration_);
    frame_->Show();
    ASSERT_TRUE(window->IsShown());
    wxCommandEvent close(wxEVT_MENU, wxID_CLOSE);
    // The window is only hidden, not destroyed, so the pointer stays usable below.
    window->HandleWindowEvent(close);
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(configuration_.Get("protocol:visible", ""), "0");
    g_protocol.Append("hidden, still written\n");
    EXPECT_EQ(Shown(*window), "hidden, still written\n");
}

TEST_F(ProtocolWindowTest, DestroyedWindowUnregistersAndLaterLinesStayQueued)
{
    auto* window = new CProtocolWindow(frame_, configuration_);
    delete window;
    g_protocol.Append("after the window\n");
    auto* next = new CProtocolWindow(frame_, configuration_);
    // The text appended while no window existed was kept for the next one.
    EXPECT_EQ(Shown(*next), "after the window\n");
}

// A key pressed in the record as the toolkit hands it on: the key itself,
// then, unless the control took it, its character.
void Press(wxWindow& control, int code, bool ctrl, bool shift, bool alt)
{
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = code;
    down.SetControlDown(ctrl);
    down.SetShiftDown(shift);
    down.SetAltDown(alt);
    down.SetEventObject(&control);
    // As the toolkit does, a key that was handled and not skipped produces no character event.
    if (control.GetEventHandler()->ProcessEvent(down) && !down.GetSkipped())
        return;
    wxKeyEvent character(down);
    character.SetEventType(wxEVT_CHAR);
    // Codes from WXK_START up are special keys with no Unicode character.
    character.m_uniChar = code < WXK_START ? code : WXK_NONE;
    control.GetEventHandler()->ProcessEvent(character);
}

// The keys that would edit the record leave its selection as it is (the
// control dropped or moved it without drawing it anew, so that a copy took
// nothing of the highlight), and the record.
TEST_F(ProtocolWindowTest, EditingKeysLeaveTheSelectionThatACopyTakes)
{
    auto* window = new CProtocolWindow(frame_, configuration_);
    g_protocol.Append("line one\nline two\n");
    frame_->Show();
    wxStyledTextCtrl& text = *window->TextControl();
    const struct {
        const char* name;
        int code;
        bool ctrl, shift, alt;
    } keys[] = {
        {"Delete", WXK_DELETE, false, false, false},       {"ctrl+Delete", WXK_DELETE, true, false, false},
        {"BackSpace", WXK_BACK, false, false, false},      {"shift+BackSpace", WXK_BACK, false, true, false},
        {"Return", WXK_RETURN, false, false, false},       {"keypad Enter", WXK_NUMPAD_ENTER, false, false, false},
        {"Tab", WXK_TAB, false, false, false},             {"shift+Tab", WXK_TAB, false, true, false},
        {"ctrl+V", 'V', true, false, false},               {"shift+Insert", WXK_INSERT, false, true, false},
        {"ctrl+L", 'L', true, false, false},               {"ctrl+shift+U", 'U', true, true, false},
        {"a letter", 'x', false, false, false},            {"ctrl+X", 'X', true, false, false},
    };
    for (const auto& key : keys) {
        // Positions 2 to 8 of "line one" select "ne one"; the selection is set again for each key,
        // so each key is tested on its own.
        text.SetSelection(2, 8);
        Press(text, key.code, key.ctrl, key.shift, key.alt);
        EXPECT_EQ(text.GetSelectedText().utf8_string(), "ne one") << key.name;
        EXPECT_EQ(Shown(*window), "line one\nline two\n") << key.name;
    }
}

} // namespace
