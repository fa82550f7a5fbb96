// Colour differences (CIE76, CIE94, CIEDE2000) and the delta E map.
#pragma once

#include <array>
#include <cstdint>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// L*, a*, b* in this order, as the exports pass them.
struct LabRecord {
    double L;
    double a;
    double b;
};

// √(ΔL² + Δa² + Δb²), differences lab1 − lab2.
double DeltaE76(const LabRecord& lab1, const LabRecord& lab2);

// CIE94 with lab1 as the reference (SC and SH use its chroma, so the result
// is not symmetric). parameter 0: graphic arts (kL 1, K1 0.045, K2 0.015);
// 1: textiles (kL 2, K1 0.048, K2 0.014); any other: kL 1, K1 0.048, K2 0.014.
double DeltaE94(const LabRecord& lab1, const LabRecord& lab2, int parameter);

// CIEDE2000 with kL = kC = kH = 1.
double DeltaE2000(const LabRecord& lab1, const LabRecord& lab2);

struct RampColor {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

// 256 colours in four linear runs: green, cyan, blue, magenta, red.
extern const std::array<RampColor, 256> DeltaEColorRamp;

// Paints `map` (3 × 8-bit unsigned, same size) with the CIE76 difference
// between each pixel of `spectral` (36 floats) and the reference L*a*b*:
// differences up to dEmin get ramp entry 0, those of dEmin + |dEmax − dEmin|
// and more a grey checkerboard (100 on odd, 128 on even row + column), the
// rest the ramp entry of their share of the range. With dEmin = dEmax every
// difference above dEmin is checkered. Throws qxapi::Exception for other
// formats or sizes before anything is written.
void DeltaEMapImage(const raster_descriptor_t& spectral, const raster_descriptor_t& map, float L, float a, float b,
                    float dEmin, float dEmax);

} // namespace qxapi
