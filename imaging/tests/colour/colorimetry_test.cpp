// Tables, weights, white point, spectrum to XYZ and XYZ to L*a*b*.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include <lcms2.h>

#include "colour/colorimetry.h"
#include "qxapi_test/srgb_reference.h"
#include "test_support/kernel_form_sweep.h"

namespace {

using namespace qxapi;

// Sums of the tables as printed (four decimals for the observer, two for the
// illuminant), added up exactly by hand.
constexpr double XBarSum = 10.6823;
constexpr double YBarSum = 10.6852;
constexpr double ZBarSum = 10.6771;
constexpr double D50Sum = 3115.74;
// Σ observer × illuminant, exact to the printed digits.
constexpr double Sx = 1012.541619;
constexpr double Sy = 1050.524605;
constexpr double Sz = 866.193566;
// 100 Sx / Sy and 100 Sz / Sy.
constexpr double Xn = 96.384379212;
constexpr double Zn = 82.453429637;

constexpr double TableSumTolerance = 1e-9;
constexpr double WhitePointTolerance = 1e-6;
// Relative error of a value rounded to single precision.
constexpr double FloatRelative = 1e-7;
// Lab from float XYZ: a few single-precision steps of L* units.
constexpr double LabFromFloatTolerance = 2e-4;
constexpr double LcmsLabTolerance = 1e-9;
// The standard gives the encoded break point as 0.04045 (five decimals).
constexpr double BreakPointTolerance = 5e-6;
constexpr double DoubleRounding = 1e-15;

std::vector<float> Flat(float v)
{
    return std::vector<float>(SpectralBands, v);
}

} // namespace

TEST(ColorimetryTables, SumsAndWhitePointMatchThePrintedValues)
{
    EXPECT_NEAR(std::accumulate(CieXBar.begin(), CieXBar.end(), 0.0), XBarSum, TableSumTolerance);
    EXPECT_NEAR(std::accumulate(CieYBar.begin(), CieYBar.end(), 0.0), YBarSum, TableSumTolerance);
    EXPECT_NEAR(std::accumulate(CieZBar.begin(), CieZBar.end(), 0.0), ZBarSum, TableSumTolerance);
    EXPECT_NEAR(std::accumulate(D50Illuminant.begin(), D50Illuminant.end(), 0.0), D50Sum, TableSumTolerance);

    InitColorimetry();
    EXPECT_NEAR(D50WeightSums.x, Sx, TableSumTolerance);
    EXPECT_NEAR(D50WeightSums.y, Sy, TableSumTolerance);
    EXPECT_NEAR(D50WeightSums.z, Sz, TableSumTolerance);
    EXPECT_NEAR(DotWithIlluminant(CieYBar), Sy, TableSumTolerance);
    EXPECT_NEAR(D50WhitePoint[0], 96.384379, WhitePointTolerance);
    EXPECT_EQ(D50WhitePoint[1], 100.0);
    EXPECT_NEAR(D50WhitePoint[2], 82.453430, WhitePointTolerance);
    // Band 560 nm: observer values times 100.00.
    EXPECT_DOUBLE_EQ(D50WeightX[18], 59.45);
    EXPECT_DOUBLE_EQ(D50WeightY[18], 99.5);
}

TEST(ColorimetryTables, ConversionsBeforeInitialisationBuildTheWeightsFirst)
{
    ASSERT_TRUE(D50WeightX.empty());
    const double X = Xn;
    const double Y = 100.0;
    const double Z = Zn;
    float L = -1.0f;
    float a = -1.0f;
    float b = -1.0f;
    XYZToLabD50(&X, &Y, &Z, &L, &a, &b);
    EXPECT_EQ(D50WeightX.size(), static_cast<std::size_t>(SpectralBands));
    EXPECT_NEAR(L, 100.0, LabFromFloatTolerance);
    EXPECT_NEAR(a, 0.0, LabFromFloatTolerance);
    EXPECT_NEAR(b, 0.0, LabFromFloatTolerance);
}

// A flat spectrum v gives (Xn, 100, Zn) × v / 255 and a neutral L*a*b*.
class FlatSpectrum : public ::testing::TestWithParam<float> {};

TEST_P(FlatSpectrum, GivesTheScaledWhitePointAndANeutralLab)
{
    InitColorimetry();
    const float v = GetParam();
    const std::vector<float> s = Flat(v);
    float xyz[3];
    SpectrumToXYZ(s.data(), DotWithIlluminant(CieYBar), xyz);
    const double r = v / 255.0;
    EXPECT_NEAR(xyz[0], Xn * r, Xn * FloatRelative * 4 + 1e-12);
    EXPECT_NEAR(xyz[1], 100.0 * r, 100.0 * FloatRelative * 4 + 1e-12);
    EXPECT_NEAR(xyz[2], Zn * r, Zn * FloatRelative * 4 + 1e-12);

    double lab[3];
    XYZToLab(xyz[0], xyz[1], xyz[2], lab);
    const double epsilon = 216.0 / 24389.0;
    const double kappa = 24389.0 / 27.0;
    const double expected_L = r < epsilon ? kappa * r : 116.0 * std::cbrt(r) - 16.0;
    EXPECT_NEAR(lab[0], expected_L, LabFromFloatTolerance);
    EXPECT_NEAR(lab[1], 0.0, LabFromFloatTolerance);
    EXPECT_NEAR(lab[2], 0.0, LabFromFloatTolerance);
}

INSTANTIATE_TEST_SUITE_P(Levels, FlatSpectrum, ::testing::Values(0.0f, 1.0f, 63.75f, 127.5f, 200.0f, 255.0f));

// Runs of every length around the four pixels taken at a time give, bit for
// bit, the pixel-by-pixel sums, over uneven spectra of both signs, in every
// form of the kernel.
class SpectraToXYZForms : public test_support::in_each_kernel_form {};

TEST_P(SpectraToXYZForms, RunsEqualThePixelByPixelSums)
{
    InitColorimetry();
    const double sy = DotWithIlluminant(CieYBar);
    constexpr int Pixels = 11;
    std::vector<float> spectra(Pixels * SpectralBands);
    for (std::size_t k = 0; k < spectra.size(); ++k)
        spectra[k] = static_cast<float>(std::sin(0.37 * k) * 300.0 + (k % 7 == 0 ? -40.0 : 20.0));
    spectra[SpectralBands] = -0.0f;
    for (int n = 1; n <= Pixels; ++n) {
        std::vector<float> run(3 * n), single(3 * n);
        SpectraToXYZ(spectra.data(), sy, run.data(), n);
        for (int p = 0; p < n; ++p)
            SpectrumToXYZ(spectra.data() + p * SpectralBands, sy, single.data() + 3 * p);
        EXPECT_EQ(std::memcmp(run.data(), single.data(), run.size() * sizeof(float)), 0) << n << " pixels";
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SpectraToXYZForms, test_support::each_kernel_form(), test_support::kernel_form_name);

TEST(XYZToLab, AgreesWithLittleCMSOnBothBranches)
{
    InitColorimetry();
    const cmsCIEXYZ white{D50WhitePoint[0], D50WhitePoint[1], D50WhitePoint[2]};
    const double samples[][3] = {
        {96.0, 100.0, 82.0}, {41.2, 21.3, 1.9}, {18.0, 7.2, 95.0}, {0.5, 0.4, 0.3}, {0.05, 0.8, 0.01}, {120.0, 90.0, 150.0},
    };
    for (const auto& xyz : samples) {
        double lab[3];
        XYZToLab(xyz[0], xyz[1], xyz[2], lab);
        const cmsCIEXYZ in{xyz[0], xyz[1], xyz[2]};
        cmsCIELab expected;
        cmsXYZ2Lab(&white, &expected, &in);
        EXPECT_NEAR(lab[0], expected.L, LcmsLabTolerance) << xyz[0] << " " << xyz[1] << " " << xyz[2];
        EXPECT_NEAR(lab[1], expected.a, LcmsLabTolerance);
        EXPECT_NEAR(lab[2], expected.b, LcmsLabTolerance);
    }
}

TEST(XYZToLab, BranchesMeetAtEpsilon)
{
    InitColorimetry();
    const double epsilon = 216.0 / 24389.0;
    const double kappa = 24389.0 / 27.0;
    double lab[3];
    // f = 6/29 on both sides of the threshold: L* = 116 × 6/29 − 16 = 8.
    XYZToLab(D50WhitePoint[0] * epsilon, 100.0 * epsilon, D50WhitePoint[2] * epsilon, lab);
    EXPECT_NEAR(lab[0], 8.0, 1e-12);
    // Below it the linear branch gives L* = κ t.
    XYZToLab(0.0, 50.0 * epsilon, 0.0, lab);
    EXPECT_NEAR(lab[0], kappa * epsilon / 2.0, 1e-12);
    XYZToLab(0.0, 0.0, 0.0, lab);
    EXPECT_NEAR(lab[0], 0.0, 1e-12);
    EXPECT_NEAR(lab[1], 0.0, 1e-12);
}

struct EncodingCase {
    double value;
    int lab8_L;
    int lab8_ab;
    int lab16_L;
    int lab16_ab;
};

void PrintTo(const EncodingCase& c, std::ostream* os)
{
    *os << c.value;
}

class LabEncoding : public ::testing::TestWithParam<EncodingCase> {};

// value × 2.55 / 1.27 / 655.35 / 256 in single precision, clamped, truncated.
TEST_P(LabEncoding, ScalesClampsAndTruncates)
{
    const EncodingCase& c = GetParam();
    EXPECT_EQ(EncodeLab8L(c.value), c.lab8_L);
    EXPECT_EQ(EncodeLab8ab(c.value), c.lab8_ab);
    EXPECT_EQ(EncodeLab16L(c.value), c.lab16_L);
    EXPECT_EQ(EncodeLab16ab(c.value), c.lab16_ab);
}

INSTANTIATE_TEST_SUITE_P(Values, LabEncoding,
                         ::testing::Values(EncodingCase{100.0, 255, 127, 65535, 25600},
                                           EncodingCase{-100.0, 0, -127, 0, -25600},
                                           EncodingCase{-110.0, 0, -128, 0, -28160},
                                           EncodingCase{0.5, 1, 0, 327, 128},
                                           EncodingCase{-128.0, 0, -128, 0, -32768},
                                           EncodingCase{127.99, 255, 127, 65535, 32765},
                                           EncodingCase{50.0, 127, 63, 32767, 12800}));

// Against Little CMS's sRGB profile: the unit range in fine steps, both
// sides of the break between the linear and the power segment, and values
// beyond both ends (the curve is not clamped). The break point itself and
// the ends are the standard's own values.
TEST(SRGBCurve, MatchesLittleCMS)
{
    std::vector<double> linear{-0.05, 0.0031307, 0.0031308, 0.0031309, 1.2};
    for (int i = 0; i <= 1000; ++i)
        linear.push_back(i / 1000.0);
    for (const double v : linear)
        EXPECT_NEAR(SRGBCurve(v), srgb_reference::Encode(v), srgb_reference::LcmsEvaluationTolerance) << v;

    EXPECT_NEAR(SRGBCurve(0.0031308), 0.04045, BreakPointTolerance);
    EXPECT_EQ(SRGBCurve(0.0), 0.0);
    EXPECT_NEAR(SRGBCurve(1.0), 1.0, DoubleRounding);
}
