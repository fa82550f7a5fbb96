// InitConfiguration: the configuration folder and the reading of vistaro.xml.
#include <platform/folders.h>

#include <filesystem>
#include <system_error>

#include "core/exceptions.h"
#include "core/protocol.h"
#include "core/xml_configuration.h"

namespace vistaro {
namespace fs = std::filesystem;

namespace {

// The text ends in a newline so that the caller can append its own consequence sentence.
std::string FolderRefused(const fs::path& folder, const char* what, const std::error_code& reason)
{
    return "The settings folder " + folder.string() + " cannot be " + what + ": " + reason.message() + ".\n";
}

} // namespace

// Returns an empty text when this run's settings can be kept, otherwise a warning for the
// operator. It throws when the platform gives no program-data folder.
std::string InitConfiguration(CXMLConfiguration& configuration)
{
    const fs::path programData = platform::ProgramDataFolder();
    if (programData.empty())
        throw VistaroException(WithOrigin("PROGRAMDATA undefined -- what kind of OS is this?!", "configuration", 42),
                               false);
    const fs::path folder = platform::JoinFolderName(platform::JoinFolderName(programData, "Velmora"), "Vistaro");
    std::error_code reason;
    // The error_code overload reports failure instead of throwing, and a folder that already
    // exists is not a failure.
    fs::create_directories(folder, reason);
    if (reason) {
        // The files other code keeps there are looked for, and not found.
        configuration.SetDirectory(folder);
        return FolderRefused(folder, "created", reason) +
               "The program starts with the default settings; the settings of this run will not be kept.";
    }
    const fs::path file = folder / "vistaro.xml";
    // When vistaro.xml is itself a folder, nothing is loaded, no directory is set and no warning
    // is returned.
    if (std::error_code unknown; fs::is_directory(file, unknown))
        return {};
    configuration.SetDirectory(folder);
    // A nonempty result is the backup of a partly read file, and it is only logged.
    if (const fs::path backup = configuration.Load(file); !backup.empty())
        g_protocol.Append("vistaro.xml could not be read whole; the file was kept as " + backup.string() + "\n");
    // The write check comes after loading, so a read-only folder still supplies its settings.
    if (reason = platform::FolderWriteRefusal(folder); reason)
        return FolderRefused(folder, "written", reason) + "The settings of this run will not be kept.";
    return {};
}

} // namespace vistaro
