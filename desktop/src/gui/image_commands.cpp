#include "gui/image_commands.h"

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include "core/image_window.h"
#include "core/view_manager.h"
#include "gui/colour_calibration_dialog.h"
#include "gui/reference_commands.h"

namespace vistaro {

unsigned ImageOf(ImageWindow& window)
{
    return static_cast<IImageManager*>(QVEXPRIVATE(1))->HandleFromDescriptor(window.GetDescriptor());
}

const std::vector<ImageCommand>& ImageCommands()
{
    // Binding order of the image menu's commands; a command not listed
    // stays unbound and its item disabled.
    static const std::vector<ImageCommand> commands = {
        // testfunction2
        // convertsampletype
        // calibratefromimage
        {"saveimage", [](ImageWindow& window) { GetViewManager().SaveImage(ImageOf(window), nullptr); }},
        {"computebrfromimage", [](ImageWindow& window) { CreateBlackReferenceFromImage(ImageOf(window)); }},
        // transformraw
        {"computeccfromimage", [](ImageWindow& window) { CreateColorCalibrationFromImage(ImageOf(window)); }},
        // transformmultichannel
        {"computewrfromimage",
         [](ImageWindow& window) { CreateWhiteReferenceFromImage(static_cast<int>(ImageOf(window))); }},
        // downmix12to3
        // simplecanny
        // croptoselection
        // copyselection
        // measurepatches
        // blobgridanalysis
        // transformspectral
        // selection_profile_h
        // selection_profile_v
    };
    return commands;
}

} // namespace vistaro
