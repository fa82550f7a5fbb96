#include "gui/application.h"

#include "../gui/modal_expectations.h"
#include "started_program.h"

#include <test_support/scratch_dir.h>
#include <vistaro_test/screenshot.h>

#include <wx/clipbrd.h>
#include <wx/init.h>
#include <wx/weakref.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/toolbar.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/protocol.h"
#include "gui/child_frame.h"
#include "gui/main_frame.h"
#include "gui/protocol_window.h"

namespace {

using app_test::ScannerControl;
using app_test::Started;
using gui_test::ExpectBox;

const char* const ProtocolVisible = "<parameter name=\"protocol:visible\" value=\"1\"/>";

TEST(Application, StartsUpShowsTheMainWindowAndQuitsThroughTheMenu)
{
    Started program("ok", {});
    ASSERT_TRUE(program.Init());
    const std::string protocol = program.ProtocolText();
    // The scanners folder beside the test program holds P1.
    const std::string geometry = (program.App().Configuration().GetDirectory() / "geometry.xml").string();
    EXPECT_EQ(protocol, "using existing QxApi installation[QXAPI] QxApi init complete\n"
                        "geometry default: " + geometry + "\n"
                        "Initializing scanners...\nscanner \"P1\" has been initialized\n"
                        "CApplication::OnInit: \nInit complete.\n");
    EXPECT_EQ(program.Frame().GetTitle(), "Vistaro");
    EXPECT_TRUE(program.Frame().IsMaximized());
    EXPECT_FALSE(program.App().GetStartupFlags()->wizpanel);
    // End-user menu: only what this program binds so far is enabled.
    EXPECT_TRUE(program.ItemEnabled("quitapplication"));
    EXPECT_TRUE(program.ItemEnabled("showmanualvistaro"));
    EXPECT_TRUE(program.ItemEnabled("openimage"));
    EXPECT_FALSE(program.ItemEnabled("saveimage"));
    EXPECT_FALSE(program.ItemEnabled("showprotocol"));
    wxToolBar* tools = program.Frame().GetToolBar();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->GetToolsCount(), 6u);
    const int scan = vistaro::GetCommandId(program.Frame().Items(), "scan_now");
    EXPECT_EQ(tools->GetToolShortHelp(scan), "Scan now");
    EXPECT_TRUE(tools->GetToolEnabled(vistaro::GetCommandId(program.Frame().Items(), "openimage")));
    for (const char* command : {"saveimage"})
        EXPECT_FALSE(tools->GetToolEnabled(vistaro::GetCommandId(program.Frame().Items(), command))) << command;
    for (const char* command : {"scan_now", "configurescanners", "config_processing"})
        EXPECT_TRUE(tools->GetToolEnabled(vistaro::GetCommandId(program.Frame().Items(), command))) << command;
    EXPECT_FALSE(vistaro_test::WriteScreenshot("main_window").empty());

    program.Dispatch("quitapplication");
    program.End(true);
    EXPECT_NE(program.ConfigurationFile().find(ProtocolVisible), std::string::npos);
    EXPECT_NE(program.ConfigurationFile().find("<parameter name=\"use_scanner\" value=\"P1\"/>"), std::string::npos);
    EXPECT_EQ(ScannerControl().shut_down, 0) << "quitapplication sends no close event";
}

TEST(Application, TheCloseBoxEndsTheProgramAndWritesTheConfiguration)
{
    Started program("ok", {});
    ASSERT_TRUE(program.Init());
    EXPECT_TRUE(program.Frame().Close(true));
    EXPECT_EQ(ScannerControl().shut_down, 1);
    program.End(true);
    EXPECT_NE(program.ConfigurationFile().find(ProtocolVisible), std::string::npos);
}

TEST(Application, TheClipboardSinkPutsTheTextOnTheClipboard)
{
    Started program("ok", {});
    ASSERT_TRUE(program.Init());
    const std::string text = "x\ty\n1\t2 \xC2\xB0";
    ASSERT_TRUE(vistaro::WriteClipboardText(text));
    wxClipboardLocker lock;
    ASSERT_FALSE(!lock);
    wxTextDataObject data;
    ASSERT_TRUE(wxTheClipboard->GetData(data));
    EXPECT_EQ(data.GetText().utf8_string(), text);
}

TEST(Application, ATableWindowFloatsOnTheMainWindowAndClosesByTheCloseId)
{
    Started program("ok", {});
    ASSERT_TRUE(program.Init());
    wxWeakRef<vistaro::CTableWindow> table = new vistaro::CTableWindow("Regions");
    EXPECT_EQ(table->GetParent(), &program.Frame());
    EXPECT_TRUE(table->IsShown());
    EXPECT_TRUE(table->HasFlag(wxFRAME_FLOAT_ON_PARENT));
    EXPECT_TRUE(table->Grid()->HasFlag(wxWANTS_CHARS));
    EXPECT_EQ(table->ClassName(), "MainFrame");
    wxCommandEvent close(wxEVT_MENU, wxID_CLOSE);
    table->HandleWindowEvent(close);
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(table);
}

TEST(Application, TheSwitchSelectsTheDeveloperMenuUnlessTheCommandLineFails)
{
    struct Case {
        std::vector<std::string> arguments;
        bool developer;
    };
    // One process per test: the two command lines run one after the other.
    for (const Case& c : {Case{{"-WIZPANEL"}, true}}) {
        Started program("ok", c.arguments);
        ASSERT_TRUE(program.Init());
        EXPECT_EQ(program.App().GetStartupFlags()->wizpanel, c.developer);
        EXPECT_TRUE(program.ItemEnabled("testfunction5"));
        EXPECT_FALSE(program.ItemEnabled("testfunction0"));
        EXPECT_FALSE(program.ItemEnabled("testfunction9"));
    }
}

TEST(Application, ACommandLineThatDoesNotParseKeepsTheEndUserMenu)
{
    Started program("ok", {"-WIZPANEL", "--bogus"});
    ASSERT_TRUE(program.Init());
    EXPECT_FALSE(program.App().GetStartupFlags()->wizpanel);
    EXPECT_EQ(vistaro::GetCommandId(program.Frame().Items(), "testfunction5"), -1);
}

TEST(Application, AFailingInitialisationIsFatalAndStillWritesTheConfiguration)
{
    Started program("library_error", {});
    bool initialised = true;
    wxTEST_DIALOG(initialised = program.Init(),
                  ExpectBox("Fatal error",
                            "API Initialization error. Is the installation complete?\nApplication will now exit.",
                            wxOK | wxICON_ERROR, wxID_OK));
    EXPECT_FALSE(initialised);
    EXPECT_EQ(program.ProtocolText(), "using existing QxApi installation"
                                      "Exception in background process: fake library failure.\n");
    program.End(false);
    EXPECT_NE(program.ConfigurationFile().find("<Configuration"), std::string::npos);
}

TEST(Application, AMissingLibraryEndsStartUpBeforeTheMainFrame)
{
    Started program("", {});
    bool initialised = true;
    wxTEST_DIALOG(initialised = program.Init(),
                  ExpectBox("Error", "module load error: libqxapi.so.0\nfile: vistaro, line: 114",
                            wxOK | wxICON_ERROR, wxID_OK));
    EXPECT_FALSE(initialised);
    EXPECT_EQ(program.App().MainFrameReference(), nullptr);
    program.End(false);
}

} // namespace
