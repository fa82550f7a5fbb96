/*
 * Decides the black reference's sample depth from the chosen camera dynamics or, for the current
 * settings, from the library's camoutputmode, which CurrentCamOutputMode reads; BlackReferencePath
 * then names the file in the QxApi folder beside the configuration folder.
 */
#include "core/camera_reference_black.h"

#include <platform/folders.h>

#include <qxapi/qxapi.h>

namespace vistaro {

bool BlackReferenceIsSixteenBit(CameraDynamics dynamics, const std::optional<std::string>& camoutputmode)
{
    switch (dynamics) {
    case CameraDynamics::Force8Bit:
        return false;
    case CameraDynamics::Force16Bit:
        return true;
    case CameraDynamics::CurrentApiSettings:
        break;
    }
    return camoutputmode.value_or("8bit/ch") != "8bit/ch";
}

std::optional<std::string> CurrentCamOutputMode()
{
    const char* value = nullptr;
    if (QVEX_GetConfigurationString("camoutputmode", &value) != 0 || !value)
        return std::nullopt;
    return std::string(value);
}

std::filesystem::path BlackReferencePath(const std::filesystem::path& configurationFolder, bool sixteenBit)
{
    std::filesystem::path folder = configurationFolder;
    // A trailing separator leaves an empty filename, so "/cfg/Velmora/Vistaro/" first becomes
    // "/cfg/Velmora/Vistaro", whose parent is "/cfg/Velmora".
    if (!folder.has_filename())
        folder = folder.parent_path(); // a trailing separator
    return platform::JoinFolderName(folder.parent_path(), "QxApi") /
           (sixteenBit ? "blackref.16.current" : "blackref.8.current");
}

} // namespace vistaro
