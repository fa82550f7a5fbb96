// InitConfiguration: the configuration folder and the reading of vistaro.xml.
#include <platform/folders.h>

#include <filesystem>

#include "core/exceptions.h"
#include "core/protocol.h"
#include "core/xml_configuration.h"

namespace vistaro {
namespace fs = std::filesystem;

void InitConfiguration(CXMLConfiguration& configuration)
{
    const fs::path programData = platform::ProgramDataFolder();
    if (programData.empty())
        throw VistaroException(WithOrigin("PROGRAMDATA undefined -- what kind of OS is this?!", "configuration", 42),
                               false);
    const fs::path folder = platform::JoinFolderName(platform::JoinFolderName(programData, "Velmora"), "Vistaro");
    fs::create_directories(folder);
    const fs::path file = folder / "vistaro.xml";
    if (fs::is_directory(file))
        return;
    configuration.SetDirectory(folder);
    if (const fs::path backup = configuration.Load(file); !backup.empty())
        g_protocol.Append("vistaro.xml could not be read whole; the file was kept as " + backup.string() + "\n");
}

} // namespace vistaro
