// The colorimetry exports through libqxapi.so.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include "qxapi_exports_test/log_lines.h"
#include "test_support/archive_writer.h"
#include "test_support/data_directory_fixture.h"
#include "test_support/scratch_dir.h"

namespace {

// D50 white point of the library's tables: 100 Sx / Sy and 100 Sz / Sy.
constexpr double Xn = 96.384379212;
constexpr double Zn = 82.453429637;
// Allows for float rounding of results near 100.
constexpr double FloatXYZTolerance = 2e-5;
// Lab comes back as float, so the targets of 100 and 0 allow for float rounding.
constexpr double LabTolerance = 2e-4;
// The expected ΔE values are given to four decimals. The tolerance is half a unit of the fourth
// decimal, 0.00005, plus 1e-9 so that a value exactly at the rounding edge still passes.
constexpr double Published = 0.5e-4 + 1e-9;

// Fills the caller's vector with width × height × 36 copies of value and wraps it as a 36-band
// float spectral image at 300 dpi. The stride is width × 36 × 4 bytes, four bytes per float. The
// vector must stay alive and unresized while the image is used, because the map test edits samples
// after creation and expects the map to see the edit. Callers check the returned handle against 0.
unsigned SpectralImage(int width, int height, std::vector<float>& memory, float value)
{
    // The size_t cast widens the product before it multiplies; a 3 × 2 image takes 216 floats.
    memory.assign(static_cast<std::size_t>(width) * height * 36, value);
    return QVEX_CreateNewImage(width, height, width * 36 * 4, SampleFormatFloat, 36, ImageTypeSpectral, 300.0f, 300.0f,
                               memory.data());
}

} // namespace

TEST(SpectrumToXYZ, WhiteAndNullArguments)
{
    // 255 in every band is the sample value the expectations read as the white point, Y = 100.
    const std::vector<float> white(36, 255.0f);
    // The -1 sentinels show which outputs the call wrote.
    double xyz[3] = {-1.0, -1.0, -1.0};
    QVEX_SpectrumToXYZ(white.data(), xyz);
    EXPECT_NEAR(xyz[0], Xn, FloatXYZTolerance);
    EXPECT_NEAR(xyz[1], 100.0, FloatXYZTolerance);
    EXPECT_NEAR(xyz[2], Zn, FloatXYZTolerance);
    // Single-precision results widened to double.
    EXPECT_EQ(xyz[0], static_cast<double>(static_cast<float>(xyz[0])));

    double untouched[3] = {-1.0, -1.0, -1.0};
    // With a null spectrum the output keeps its sentinel; with a null output the call only has to
    // return without writing.
    QVEX_SpectrumToXYZ(nullptr, untouched);
    EXPECT_EQ(untouched[0], -1.0);
    QVEX_SpectrumToXYZ(white.data(), nullptr);
}

TEST(XYZTOLab50, WhiteBlackAndNullArguments)
{
    float L = -1.0f;
    float a = -1.0f;
    float b = -1.0f;
    // The D50 white itself must come out as L* 100 with no chroma.
    QVEX_XYZTOLab50(Xn, 100.0, Zn, &L, &a, &b);
    EXPECT_NEAR(L, 100.0, LabTolerance);
    EXPECT_NEAR(a, 0.0, LabTolerance);
    EXPECT_NEAR(b, 0.0, LabTolerance);
    // Black gives L* 0; a and b are not checked for black.
    QVEX_XYZTOLab50(0.0, 0.0, 0.0, &L, &a, &b);
    EXPECT_NEAR(L, 0.0, LabTolerance);

    // One null output among the three stops every write, so the non-null L keeps its 7.
    float kept = 7.0f;
    QVEX_XYZTOLab50(50.0, 50.0, 50.0, &kept, nullptr, &b);
    EXPECT_EQ(kept, 7.0f);
}

// One row of the parameter table. type picks the formula: 0, 1 and 2 carry the expectations of
// ΔE76, CIE94 and CIEDE2000. with_parameter decides whether the parameter pointer is passed, and
// with_labs whether lab1 is passed or null. expected and error are the result and error code the
// call must give.
struct DeltaECase {
    int type;
    bool with_parameter;
    int parameter;
    bool with_labs;
    double expected;
    int error;
};

// Names each parameter in failure output, e.g. "type 1 parameter 0" or "type 0 null Lab".
void PrintTo(const DeltaECase& c, std::ostream* os)
{
    *os << "type " << c.type << (c.with_parameter ? " parameter " + std::to_string(c.parameter) : "")
        << (c.with_labs ? "" : " null Lab");
}

class DeltaE : public ::testing::TestWithParam<DeltaECase> {};

// lab1 (50, 2.5, 0) against lab2 (50, 3.2972, 0): ΔE76 = 0.7972; CIE94 with
// ΔC = −0.7972, ΔH = 0 and C1 = 2.5: 0.7972 / (1 + 2.5 K1); CIEDE2000 1.0000
// (Sharma et al. 2005, pair 22).
TEST_P(DeltaE, ResultAndErrorInAllThreePlaces)
{
    const DeltaECase& c = GetParam();
    const double lab1[3] = {50.0, 2.5, 0.0};
    const double lab2[3] = {50.0, 3.2972, 0.0};
    // Setting a configuration value leaves the last error at Ok, so an error from an earlier test
    // cannot decide the check below.
    QVEX_SetConfigurationInt("any", 1); // last error Ok
    // -5 is not one of the table's error codes, so the comparison proves that the call wrote its
    // error through the pointer.
    int error = -5;
    const double d = QVEX_DeltaE(c.type, c.with_parameter ? &c.parameter : nullptr, c.with_labs ? lab1 : nullptr, lab2,
                                 &error);
    EXPECT_NEAR(d, c.expected, Published);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(QVEX_GetLastError(), c.error);
    // The same call with a null error pointer must still give the same value, -1 on refusal.
    EXPECT_NEAR(QVEX_DeltaE(c.type, c.with_parameter ? &c.parameter : nullptr, c.with_labs ? lab1 : nullptr, lab2, nullptr),
                c.expected, Published);
}

// The CIE94 divisors follow the comment above: parameter 0 gives 1 + 2.5 × 0.045 = 1.1125, and
// parameter 1 gives 1 + 2.5 × 0.048 = 1.12. Each refusal returns -1 with InvalidParameter: types 3
// and -1 lie outside 0 to 2, type 1 needs its parameter, and a null lab1 is refused.
INSTANTIATE_TEST_SUITE_P(
    Types, DeltaE,
    ::testing::Values(DeltaECase{0, false, 0, true, 0.7972, Ok}, DeltaECase{1, true, 0, true, 0.7972 / 1.1125, Ok},
                      DeltaECase{1, true, 1, true, 0.7972 / 1.12, Ok}, DeltaECase{2, false, 0, true, 1.0, Ok},
                      DeltaECase{3, false, 0, true, -1.0, InvalidParameter},
                      DeltaECase{1, false, 0, true, -1.0, InvalidParameter},
                      DeltaECase{0, false, 0, false, -1.0, InvalidParameter},
                      DeltaECase{-1, true, 0, true, -1.0, InvalidParameter}));

TEST(DeltaE, EqualColoursAreZero)
{
    const double lab[3] = {62.0, -12.0, 30.0};
    // Types 0 and 2 accept the parameter too. Identical colours must give exactly 0, not merely a
    // small value.
    const int graphic_arts = 0;
    for (int type : {0, 1, 2})
        EXPECT_EQ(QVEX_DeltaE(type, &graphic_arts, lab, lab, nullptr), 0.0) << type;
}

TEST(ComputeDEMap, PaintsTheRampAndLeavesTheLastErrorAlone)
{
    std::vector<float> spectra;
    // A 3 × 2 image, every band of every pixel at the white value.
    const unsigned image = SpectralImage(3, 2, spectra, 255.0f);
    ASSERT_NE(image, 0u);
    // Pixel (2, 1) black: 100 L* units from white.
    for (int i = 0; i < 36; ++i)
        spectra[(1 * 3 + 2) * 36 + i] = 0.0f;

    // Puts the last error back to Ok before it is set on purpose.
    QVEX_SetConfigurationInt("any", 1);
    const int garbage_type = 7;
    // A successful map below must leave this error in place, unlike a successful
    // LoadMeasurementCondition.
    QVEX_DeltaE(garbage_type, nullptr, nullptr, nullptr, nullptr); // last error InvalidParameter
    const unsigned map = QVEX_ComputeDEMap(image, 100.0f, 0.0f, 0.0f, 1.0f, 20.0f);
    ASSERT_NE(map, 0u);
    EXPECT_EQ(QVEX_GetLastError(), InvalidParameter);

    int type = -1;
    int format = -1;
    int channels = 0;
    int width = 0;
    float resolution = 0.0f;
    QVEX_GetImageType(map, &type);
    QVEX_GetImageSampleFormat(map, &format);
    QVEX_GetImageChannelNumber(map, &channels);
    QVEX_GetImageWidth(map, &width);
    QVEX_GetImageResolutionX(map, &resolution);
    // The map is a 3-channel 8-bit RGB image of the source's width, with resolution 1 rather than
    // the source's 300.
    EXPECT_EQ(type, ImageTypeRGB);
    EXPECT_EQ(format, SampleFormatU8);
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(resolution, 1.0f);

    void* data = nullptr;
    int stride = 0;
    QVEX_GetImageDataPointer(map, &data);
    QVEX_GetImageStride(map, &stride);
    // Rows lie stride bytes apart and each pixel takes 3 bytes, so pixel (x, y) starts at y ×
    // stride + 3x; the white pixel (0, 0) comes out pure green.
    const auto* rgb = static_cast<const unsigned char*>(data);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 0);
    // (2, 1): odd row + column, dark grey.
    const unsigned char* far = rgb + stride + 2 * 3;
    EXPECT_EQ(far[0], 100);
    EXPECT_EQ(far[1], 100);
    EXPECT_EQ(far[2], 100);
}

TEST(ComputeDEMap, RefusesUnknownHandlesAndOtherFormatsWithoutRegistering)
{
    try {
        // An unknown handle leaves the C call as an IImageManager::Exception carrying
        // UnknownImageHandle.
        QVEX_ComputeDEMap(4000, 50.0f, 0.0f, 0.0f, 0.0f, 10.0f);
        FAIL() << "accepted an unknown handle";
    } catch (const IImageManager::Exception& e) {
        EXPECT_EQ(e.code, UnknownImageHandle);
    }

    // A 12-channel multichannel image is not spectral, so the map must be refused with
    // InvalidParameter.
    std::vector<float> memory(2 * 2 * 12, 1.0f);
    const unsigned twelve =
        QVEX_CreateNewImage(2, 2, 2 * 12 * 4, SampleFormatFloat, 12, ImageTypeMultichannel, 1.0f, 1.0f, memory.data());
    ASSERT_NE(twelve, 0u);
    try {
        QVEX_ComputeDEMap(twelve, 50.0f, 0.0f, 0.0f, 0.0f, 10.0f);
        FAIL() << "accepted a 12-channel image";
    } catch (const IImageManager::Exception& e) {
        EXPECT_EQ(e.code, InvalidParameter);
    }
    std::vector<float> spectra;
    // The next handle can only be twelve + 1 if neither refused call took a handle.
    EXPECT_EQ(SpectralImage(1, 1, spectra, 0.0f), twelve + 1) << "no handle was used by the refusals";
}

// The conditions of the data directory, named in any case; a broken archive
// and a name without an archive are not conditions.
TEST(HasMeasurementCondition, NamesTheConditionsTheInitialisationLoaded)
{
    test_support::scratch_dir dir;
    test_support::data_directory_spec spec;
    spec.archive_name = "m2.dat";
    const std::vector<std::vector<double>> matrix(12, std::vector<double>(36, 0.001));
    // One plain entry named 640 with a 12 × 36 matrix of 0.001, enough for m2.dat to load as
    // condition M2.
    spec.archive_entries = {{"640", test_support::matrix_text(matrix), ""}};
    test_support::write_data_directory(dir.path(), spec);
    // M3.DAT exists but is not an archive, so M3 must not count as loaded.
    dir.write_file("M3.DAT", "not an archive");
    // 0 means the initialisation succeeded.
    ASSERT_EQ(QVEX_InitializeEx(dir.path().c_str()), 0);

    // The lookups below must not clear this error.
    QVEX_DeltaE(7, nullptr, nullptr, nullptr, nullptr); // last error 9
    const struct {
        const char* name;
        int expected;
    } cases[] = {{"M2", 1}, {"m2", 1}, {"M3", 0}, {"M9", 0}, {"", 0}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(QVEX_HasMeasurementCondition(c.name), c.expected) << (c.name ? c.name : "null");
    EXPECT_EQ(QVEX_GetLastError(), InvalidParameter) << "left alone";
    QVEX_DeInitialize();
}

namespace {

// Band 0 of the spectrum of a 12-channel pixel of ones under a condition.
float FirstBandUnder(const char* condition)
{
    // Selects the condition by name for the transform below.
    QVEX_SetConfigurationString("meascondition", condition);
    std::vector<float> ones(2 * 2 * 12, 1.0f);
    const unsigned image =
        QVEX_CreateNewImage(2, 2, 2 * 12 * 4, SampleFormatFloat, 12, ImageTypeMultichannel, 1.0f, 1.0f, ones.data());
    const unsigned job = QVEX_CreateJobDescriptor();
    // One spectral request over the region (0, 0, 1, 1); 0 is success.
    EXPECT_EQ(QVEX_JobDescriptorAddRequest(job, RequestSpectral, 0, 0, 1, 1), 0);
    EXPECT_EQ(QVEX_TransformMultichannel(image, job), 0);
    // Averages the first result over the same region; a null average yields -1, which no
    // expectation matches.
    const float* mean = QVEX_AverageImageRegion(QVEX_JobDescriptorGetResult(job, 0), 0, 0, 1, 1);
    const float band = mean ? mean[0] : -1.0f;
    QVEX_DeleteObject(job);
    QVEX_DeleteObject(image);
    return band;
}

void WriteCondition(const std::filesystem::path& path, double coefficient)
{
    // Every coefficient is the same, so band 0 is expected at 255 × 12 × coefficient, e.g. 3.06
    // for 0.001.
    const std::vector<std::vector<double>> matrix(12, std::vector<double>(36, coefficient));
    // A single unencrypted entry named 640.
    test_support::write_zip_archive(path, {{"640", test_support::matrix_text(matrix), ""}});
}

} // namespace

// An archive written into the data directory after the initialisation, such
// as a colour calibration's, is loaded at once; one that gives no matrix, or
// not every matrix, keeps the condition that was loaded.
TEST(LoadMeasurementCondition, LoadsOneArchiveOfTheDataDirectoryNow)
{
    test_support::scratch_dir dir;
    test_support::write_data_directory(dir.path(), {});
    WriteCondition(dir.path() / "m2.dat", 0.001);
    ASSERT_EQ(QVEX_InitializeEx(dir.path().c_str()), 0);
    // The folder reported is the directory passed to the initialisation.
    EXPECT_EQ(std::string(QVEX_GetMeasurementConditionFolder()), dir.path().string());
    constexpr float Tolerance = 1e-3f;
    EXPECT_NEAR(FirstBandUnder("M2"), 255.0f * 12 * 0.001f, Tolerance);

    WriteCondition(dir.path() / "m5.dat", 0.002);
    // An archive written after the initialisation is not a condition until it is loaded.
    EXPECT_EQ(QVEX_HasMeasurementCondition("M5"), 0) << "not before it is loaded";
    QVEX_DeltaE(7, nullptr, nullptr, nullptr, nullptr); // last error 9
    // The name matches in any case, and a successful load sets the last error back to Ok.
    EXPECT_EQ(QVEX_LoadMeasurementCondition("m5"), Ok);
    EXPECT_EQ(QVEX_GetLastError(), Ok);
    EXPECT_EQ(QVEX_HasMeasurementCondition("M5"), 1);
    EXPECT_NEAR(FirstBandUnder("M5"), 255.0f * 12 * 0.002f, Tolerance);

    // A condition already used is replaced, its column arrays with it.
    WriteCondition(dir.path() / "m2.dat", 0.003);
    EXPECT_EQ(QVEX_LoadMeasurementCondition("M2"), Ok);
    EXPECT_NEAR(FirstBandUnder("M2"), 255.0f * 12 * 0.003f, Tolerance);

    dir.write_file("M3.DAT", "not an archive");
    dir.write_file("m5.dat", "not an archive");
    // Column 1's entry is no matrix: column 0 alone is no condition.
    const std::string column = test_support::matrix_text(std::vector<std::vector<double>>(12, std::vector<double>(36, 0.004)));
    // col_1 holds a full matrix but col_2's text is not one, so the archive reads only in part and
    // the load is refused.
    test_support::write_zip_archive(dir.path() / "m2.dat", {{"col_1", column, ""}, {"col_2", "0,5", ""}});
    const struct {
        const char* name;
        int expected;
    } cases[] = {{nullptr, InvalidParameter}, {"", InvalidParameter}, {"M9", FileNotFound},
                 {"M3", FileFormatError},     {"m5", FileFormatError},   {"M2", FileFormatError}};
    for (const auto& c : cases) {
        EXPECT_EQ(QVEX_LoadMeasurementCondition(c.name), c.expected) << (c.name ? c.name : "null");
        EXPECT_EQ(QVEX_GetLastError(), c.expected) << (c.name ? c.name : "null");
    }
    // A refused load registers nothing.
    EXPECT_EQ(QVEX_HasMeasurementCondition("M3"), 0);
    // The text now in m5.dat did not replace M5's matrices.
    EXPECT_NEAR(FirstBandUnder("M5"), 255.0f * 12 * 0.002f, Tolerance) << "kept";
    EXPECT_NEAR(FirstBandUnder("M2"), 255.0f * 12 * 0.003f, Tolerance) << "kept whole";
    QVEX_DeInitialize();
}

// Each thread reads its own text: one thread's answer stays as it was while
// another thread asks after the folder changed.
TEST(GetMeasurementConditionFolder, EachThreadKeepsItsOwnText)
{
    test_support::scratch_dir first;
    test_support::scratch_dir second;
    test_support::write_data_directory(first.path(), {});
    test_support::write_data_directory(second.path(), {});
    ASSERT_EQ(QVEX_InitializeEx(first.path().c_str()), 0);

    // asked hands the reader's pointer to this thread. otherAsked keeps the reader alive until its
    // text has been compared, so its per-thread text still exists.
    std::promise<const char*> asked;
    std::promise<void> otherAsked;
    std::thread reader([&] {
        asked.set_value(QVEX_GetMeasurementConditionFolder());
        otherAsked.get_future().wait();
    });
    // Waits until the reader holds its pointer, before the folder changes.
    const char* text = asked.get_future().get();
    ASSERT_EQ(QVEX_InitializeEx(second.path().c_str()), 0);
    EXPECT_EQ(std::string(QVEX_GetMeasurementConditionFolder()), second.path().string());
    // The pointer taken on the other thread must still show the first folder after this thread
    // changed it.
    EXPECT_EQ(std::string(text), first.path().string()) << "the other thread's text changed";
    otherAsked.set_value();
    reader.join();
    QVEX_DeInitialize();
}

// A damaged archive is named with its reason in the log at the start, and
// again when its condition is asked after; a usable or unknown condition
// has no failure.
TEST(GetMeasurementConditionFailure, ADamagedArchiveIsNamedAtTheStartAndWhenAsked)
{
    test_support::scratch_dir dir;
    test_support::write_data_directory(dir.path(), {});
    WriteCondition(dir.path() / "M2.DAT", 0.001);
    const std::filesystem::path damaged = dir.path() / "M9.DAT";
    WriteCondition(damaged, 0.001);
    // Halving the file cuts off the end of the archive, so it no longer opens as a zip.
    std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) / 2);
    // Made before the initialisation so that the start-up line is captured.
    exports_test::LogLines log;
    ASSERT_EQ(QVEX_InitializeEx(dir.path().c_str()), 0);

    const std::string failure = "the archive " + damaged.string() + " is damaged (Not a zip archive)";
    // WaitFor waits for the start-up line, which begins with the reader's name.
    EXPECT_TRUE(log.WaitFor("CPIReconstruction::ImportPIData: " + failure));
    QVEX_DeltaE(7, nullptr, nullptr, nullptr, nullptr); // last error 9
    const struct {
        const char* name;
        std::string failure;
    } cases[] = {{"M9", failure}, {"m9", failure}, {"M2", ""}, {"M5", ""}, {nullptr, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(QVEX_GetMeasurementConditionFailure(c.name), c.failure) << (c.name ? c.name : "null");
    // The queries leave the last error as it was set.
    EXPECT_EQ(QVEX_GetLastError(), InvalidParameter) << "left alone";
    QVEX_DeInitialize();
}
