// Image commands on the display's selection: crop and copy as text.
#include "gui/image_command_handlers.h"

#include <qxapi/IImageProcessing.h>

#include "core/image_window.h"
#include "core/view_manager.h"

namespace vistaro {

void CropToSelection(ImageWindow& window)
{
    const unsigned image = ImageOf(window);
    ImageProcessing().CropInPlace(image, window.GetDisplay()->get_selection());
    GetViewManager().RefreshHandle(image);
}

void CopySelection(ImageWindow& window)
{
    ImageProcessing().CopyRegionToClipboard(ImageOf(window), window.GetDisplay()->get_selection());
}

} // namespace vistaro
