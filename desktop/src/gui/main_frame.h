// The main window: menus, tool bar, the protocol panel.
#pragma once

#include "gui/application.h"
#include "gui/command_frame.h"

namespace vistaro {

class CProtocolWindow;

// The class of the main frame's commands.
class CMainFrameClass : public CommandFrame {
public:
    explicit CMainFrameClass(MenuIds& ids) : CommandFrame("mainframe", ids) {}
};

class CMainFrame final : public CMainFrameClass, public MainFrame {
public:
    void InitToolBar() override;
    wxWindow* GetWindow() override { return this; }
    void ShowMaximized() override;
    void EndRun() override;
    CProtocolWindow* Protocol() const { return m_protocol; }

    ~CMainFrame() override;

private:
    friend MainFrame& CreateMainFrame(CApplication& application);

    explicit CMainFrame(CApplication& application);
    void Construct(CApplication& application);
    void BindCommands(CApplication& application);

    CApplication& m_application;
    CProtocolWindow* m_protocol = nullptr;
};

} // namespace vistaro
