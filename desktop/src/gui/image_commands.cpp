#include "gui/image_commands.h"

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include "core/image_window.h"
#include "core/view_manager.h"
#include "gui/scanner_ui.h"

namespace vistaro {

const std::vector<ImageCommand>& ImageCommands()
{
    // Binding order of the image menu's commands; a command not listed
    // stays unbound and its item disabled.
    static const std::vector<ImageCommand> commands = {
        // testfunction2
        // convertsampletype
        {"calibratefromimage", CalibrateFromImage},
        {"saveimage",
         [](ImageWindow& window) {
             auto* store = static_cast<IImageManager*>(QVEXPRIVATE(1));
             GetViewManager().SaveImage(store->HandleFromDescriptor(window.GetDescriptor()), nullptr);
         }},
        // computebrfromimage
        {"transformraw", TransformRawFromImage},
        // computeccfromimage
        // transformmultichannel
        // computewrfromimage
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
