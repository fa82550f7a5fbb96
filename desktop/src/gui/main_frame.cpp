#include "gui/main_frame.h"

#include <qxapi/IApi.h>
#include <qxapi/qxapi.h>

#include <wx/dnd.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/toolbar.h>

#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/qxapi_binding.h"
#include "core/resources.h"
#include "gui/colorimetry_object.h"
#include "gui/image_window.h"
#include "gui/about_box.h"
#include "gui/pictures.h"
#include "gui/protocol_window.h"
#include "gui/scanner_ui.h"
#include "gui/user_guide.h"

namespace vistaro {

namespace {

CMainFrame* g_mainFrame = nullptr;

struct ToolSpec {
    const char* command;
    const char* label;
    const char* shortHelp;
    const wxBitmap& (*picture)();
};

// Files dropped on a part of the main window with a drop site of its own
// (the toolkit asks the innermost one under the pointer), as a drop on the
// frame.
class FilesToFrame final : public wxFileDropTarget {
public:
    explicit FilesToFrame(wxWindow& frame) : m_frame(frame) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        wxDropFilesEvent drop(wxEVT_DROP_FILES, static_cast<int>(files.size()), wxCArrayString(files).Release());
        drop.SetEventObject(&m_frame);
        return m_frame.HandleWindowEvent(drop);
    }

private:
    wxWindow& m_frame;
};

// Each file in a window of its own, in the order given. One that cannot be
// opened gets the error policy's box, and the next ones still open unless
// the policy ends the run.
void OpenDroppedFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        try {
            OpenImageFile(path.c_str());
        } catch (...) {
            if (!wxTheApp->OnExceptionInMainLoop()) {
                wxTheApp->ExitMainLoop();
                return;
            }
        }
    }
}

} // namespace

CMainFrame::CMainFrame(CApplication& application)
    : CMainFrameClass(application.MenuIdCounter()), m_application(application)
{
    wxFrame::Create(nullptr, wxID_ANY, "Vistaro");
}

CMainFrame::~CMainFrame()
{
    if (g_mainFrame == this)
        g_mainFrame = nullptr;
    if (auto* application = dynamic_cast<CApplication*>(wxApp::GetInstance()))
        application->ForgetMainFrame(this);
}

MainFrame& CreateMainFrame(CApplication& application)
{
    if (g_mainFrame)
        throw VistaroException("Main frame already created! Will now exit.", true);
    auto* frame = new CMainFrame(application);
    g_mainFrame = frame;
    try {
        frame->Construct(application);
    } catch (...) {
        g_mainFrame = nullptr;
        frame->Destroy();
        throw;
    }
    return *frame;
}

void CMainFrame::ShowMaximized()
{
    // The size first, for a screen without a window manager (Xvfb), where
    // maximising does nothing. Setting the client size as well makes the
    // toolkit show the frame at once at that size: otherwise, under a window
    // manager, it holds the first show back until it knows the decorations
    // and then shows the frame at a pixel or two, too small for the menu
    // bar, the tool bar and the protocol panel's scroll bars.
    SetSize(wxGetClientDisplayRect());
    SetClientSize(GetClientSize());
    Maximize(true);
    Show(true);
    Refresh(true);
}

void CMainFrame::Construct(CApplication& application)
{
    wxInitAllImageHandlers();
    SetIcon(GetApplicationIcon());
    const std::string menuText = GetResource(application.GetStartupFlags()->wizpanel ? "menu.xml" : "menu_enduser.xml");
    if (menuText.empty())
        throw VistaroException("Resouce 'menu.xml' not found or invalid. Application will now exit.", true);
    InstallMenu(menuText);
    BindCommands(application);
    Bind(wxEVT_SIZE, [](wxSizeEvent& event) { event.Skip(); });
    DragAcceptFiles(true);
    // The menu bar lies outside the frame's client area.
    GetMenuBar()->SetDropTarget(new FilesToFrame(*this));
    InstallImageWindows();
    // The files open once the drop has ended: a load shows its progress and
    // a file that cannot be opened its error box, neither of which may run
    // inside the drag (its source waits meanwhile).
    Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& event) {
        std::vector<std::string> paths;
        for (int i = 0; i < event.GetNumberOfFiles(); ++i)
            paths.push_back(event.GetFiles()[i].utf8_string());
        CallAfter([paths] { OpenDroppedFiles(paths); });
    });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_protocol = new CProtocolWindow(this, application.Configuration());
    // The text control's own drop site takes text, which the read-only
    // record refuses; files dropped there open.
    m_protocol->TextControl()->SetDropTarget(new FilesToFrame(*this));
    sizer->Add(m_protocol, 1, wxEXPAND);
    SetSizer(sizer);
}

void CMainFrame::BindCommands(CApplication& application)
{
    BindCommand("quitapplication", [&application] { application.Quit(); });
    BindCommand("showsplash", [] { ShowAboutBox(); });
    BindCommand("showmanualvistaro", [] { ShowUserGuide(); });
    BindCommand("showcolorimetry", [] { g_colorimetry.Show(); });
    BindCommand("openimage", [] { OpenImageFile(nullptr); });
    BindCommand("testfunction5", [] {
        ImageProcessing().RunTestFunction(8, 0);
    });
    // The first call creates the manager; a stored setting that does not
    // convert ends the start-up here.
    IScannerManager* scanners = GetScannerManager();
    BindCommand("scan_now", [scanners] { scanners->Scan(); });
    BindCommand("config_dialog", [scanners] { scanners->ShowScannerSettings(); });
    BindCommand("config_processing", [scanners] { scanners->EditTransformationSettings(); });
    BindCommand("configurescanners", [scanners] { scanners->ManageScanners(); });
    // The close box shuts the scanner down, once unsaved images were saved
    // or given up; quitapplication ends the run without this event.
    Bind(wxEVT_CLOSE_WINDOW, [this, scanners](wxCloseEvent& event) {
        if (event.CanVeto() && !SaveChangesBeforeClosing(ImageWindows(), this)) {
            event.Veto();
            return;
        }
        scanners->Shutdown();
        EndRun();
    });
}

void CMainFrame::EndRun()
{
    m_application.WriteSettingsAtEnd();
    // A modal dialog's window may live on the stack of the code that showed
    // it: its parent is then left to the toolkit's clean-up.
    if (ModalDialogs().empty())
        Destroy();
}

void CMainFrame::InitToolBar()
{
    static const ToolSpec tools[] = {
        {"openimage", "Open image", "Open image", &GetOpenImageBitmap},
        {"saveimage", "Save image", "Save image", &GetSaveImageBitmap},
        {nullptr, nullptr, nullptr, nullptr},
        {"scan_now", "Scan", "Scan now", &GetScanBitmap},
        {"config_dialog", "Scanner settings", "Scanner settings", &GetScannerSettingsBitmap},
        {"config_processing", "Configure processing", "Configure processing", &GetProcessingBitmap},
    };
    wxToolBar* bar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxNO_BORDER);
    for (const ToolSpec& tool : tools) {
        if (!tool.command) {
            bar->AddSeparator();
            continue;
        }
        const int id = GetCommandId(Items(), tool.command);
        wxToolBarToolBase* added = bar->AddTool(id == -1 ? wxID_ANY : id, tool.label,
                                                tool.picture(), tool.shortHelp);
        if (id == -1)
            added->Enable(false);
    }
    // The tool bar lies outside the frame's client area.
    bar->SetDropTarget(new FilesToFrame(*this));
    bar->Realize();
    // The tool bar takes its room from the client area: lay the frame out again.
    Update();
    Refresh();
    Layout();
}

} // namespace vistaro
