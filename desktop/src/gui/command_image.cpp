#include "gui/image_command_handlers.h"

#include <qxapi/IApi.h>
#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include "core/image_window.h"

namespace vistaro {

IImageManager& ImageStore()
{
    return *static_cast<IImageManager*>(QVEXPRIVATE(1));
}

IImageProcessing& ImageProcessing()
{
    return *static_cast<IApi*>(QVEXPRIVATE(0))->GetImageProcessing();
}

unsigned ImageOf(ImageWindow& window)
{
    return ImageStore().HandleFromDescriptor(window.GetDescriptor());
}

} // namespace vistaro
