// Handlers of the image window's commands: conversions, transformations,
// developer tests, selection edits and the patch-grid measurement. Each
// works on the window's image (the store handle of its descriptor);
// exceptions leave to the application's top-level handler.
#pragma once

#include <string>

#include <lattix/display.h>

#include "core/qxapi_binding.h"

class IConfiguration;
class IImageManager;
class IImageProcessing;

namespace vistaro {

class ImageWindow;

// The store handle of the window's image; a window without an image raises
// the non-fatal VistaroException "This window shows no image.".
unsigned ImageOf(ImageWindow& window);
// The window's display; a window without one raises as ImageOf does.
raster_display_t& DisplayOf(ImageWindow& window);
// Shows the image in a new view named after the base name; the view owns it
// (ShowImageInNewView).
void ShowInNewView(unsigned image, const std::string& baseName);

void RunTestFunction2(ImageWindow& window);
void ConvertSampleType(ImageWindow& window);
void TransformMultichannel(ImageWindow& window);
void TransformSpectral(ImageWindow& window);
// Replaces the image by its edges; true (the image changed) unless it raised.
bool SimpleCanny(ImageWindow& window);
void BlobGridAnalysis(ImageWindow& window);

// True when the crop changed the image: a selection that covers it all
// leaves it as it was.
bool CropToSelection(ImageWindow& window);
void CopySelection(ImageWindow& window);
// With the program's configuration.
void MeasurePatches(ImageWindow& window);
void MeasurePatches(ImageWindow& window, IConfiguration& configuration);

} // namespace vistaro
