// Display images: RGB images made in the image store for L*a*b* and
// spectral images, which the display cannot show as they are.
#pragma once

#include <lattix/raster_descriptor.h>

#include <cstdint>
#include <optional>

class IImageManager;

namespace vistaro {

// Converts every pixel of the L*a*b* image (3 channels: 16-bit with L*
// unsigned and a*, b* signed; 32-bit signed integers holding those 16-bit
// values, as the sample-type conversion widens them, read from their low 16
// bits; float L*, a*, b*; or 8-bit L* x 2.55 unsigned and a*, b* x 1.27
// signed) into the 8-bit RGB image of the same size, row by row through
// sRGB (Little CMS, relative colorimetric). Throws VistaroException for
// another format, for 32-bit integers that are unsigned or not all within
// 16 bits (naming the first such sample), or when Little CMS cannot make
// its transforms.
void ConvertLabToRgb(const raster_descriptor_t& lab, const raster_descriptor_t& rgb);

// A sample of a 32-bit signed integer L*a*b* image as the 16-bit one it was
// widened from, as ConvertLabToRgb reads it (L* from its low 16 bits as
// unsigned, a* and b* as signed); nothing when it lies outside 16 bits.
std::optional<std::uint16_t> WidenedLabSample(std::int32_t sample);

// A new 8-bit RGB image of the store showing the L*a*b* image; the caller
// owns the handle. The store's refusals pass unchanged.
unsigned MakeLabDisplayImage(unsigned labImage);
unsigned MakeLabDisplayImage(IImageManager& store, unsigned labImage);

// The store's RGB rendering of the spectral image.
unsigned MakeSpectralDisplayImage(unsigned spectralImage);

} // namespace vistaro
