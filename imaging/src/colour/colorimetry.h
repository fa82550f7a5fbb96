// CIE colorimetry: the 1931 2° observer and illuminant D50 at 36 bands,
// spectrum to XYZ, XYZ to L*a*b* and to RGB, and the integer L*a*b*
// encodings.
//
// Scales: spectra are 36 floats (380 nm to 730 nm in 10 nm steps) on
// 0..255, 255 meaning reflectance 1; XYZ has Y = 100 for the perfect white;
// L*a*b* is relative to the D50 white point computed from the tables.
//
// The weights are process-wide, built by InitColorimetry (on every library
// initialisation). Every conversion entry point builds them first when they
// are still empty; InitColorimetry must not run while a conversion runs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qxapi {

inline constexpr int SpectralBands = 36;

using SpectralTable = std::array<double, SpectralBands>;

// Index 0 is 380 nm. Observer to four decimals, illuminant to two.
extern const SpectralTable CieXBar;
extern const SpectralTable CieYBar;
extern const SpectralTable CieZBar;
extern const SpectralTable D50Illuminant;

// Observer times illuminant, band by band; empty until InitColorimetry.
extern std::vector<double> D50WeightX;
extern std::vector<double> D50WeightY;
extern std::vector<double> D50WeightZ;

// Sums of the weights and the white point Xn = 100 Sx/Sy, Yn = 100,
// Zn = 100 Sz/Sy (about 96.384, 100, 82.453).
struct WeightSums {
    double x;
    double y;
    double z;
};
extern WeightSums D50WeightSums;
extern std::array<double, 3> D50WhitePoint;

// Builds the weights, their sums and the white point (replacing earlier ones).
void InitColorimetry();

// InitColorimetry when the weights are still empty. Call on the calling
// thread before any worker threads read the weights.
void EnsureColorimetry();

// Σ v[i] × D50Illuminant[i].
double DotWithIlluminant(const SpectralTable& v);

// v[i] × D50Illuminant[i].
std::vector<double> WeightIlluminant(const SpectralTable& v);

// Σ s[i] × w[i] × scale over the 36 bands, accumulated in band order.
double WeightedSpectrumSum(const float* s, const double* w, double scale);

// 1/255 as the conversions use it.
inline constexpr double InverseSampleScale = 0.00392156862745098;

// X, Y, Z of one spectrum, each rounded to single precision. `sy` is
// DotWithIlluminant(CieYBar); the weights must be built.
void SpectrumToXYZ(const float* spectrum, double sy, float xyz[3]);

// SpectrumToXYZ for `pixels` packed spectra into packed triples, bit for bit
// the same, written for the vectoriser. The weights must be built.
void SpectraToXYZ(const float* spectra, double sy, float* xyz, int pixels);

// CIE 1976 L*a*b* against D50WhitePoint, in double. The weights must be built.
void XYZToLab(double x, double y, double z, double lab[3]);

// XYZToLab for rows of float triples into float L*, a*, b* (the cube root by
// Newton steps, agreeing with pow to far below a float's precision). Built
// once per image, after the weights. Both kernels give the same bits: the
// AVX2 one where the CPU has it (Fastest), else the portable one.
class XYZToLabRows {
public:
    static constexpr int Chunk = 256;
    enum class Kernel { Fastest, Portable };

    explicit XYZToLabRows(Kernel kernel = Kernel::Fastest);
    void operator()(const float* xyz, float* lab, int pixels) const;

private:
    bool avx2_;
    double inverse_white_[3 * Chunk];
    float inverse_white_f_[3 * Chunk];
    double lead_[3 * Chunk];  // 1 at each pixel's first value
    double scale_[3 * Chunk]; // 0, 500, 200 per pixel
};

// The single-value conversion behind QVEX_XYZTOLab50 (builds the weights
// when needed).
void XYZToLabD50(const double* X, const double* Y, const double* Z, float* L, float* a, float* b);

// 8-bit and 16-bit L*a*b* encodings: value × factor in single precision,
// clamped, truncated toward zero.
std::uint8_t EncodeLab8L(double L);
std::int8_t EncodeLab8ab(double ab);
std::uint16_t EncodeLab16L(double L);
std::int16_t EncodeLab16ab(double ab);

using Matrix3 = std::array<std::array<double, 3>, 3>;

// D50 XYZ (scaled by 0.01) to linear sRGB and to linear ProPhoto RGB.
extern const Matrix3 XYZToSRGBMatrix;
extern const Matrix3 XYZToProPhotoMatrix;

// The sRGB transfer curve: 12.92 v up to 0.0031308, else 1.055 v^(1/2.4) - 0.055.
double SRGBCurve(double v);

} // namespace qxapi
