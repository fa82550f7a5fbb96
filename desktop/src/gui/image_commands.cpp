#include "gui/image_commands.h"

#include "core/view_manager.h"
#include "gui/image_command_handlers.h"

namespace vistaro {

const std::vector<ImageCommand>& ImageCommands()
{
    // Binding order of the image menu's commands; a command not listed
    // stays unbound and its item disabled.
    static const std::vector<ImageCommand> commands = {
        {"testfunction2", RunTestFunction2},
        {"convertsampletype", ConvertSampleType},
        // calibratefromimage
        {"saveimage", [](ImageWindow& window) { GetViewManager().SaveImage(ImageOf(window), nullptr); }},
        // computebrfromimage
        // transformraw
        // computeccfromimage
        {"transformmultichannel", TransformMultichannel},
        // computewrfromimage
        // downmix12to3
        {"simplecanny", SimpleCanny},
        {"croptoselection", CropToSelection},
        {"copyselection", CopySelection},
        {"measurepatches", [](ImageWindow& window) { MeasurePatches(window); }},
        {"blobgridanalysis", BlobGridAnalysis},
        {"transformspectral", TransformSpectral},
        // selection_profile_h
        // selection_profile_v
    };
    return commands;
}

} // namespace vistaro
