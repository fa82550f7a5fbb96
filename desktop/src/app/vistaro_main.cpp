// The program entry: the toolkit's entry with the application object.
#include <wx/app.h>
#include <wx/log.h>

#include <cstdlib>

#include "core/protocol.h"
#include "gui/application.h"

int main(int argc, char** argv)
{
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    // Tests and scripts/run watch the protocol on standard error.
    if (const char* mirror = std::getenv("VISTARO_PROTOCOL_STDERR"); mirror && *mirror && *mirror != '0')
        vistaro::g_protocol.SetMirror(true);
    wxApp::SetInstance(new vistaro::CApplication);
    return wxEntry(argc, argv);
}
