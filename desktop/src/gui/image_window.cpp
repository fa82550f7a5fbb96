#include "gui/image_window.h"

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <boost/make_shared.hpp>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/colorimetry.h"
#include "core/display_bridge.h"
#include "core/display_images.h"
#include "core/protocol.h"
#include "core/qxapi_binding.h"
#include "core/resources.h"
#include "core/view_manager.h"
#include "core/work.h"
#include "gui/application.h"
#include "gui/display_host.h"
#include "gui/image_commands.h"
#include "gui/plot_window.h"

namespace vistaro {

namespace {

// GTK's filters are case-sensitive: each extension in both cases.
const char* const ImageFileWildcard =
    "TIFF files (*.TIF)|*.TIF;*.tif|Flexible Image Transport System (*.FITS)|*.FITS;*.fits";

// The name the image manager writes: an extension it does not write as
// given (none, say) gets the chosen filter's, as the library would append
// ".TIF" itself.
std::string NameToWrite(const std::string& path, int filterIndex)
{
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (extension == ".TIF" || extension == ".FITS" || extension == ".HDM")
        return path;
    return path + (filterIndex == 1 ? ".FITS" : ".TIF");
}

std::string ChooseImagePath(bool save)
{
    wxFileDialog dialog(GetMainFrame().GetWindow(), save ? "Choose TIFF File to save" : "Choose TIFF File to open", "",
                        "", ImageFileWildcard, save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK)
        return {};
    // The dialog's own path: a path typed into its location bar may lie
    // outside the folder it shows.
    const std::string path = dialog.GetPath().utf8_string();
    if (!save || path.empty())
        return path;
    // The dialog asked about the name as typed.
    const std::string written = NameToWrite(path, dialog.GetFilterIndex());
    std::error_code error;
    if (written != path && std::filesystem::exists(std::filesystem::path(written), error)) {
        wxMessageDialog ask(GetMainFrame().GetWindow(),
                            wxString::FromUTF8("The file " + written + " already exists.\nDo you want to replace it?"),
                            "File already exists!", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        if (ask.ShowModal() != wxID_YES) {
            g_protocol.Append("image not saved: " + written + " kept\n");
            return {};
        }
    }
    return written;
}

} // namespace

CImageWindow::CImageWindow(const wxString& title) : CChildFrameClass(title)
{
    InstallMenu(GetResource("menu_image.xml"));
    for (const ImageCommand& command : ImageCommands())
        BindCommand(command.command, [this, handler = command.handler] { handler(*this); });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(true); }, wxID_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, &CImageWindow::OnClose, this);

    m_host = new CDisplayHost(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_host, 1, wxEXPAND);
    SetSizer(sizer);
    const int screen = wxDisplay::GetFromWindow(this);
    SetSize(wxDisplay(screen == wxNOT_FOUND ? 0u : static_cast<unsigned>(screen)).GetGeometry().GetSize());
    Move(0, 0);
    Layout();
    m_host->SetFocus();
}

CImageWindow::~CImageWindow()
{
    // The display detaches from the host, which is still there.
    m_display.reset();
}

void CImageWindow::ReleaseDisplay()
{
    if (m_display) {
        m_display->detach_from_window();
        m_display.reset();
    }
    if (m_displayImage) {
        QVEX_DeleteObject(m_displayImage);
        m_displayImage = 0;
    }
}

void CImageWindow::SetImage(const raster_descriptor_t* descriptor, unsigned displayImage)
{
    ReleaseDisplay();
    // Until the new display stands the window shows no image.
    m_descriptor = nullptr;
    try {
        ShowDisplay(descriptor, displayImage);
    } catch (...) {
        ReleaseDisplay();
        throw;
    }
}

void CImageWindow::ShowDisplay(const raster_descriptor_t* descriptor, unsigned displayImage)
{
    const raster_descriptor_t* shown = descriptor;
    if (descriptor->channel_org == org_lab || descriptor->channel_org == org_spectral || descriptor->channels == 36) {
        unsigned made = displayImage;
        if (!made) {
            const unsigned image = ImageStore().HandleFromDescriptor(descriptor);
            const bool lab = descriptor->channel_org == org_lab;
            const CWork<unsigned> work(
                [image, lab] { return lab ? MakeLabDisplayImage(image) : MakeSpectralDisplayImage(image); },
                "please wait, creating display image");
            made = work.failed() ? 0 : work.result;
        }
        m_displayImage = made;
        // A job that made nothing names no image: the store's error.
        shown = &ImageStore().GetDescriptor(made);
    }
    m_display = boost::make_shared<raster_display_t>(*shown, 0);
    m_descriptor = descriptor;
    m_display->attach_to_window(m_host);
    m_display->event_handler() = [this](const raster_display_t& display, const raster_display_event_t& event) {
        OnDisplayEvent(display, event);
    };
}

const raster_descriptor_t* CImageWindow::GetDisplayDescriptor()
{
    return m_displayImage ? &ImageStore().GetDescriptor(m_displayImage) : nullptr;
}

void CImageWindow::OnDisplayEvent(const raster_display_t&, const raster_display_event_t& event)
{
    if (!m_descriptor || !m_display)
        return;
    const raster_descriptor_t* descriptor = m_descriptor;
    ForwardDisplayEvent(*descriptor, *m_display, event, GetColorimetry(), [descriptor](int x0, int y0, int x1, int y1) {
        return QVEX_AverageImageRegion(ImageStore().HandleFromDescriptor(descriptor), x0, y0, x1, y1);
    });
}

void CImageWindow::OnClose(wxCloseEvent& event)
{
    ReleaseDisplay();
    GetViewManager().CloseView(this);
    event.Skip();
}

void InstallImageWindows()
{
    SetViewWindowFactory({[](const std::string& title) -> ImageWindow* {
                              return new CImageWindow(wxString::FromUTF8(title));
                          },
                          ChooseImagePath, NewSpectrumPlotWindow});
}

} // namespace vistaro
