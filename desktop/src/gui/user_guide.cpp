#include "gui/user_guide.h"

#include <platform/executable_folder.h>

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <system_error>

#include "core/protocol.h"

namespace vistaro {

namespace {

DocumentLauncher launcher;

void LaunchDefault(const std::filesystem::path& document)
{
    wxLaunchDefaultApplication(wxString::FromUTF8(document.string()));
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
        (launcher ? launcher : LaunchDefault)(guide);
        return;
    }
    g_protocol.Append("unable to open document file: " + guide.string() + "\n");
    wxMessageDialog(nullptr, "Unable to open document. Check installation.", "Error", wxOK | wxICON_ERROR).ShowModal();
}

} // namespace vistaro
