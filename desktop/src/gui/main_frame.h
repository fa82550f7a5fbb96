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
    CProtocolWindow* Protocol() const { return m_protocol; }

    // Builds the one main frame; a second is fatal "Main frame already
    // created! Will now exit.". On failure the frame is destroyed and the
    // exception passed on.
    static CMainFrame* Create(CApplication& application);
    ~CMainFrame() override;

private:
    explicit CMainFrame(CApplication& application);
    void Construct(CApplication& application);
    void BindCommands(CApplication& application);

    CProtocolWindow* m_protocol = nullptr;
};

} // namespace vistaro
