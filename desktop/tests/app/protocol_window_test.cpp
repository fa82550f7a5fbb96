// The protocol panel of the started program under a window manager, used
// with real keys as an operator would: its record can be selected and
// copied, and nothing typed, deleted, cut or undone changes it or its
// selection.
#include "gui/protocol_window.h"

#include "started_program.h"

#include <vistaro_test/await.h>
#include <vistaro_test/screenshot.h>
#include <vistaro_test/window_manager.h>

#include <wx/clipbrd.h>
#include <wx/stc/stc.h>

#include <string>

#include "core/protocol.h"

namespace {

using app_test::Started;

// The clipboard's text, or "(none)".
std::string ClipboardText()
{
    wxClipboardLocker lock;
    wxTextDataObject data;
    if (!lock || !wxTheClipboard->GetData(data))
        return "(none)";
    return data.GetText().utf8_string();
}

TEST(ProtocolPanel, ItsRecordIsSelectedAndCopiedButNeverChangedByKeys)
{
    test_support::in_fresh_process([&] {
        vistaro_test::WindowManager manager;
        Started program("ok", {});
        // Nothing in front of the panel.
        program.WriteConfiguration("<parameter name=\"colorimetry:visible\" value=\"0\"/>");
        ASSERT_TRUE(program.Init());
        vistaro::g_protocol.Append("<reason a box points to>\n");
        wxStyledTextCtrl& text = *program.Frame().Protocol()->TextControl();
        const std::string record = program.ProtocolText();
        ASSERT_NE(record.find("Init complete."), std::string::npos);
        ASSERT_EQ(vistaro_test::AwaitManaged({&program.Frame()}), "");
        ASSERT_TRUE(vistaro_test::ActivateXWindow(vistaro_test::XWindowOf(program.Frame())));
        const wxRect panel = text.GetScreenRect();
        vistaro_test::ClickAt(panel.GetPosition() + wxPoint(panel.width / 2, panel.height / 2));
        ASSERT_TRUE(vistaro_test::AwaitWithToolkit([&text] { return text.HasFocus(); })) << "the panel has the keys";

        // Typed, erased, cut, pasted over and undone; then everything
        // selected and copied, which shows that the keys before were handled.
        wxTheClipboard->Clear();
        for (const char* keys : {"x", "Return", "BackSpace", "ctrl+a", "Delete", "ctrl+a", "ctrl+x", "ctrl+v",
                                 "ctrl+z", "ctrl+a", "ctrl+c"})
            vistaro_test::PressKeys(keys);
        EXPECT_TRUE(vistaro_test::AwaitWithToolkit([&record] { return ClipboardText() == record; }))
            << "copied: " << ClipboardText();
        EXPECT_EQ(text.GetText().utf8_string(), record);
        EXPECT_EQ(text.GetSelectedText().utf8_string(), record) << "selected whole";
        EXPECT_FALSE(text.CanUndo()) << "the panel's Undo stays greyed";

        // A part selected, a refused Delete, then copied: the copy takes the
        // part that stays highlighted.
        for (const char* keys : {"ctrl+Home", "shift+Right", "shift+Right", "shift+Right", "Delete", "ctrl+c"})
            vistaro_test::PressKeys(keys);
        const std::string part = record.substr(0, 3);
        EXPECT_TRUE(vistaro_test::AwaitWithToolkit([&part] { return ClipboardText() == part; }))
            << "copied: " << ClipboardText();
        EXPECT_EQ(text.GetSelectedText().utf8_string(), part) << "still selected";
        EXPECT_EQ(text.GetText().utf8_string(), record);

        // Lines still arrive.
        vistaro::g_protocol.Append("later line\n");
        EXPECT_EQ(program.ProtocolText(), record + "later line\n");
        const vistaro_test::ProbedScreenshot shot = vistaro_test::WriteScreenshotShowing(
            "protocol_panel_after_keys", [&text](const wxImage& screen) { return vistaro_test::ShowsPainted(screen, text); });
        EXPECT_TRUE(shot.shown) << "the record is not on the screen: " << shot.path;
    });
}

} // namespace
