// The bridge from an image window's display to the colorimetry tool: the
// values under the mouse of an L*a*b* or 36-band image.
#pragma once

#include <functional>

#include <lattix/display.h>

namespace vistaro {

class IColorimetry;

// The mean of every channel of the image over the inclusive rectangle
// (one that lies on the image), or null when nothing could be averaged.
using RegionAverage = std::function<const float*(int x0, int y0, int x1, int y1)>;

// A mouse move (the picker square around the mouse becomes the display's
// selection) or a click (the display's selection) over an L*a*b* image
// gives SetLab, over a 36-channel image SetSpectrum (scale 255); mode 1 for
// a click. Only the part of the square or selection that lies on the image
// is averaged; where nothing is measured (an image of another kind, a square
// or selection wholly beside the image, an average that fails) ClearValues.
// Nothing happens for other events, without a colorimetry object or while
// its tracking is off. 16-bit and float L*a*b* use `average`; 8-bit L*a*b*
// and 32-bit integer L*a*b* (read as the display reads it: 16-bit samples
// widened with their sign; nothing measured where it reads none) are
// averaged here.
void ForwardDisplayEvent(const raster_descriptor_t& image, raster_display_t& display,
                         const raster_display_event_t& event, IColorimetry* colorimetry,
                         const RegionAverage& average);

// The pointer over a window that shows no image: while tracking is on,
// ClearValues.
void ForwardPointerWithoutImage(IColorimetry* colorimetry);

} // namespace vistaro
