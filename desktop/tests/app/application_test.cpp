#include "gui/application.h"

#include "../gui/modal_expectations.h"
#include "../core/fake_installation.h"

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
#include "gui/colorimetry_dialog.h"
#include "gui/colorimetry_object.h"
#include "gui/main_frame.h"
#include "gui/protocol_window.h"

namespace {

using gui_test::ExpectBox;

// The program's application with its own command line and folders; the
// configuration folder is <scratch>/Velmora/Vistaro.
class Started {
public:
    Started(const std::string& variant, std::vector<std::string> arguments)
        : installation_(variant.empty() ? fake_qxapi::Installation("\n") : fake_qxapi::Installation::Of(variant)),
          programData_("PROGRAMDATA", dir_.path().c_str()), allUsers_("ALLUSERSPROFILE", dir_.path().c_str())
    {
        arguments_.push_back("vistaro");
        for (std::string& argument : arguments)
            arguments_.push_back(std::move(argument));
        for (std::string& argument : arguments_)
            argv_.push_back(argument.data());
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(arguments_.size());
        wxApp::SetInstance(new vistaro::CApplication);
        started_ = wxEntryStart(argc_, argv_.data());
    }
    ~Started()
    {
        if (!ended_)
            End(true);
    }

    bool Init() { return started_ && wxTheApp->CallOnInit(); }
    vistaro::CApplication& App() { return vistaro::GetApplication(); }
    vistaro::CMainFrame& Frame() { return static_cast<vistaro::CMainFrame&>(vistaro::GetMainFrame()); }

    std::string ProtocolText()
    {
        Frame().Protocol()->Flush();
        return Frame().Protocol()->TextControl()->GetText().utf8_string();
    }

    void Dispatch(const std::string& command)
    {
        const int id = vistaro::GetCommandId(Frame().Items(), command);
        ASSERT_NE(id, -1) << command;
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(&Frame());
        Frame().HandleWindowEvent(event);
    }

    bool ItemEnabled(const std::string& command)
    {
        Frame().UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return Frame().GetMenuBar()->IsEnabled(vistaro::GetCommandId(Frame().Items(), command));
    }

    // OnExit (when start-up succeeded) and the toolkit's clean-up, which
    // destroys the application and so writes vistaro.xml.
    void End(bool initialised)
    {
        ended_ = true;
        if (initialised)
            wxTheApp->OnExit();
        wxEntryCleanup();
    }

    // vistaro.xml as the previous run left it.
    void WriteConfigurationFile(const std::string& text) const
    {
        dir_.write_file(std::filesystem::path("Velmora") / "Vistaro" / "vistaro.xml", text);
    }

    std::string ConfigurationFile() const
    {
        std::ifstream in(dir_.path() / "Velmora" / "Vistaro" / "vistaro.xml");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    test_support::scratch_dir dir_;
    fake_qxapi::Installation installation_;
    test_support::scoped_env programData_;
    test_support::scoped_env allUsers_;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    int argc_ = 0;
    bool started_ = false;
    bool ended_ = false;
};

const char* const ProtocolVisible = "<parameter name=\"protocol:visible\" value=\"1\"/>";

TEST(Application, StartsUpShowsTheMainWindowAndQuitsThroughTheMenu)
{
    Started program("ok", {});
    ASSERT_TRUE(program.Init());
    const std::string protocol = program.ProtocolText();
    EXPECT_EQ(protocol, "using existing QxApi installation[QXAPI] QxApi init complete\n"
                        "CApplication::OnInit: \nInit complete.\n");
    EXPECT_EQ(program.Frame().GetTitle(), "Vistaro");
    EXPECT_TRUE(program.Frame().IsMaximized());
    EXPECT_FALSE(program.App().GetStartupFlags()->wizpanel);
    // End-user menu: only what this program binds so far is enabled.
    EXPECT_TRUE(program.ItemEnabled("quitapplication"));
    EXPECT_TRUE(program.ItemEnabled("showmanualvistaro"));
    EXPECT_TRUE(program.ItemEnabled("showcolorimetry"));
    EXPECT_FALSE(program.ItemEnabled("saveimage"));
    EXPECT_FALSE(program.ItemEnabled("showprotocol"));
    wxToolBar* tools = program.Frame().GetToolBar();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->GetToolsCount(), 6u);
    const int scan = vistaro::GetCommandId(program.Frame().Items(), "scan_now");
    EXPECT_EQ(tools->GetToolShortHelp(scan), "Scan now");
    for (const char* command : {"openimage", "saveimage", "scan_now", "configurescanners", "config_processing"})
        EXPECT_FALSE(tools->GetToolEnabled(vistaro::GetCommandId(program.Frame().Items(), command))) << command;
    EXPECT_FALSE(vistaro_test::WriteScreenshot("main_window").empty());

    program.Dispatch("quitapplication");
    program.End(true);
    EXPECT_NE(program.ConfigurationFile().find(ProtocolVisible), std::string::npos);
}

TEST(Application, TheCloseBoxEndsTheProgramAndWritesTheConfiguration)
{
    Started program("ok", {});
    ASSERT_TRUE(program.Init());
    EXPECT_TRUE(program.Frame().Close(true));
    program.End(true);
    EXPECT_NE(program.ConfigurationFile().find(ProtocolVisible), std::string::npos);
}

TEST(Application, TheColorimetryWindowComesUpAtFirstStartAndClosingItStoresZero)
{
    Started program("ok", {});
    ASSERT_TRUE(program.Init());
    vistaro::CColorimetryDialog* window = vistaro::g_colorimetry.Dialog();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(vistaro::GetColorimetry(), &vistaro::g_colorimetry);
    EXPECT_EQ(window->GetParent(), &program.Frame());
    EXPECT_TRUE(window->IsShown());
    EXPECT_TRUE(window->Close());
    EXPECT_FALSE(window->IsShown());
    program.Dispatch("quitapplication");
    program.End(true);
    EXPECT_EQ(vistaro::GetColorimetry(), nullptr);
    EXPECT_NE(program.ConfigurationFile().find("<parameter name=\"colorimetry:visible\" value=\"0\"/>"),
              std::string::npos);
}

TEST(Application, AClosedColorimetryWindowStaysHiddenUntilShown)
{
    Started program("ok", {});
    program.WriteConfigurationFile("<?xml version=\"1.0\"?>\n<Configuration>\n"
                                   "  <parameter name=\"colorimetry:visible\" value=\"0\"/>\n</Configuration>\n");
    ASSERT_TRUE(program.Init());
    vistaro::CColorimetryDialog* window = vistaro::g_colorimetry.Dialog();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->IsShown());
    program.Dispatch("showcolorimetry");
    EXPECT_TRUE(window->IsShown());
    EXPECT_TRUE(window->HasFlag(wxSTAY_ON_TOP));
    program.Dispatch("quitapplication");
    program.End(true);
    EXPECT_NE(program.ConfigurationFile().find("<parameter name=\"colorimetry:visible\" value=\"1\"/>"),
              std::string::npos);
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
