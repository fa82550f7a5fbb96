// Patchworks of known colours: images of 3 x 3 square patches, the same
// colours in every form (8-bit RGB, 16-bit L*a*b*, 36-band reflectance,
// any number of float channels).
#pragma once

#include <array>

#include "test_support/raster_fixture.h"

namespace test_support {

constexpr int patchwork_patches = 9; // row by row, three across

// The patches' colours as sRGB bytes and as CIELAB (D50) of those bytes.
struct patch_colour {
    std::array<unsigned char, 3> rgb;
    std::array<double, 3> lab;
};
const std::array<patch_colour, patchwork_patches>& patchwork_colours();

// 8-bit RGB.
test_raster rgb_patchwork(int patch);
// 16-bit L*a*b* of channel organisation 8: L* x 655.36 unsigned, a* and b*
// x 256 signed.
test_raster lab16_patchwork(int patch);
// 36 float bands of channel organisation 12: reflectances from 380 to 730
// nm on the library's scale (255 for 100 %), a smooth curve per patch whose
// hue follows the patch's colour.
test_raster spectral_patchwork(int patch);
// `channels` float channels of channel organisation 13, camera levels on
// the library's scale: channel c of patch p holds 240 (the shading target
// level, a white target) x byte c mod 3 of the patch's sRGB colour / 255.
test_raster multichannel_patchwork(int patch, int channels);

} // namespace test_support
