// The program's application started in a test process, and the control
// block of the P1 scanner plug-in it loads from the scanners folder beside
// the test program.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <platform/executable_folder.h>
#include <test_support/fresh_process.h>
#include <test_support/scratch_dir.h>
#include <vistaro_test/await.h>
#include <vistaro_test/fake_installation.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/menu_model.h"
#include "core/qxapi_binding.h"
#include "gui/application.h"
#include "gui/main_frame.h"
#include "gui/protocol_window.h"
#include "test_scanner_control.h"

namespace app_test {

// The program's application with its own command line and folders; the
// configuration folder is <scratch>/Velmora/Vistaro. The program starts once
// per process (its toolkit, the library it binds and what start-up builds on
// them): a test starts it inside test_support::in_fresh_process.
class Started {
public:
    // `dataTree`: a folder whose contents are copied into the scratch
    // folder first (the library's data directory).
    Started(const std::string& variant, std::vector<std::string> arguments,
            const std::filesystem::path& dataTree = {})
        : installation_(variant.empty() ? vistaro_test::Installation("\n") : vistaro_test::Installation::Of(variant)),
          programData_("PROGRAMDATA", dir_.path().c_str()), allUsers_("ALLUSERSPROFILE", dir_.path().c_str())
    {
        if (!dataTree.empty())
            std::filesystem::copy(dataTree, dir_.path(), std::filesystem::copy_options::recursive);
        arguments_.push_back("vistaro");
        for (std::string& argument : arguments)
            arguments_.push_back(std::move(argument));
        for (std::string& argument : arguments_)
            argv_.push_back(argument.data());
        argv_.push_back(nullptr);
        argc_ = static_cast<int>(arguments_.size());
        wxApp::SetInstance(new vistaro::CApplication);
        started_ = wxEntryStart(argc_, argv_.data());
        // The toolkit's own messages to the standard error: a message box
        // of them, shown when the toolkit cleans up, would wait for ever.
        delete wxLog::SetActiveTarget(new wxLogStderr);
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

    // The protocol once every line the library logged so far has reached
    // it: the library delivers its lines in order, so a line logged now
    // arrives after them (a refused white-reference cache, which changes
    // nothing).
    std::string ProtocolAfterLibraryLines()
    {
        using InitWhiteRefCache = int (*)(unsigned, ...);
        reinterpret_cast<InitWhiteRefCache>(vistaro::BindQxapiSymbol("QVEX_InitWhiteRefCache"))(0u);
        const std::string last = "[QXAPI] error creating white reference from image";
        std::string text;
        const auto arrived = [&] { return (text = ProtocolText()).find(last) != std::string::npos; };
        EXPECT_TRUE(vistaro_test::AwaitWithoutToolkit(arrived)) << text;
        return text;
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

    const std::filesystem::path& Folder() const { return dir_.path(); }

    // vistaro.xml as the previous run left it.
    void WriteConfigurationFile(const std::string& text) const
    {
        dir_.write_file(std::filesystem::path("Velmora") / "Vistaro" / "vistaro.xml", text);
    }

    // vistaro.xml holding the parameter elements given.
    void WriteConfiguration(const std::string& parameters) const
    {
        WriteConfigurationFile("<Configuration>" + parameters + "</Configuration>");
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
    vistaro_test::Installation installation_;
    test_support::scoped_env programData_;
    test_support::scoped_env allUsers_;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    int argc_ = 0;
    bool started_ = false;
    bool ended_ = false;
};

// The base of fixtures whose tests check the program started on a copy of
// the demo tree.
class DemoProgram : public ::testing::Test {
protected:
    // The checks with the program started (program_), in a fresh process.
    template <typename Checks>
    void InProgram(Checks checks)
    {
        test_support::in_fresh_process([&] {
            program_.emplace("real", std::vector<std::string>{}, VISTARO_DEMO_ROOT);
            ASSERT_TRUE(program_->Init());
            checks();
        });
    }

    std::optional<Started> program_;
};

// The control block of the P1 plug-in the program loaded.
inline test_scanner_control_t& ScannerControl()
{
    const std::filesystem::path path = platform::ExecutableFolder() / "scanners" / "p1.scanner";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        ADD_FAILURE() << path << " is not loaded";
        std::abort();
    }
    return *static_cast<test_scanner_control_t*>(dlsym(library, "test_scanner_control"));
}

// The plug-in's next scan: a short one that ends well.
inline void ScriptShortScan()
{
    test_scanner_control_t& control = ScannerControl();
    const int states[] = {2, 4, 5, 5};
    const double progress[] = {0, 10, 40, 80};
    for (int i = 0; i < 4; ++i) {
        control.states[i] = states[i];
        control.progress[i] = progress[i];
    }
    control.steps = 4;
    control.end_state = 0;
    control.step = 0;
}

} // namespace app_test
