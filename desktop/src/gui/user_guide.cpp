#include "gui/user_guide.h"

#include <platform/executable_folder.h>

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <system_error>

#include "core/protocol.h"

namespace vistaro {

namespace {

DocumentLauncher launcher;

bool LaunchDefault(const std::filesystem::path& document)
{
    return wxLaunchDefaultApplication(wxString::FromUTF8(document.string()));
}

} // namespace

void SetDocumentLauncher(DocumentLauncher replacement)
{
    launcher = std::move(replacement);
}

void ShowUserGuide()
{
    ShowUserGuide(platform::ExecutableFolder());
}

void ShowUserGuide(const std::filesystem::path& executableFolder)
{
    const std::filesystem::path guide = executableFolder / "doc" / "vistaro_guide.pdf";
    std::error_code error;
    if (std::filesystem::exists(guide, error)) {
        if ((launcher ? launcher : LaunchDefault)(guide))
            return;
        // No viewer: the operator can still open the file by hand.
        g_protocol.Append("no viewer for document file: " + guide.string() + "\n");
        const std::string text = "No program could open the guide. It is the file\n" + guide.string();
        wxMessageDialog(nullptr, wxString::FromUTF8(text), "Vistaro guide", wxOK | wxICON_INFORMATION).ShowModal();
        return;
    }
    g_protocol.Append("unable to open document file: " + guide.string() + "\n");
    wxMessageDialog(nullptr, "Unable to open document. Check installation.", "Error", wxOK | wxICON_ERROR).ShowModal();
}

} // namespace vistaro
