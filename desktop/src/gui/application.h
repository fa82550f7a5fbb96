// The application object: start-up, the error policy, shut-down.
#pragma once

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

#include "core/menu_model.h"
#include "core/stored_values.h"
#include "core/xml_configuration.h"

class wxDialog;
class wxIdleEvent;
class wxLocale;
class wxModalDialogHook;
class wxWindow;

namespace vistaro {

class CApplication;

// The main frame as the application and the rest of the program see it.
class MainFrame {
public:
    virtual void InitToolBar() = 0;
    virtual wxWindow* GetWindow() = 0;
    // Fills the display's client area, maximised, and shows.
    virtual void ShowMaximized() = 0;
    // Where the run ends (the close box, File > Quit, a fatal error): the
    // settings are written while every window stands, then the main window
    // goes with its windows, unless a modal dialog's code still holds them
    // (the toolkit's clean-up then takes them).
    virtual void EndRun() = 0;

protected:
    ~MainFrame() = default;
};

// The dialogs shown modally now (each a loop nested in the main loop), in
// the order of the top-level windows.
std::vector<wxDialog*> ModalDialogs();

// Builds the one main frame (gui/main_frame.cpp); a second is fatal "Main
// frame already created! Will now exit.". On failure the frame is destroyed
// and the exception passed on.
MainFrame& CreateMainFrame(CApplication& application);

class CApplication : public wxApp {
public:
    struct StartupFlags {
        bool wizpanel = false; // the developer menu's switch was given
    };

    CApplication();
    // Destroying the configuration writes vistaro.xml when the end of the
    // run did not (an end without the main window).
    ~CApplication() override;

    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    bool OnCmdLineError(wxCmdLineParser&) override { return true; }
    // A fatal error ends the run (MainFrame::EndRun) and the program.
    bool OnExceptionInMainLoop() override;

    // The command quitapplication: once unsaved images were saved or given
    // up (SaveChangesBeforeClosing), ends the run without a close event
    // (MainFrame::EndRun), so the scanner is not shut down.
    void Quit();

    // Writes vistaro.xml as the program ends, once; when that fails, a
    // protocol line and a box name the file (or its folder, when that cannot
    // be written) and the reason (for MainFrame::EndRun).
    void WriteSettingsAtEnd();

    std::shared_ptr<StartupFlags> GetStartupFlags() const { return m_startupFlags; }
    CXMLConfiguration& Configuration() { return m_configuration; }
    MenuIds& MenuIdCounter() { return m_menuIdCounter; }
    MainFrame* MainFrameReference() const { return m_mainFrame; }
    // The main frame's destructor: the reference ends with the frame.
    void ForgetMainFrame(const MainFrame* frame)
    {
        if (m_mainFrame == frame)
            m_mainFrame = nullptr;
    }

private:
    void RunStartup();
    // A stored value a reader refused (StoredValue): the protocol names the
    // file, the key and the value, the value is dropped and the file kept
    // as .bak (CXMLConfiguration::Drop); a box says the same, for the
    // refusals of the start-up once it is done.
    void RefuseStoredSetting(const RefusedSetting& refused);
    void ShowRefusedSettings();
    // Leaves the main loop once a fatal error has ended the program.
    void OnIdle(wxIdleEvent& event);
    // What OnExit and a failed start-up both do.
    void ShutDownLibrary();

    CXMLConfiguration m_configuration;
    MainFrame* m_mainFrame = nullptr;
    MenuIds m_menuIdCounter;
    std::shared_ptr<StartupFlags> m_startupFlags = std::make_shared<StartupFlags>();
    std::unique_ptr<wxLocale> m_locale;
    std::unique_ptr<wxModalDialogHook> m_dialogsInFront;
    bool m_libraryBound = false;
    bool m_clipboardSinkInstalled = false;
    bool m_ending = false; // a fatal error ends the program
    bool m_settingsWritten = false;
    bool m_started = false; // start-up has run to its end
    std::vector<std::string> m_refusedSettings; // not yet in a box
    // Why the settings of this run will not be kept (InitConfiguration), for
    // the protocol line and the box at the end of start-up; or empty.
    std::string m_settingsNotKept;
};

CApplication& GetApplication();

// The main frame; before it exists throws the fatal VistaroException "Main
// frame reference requested but frame not yet created! Will now exit.".
MainFrame& GetMainFrame();

} // namespace vistaro
