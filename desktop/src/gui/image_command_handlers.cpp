#include "gui/image_command_handlers.h"

#include <qxapi/IApi.h>
#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include "core/exceptions.h"
#include "core/image_window.h"

namespace vistaro {

namespace {

[[noreturn]] void NoImage()
{
    throw VistaroException("This window shows no image.", false);
}

} // namespace

unsigned ImageOf(ImageWindow& window)
{
    if (!window.GetDescriptor())
        NoImage();
    return ImageStore().HandleFromDescriptor(window.GetDescriptor());
}

raster_display_t& DisplayOf(ImageWindow& window)
{
    const boost::shared_ptr<raster_display_t> display = window.GetDisplay();
    if (!display || !window.GetDescriptor())
        NoImage();
    // The window holds the display as long as it shows the image.
    return *display;
}

} // namespace vistaro
