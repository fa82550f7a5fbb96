// Whole calibration runs through the library: the chart id from the scan's
// barcode, the reference from a local folder, the archive in the data root
// and the delta E summary in the protocol; an archive of the condition the
// data folder already holds, a library that reads another folder, and a
// reference row that is no number.
#include "core/colour_calibration.h"

#include <gtest/gtest.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "core/qxapi_binding.h"
#include "test_support/archive_writer.h"
#include "test_support/cgats_file.h"
#include "test_support/colour_chart_scene.h"
#include "test_support/data_directory_fixture.h"
#include "test_support/ean13.h"
#include "test_support/raster_mat.h"
#include "test_support/scratch_dir.h"
#include "vistaro_test/protocol_lines.h"

namespace {

namespace fs = std::filesystem;

// The first patch's spectrum reconstructed from the scan under the
// condition meascondition names (M1 by default).
void ExpectFirstPatchReconstructed(unsigned handle, const test_support::colour_chart_scene& scene, const cv::Mat& image)
{
    const unsigned job = QVEX_CreateJobDescriptor();
    ASSERT_EQ(QVEX_JobDescriptorAddRequest(job, RequestSpectral, 0, 0, image.cols - 1, image.rows - 1), 0);
    ASSERT_EQ(QVEX_TransformMultichannel(handle, job), 0);
    const unsigned spectra = QVEX_JobDescriptorGetResult(job, 0);
    ASSERT_NE(spectra, 0u);
    const cv::Point2d corner = scene.chart.expected_corners[0][0] - cv::Point2d(1.0, -1.0);
    const int x0 = static_cast<int>(std::ceil(corner.x)) + 10, y0 = static_cast<int>(std::ceil(corner.y)) + 10;
    const float* mean = QVEX_AverageImageRegion(spectra, x0, y0, x0 + 20, y0 + 20);
    ASSERT_NE(mean, nullptr);
    constexpr double tolerance = 0.01; // of full scale 255
    for (int band = 0; band < 36; band += 5)
        EXPECT_NEAR(mean[band], scene.reflectances[0][static_cast<std::size_t>(band)] * 255.0, tolerance * 255.0)
            << band;
    QVEX_DeleteObject(job);
    QVEX_DeleteObject(spectra);
}

// Starts the library on the data directory below the data root, as the
// program starts it: the run's archive lands there.
void StartLibraryOn(const fs::path& data)
{
    test_support::data_directory_spec spec;
    spec.qxapi_xml = test_support::qxapi_xml({});
    test_support::write_data_directory(data, spec);
    const auto initialise = reinterpret_cast<decltype(&QVEX_InitializeEx)>(vistaro::BindQxapiSymbol("QVEX_InitializeEx"));
    testing::internal::CaptureStdout();
    ASSERT_EQ(initialise(data.c_str()), 0);
    testing::internal::GetCapturedStdout();
}

struct RunOutcome {
    std::vector<std::string> statuses;
    std::string protocol;
};

RunOutcome Calibrate(const vistaro::CalibrationRequest& request)
{
    RunOutcome outcome;
    testing::internal::CaptureStdout();
    const std::string error = vistaro::RunColourCalibration(
        request, vistaro::LibraryCalibrationServices({}),
        [&outcome](const std::string& text) { outcome.statuses.push_back(text); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "");
    outcome.protocol = vistaro_test::TakeProtocol();
    return outcome;
}

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of a folder's archives (".dat" in any letter case), in order.
std::vector<std::string> ArchiveNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (extension == ".dat")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A scratch folder as the data root (ALLUSERSPROFILE) and the chart scene;
// ChartScanRun starts the library and puts the scene's scan in its store.
class ColourCalibrationRunOnTheLibrary : public ::testing::Test {
protected:
    ~ColourCalibrationRunOnTheLibrary() override
    {
        if (chartScan_ != 0)
            Store().RemoveImage(chartScan_);
    }

    static IImageManager& Store() { return *static_cast<IImageManager*>(QVEXPRIVATE(1)); }

    // The library's folder below the data root, where a run writes.
    fs::path DataFolder() const { return root_.path() / "velmora" / "qxapi"; }

    // Starts the library on `folder` and stores the scene's scan; a manual
    // run of `condition` on it with the scene's reference file.
    vistaro::CalibrationRequest ChartScanRun(const fs::path& folder, const std::string& condition)
    {
        StartLibraryOn(folder);
        chartScan_ = Store().AddImage(test_support::mat_descriptor(scene_.image));
        vistaro::CalibrationRequest request;
        request.image = chartScan_;
        request.conditionId = condition;
        request.manual = true;
        request.referenceFile =
            root_.write_file("reference.txt", test_support::cgats_text(scene_.reflectances)).string();
        return request;
    }

    test_support::scratch_dir root_;
    test_support::scoped_env profile_{"ALLUSERSPROFILE", root_.path().c_str()};
    const test_support::colour_chart_scene scene_ = test_support::make_colour_chart_scene();

private:
    unsigned chartScan_ = 0;
};

TEST_F(ColourCalibrationRunOnTheLibrary, LocalFolderToSuccess)
{
    test_support::scratch_dir references;
    const test_support::colour_chart_scene& scene = scene_;
    cv::Mat image = test_support::append_ean13_band(scene.image, "291736424242");
    references.write_file("ref424242.txt", test_support::cgats_text(scene.reflectances));

    const fs::path data = DataFolder();
    StartLibraryOn(data);

    IImageManager& store = Store();
    const unsigned handle = store.AddImage(test_support::mat_descriptor(image));
    vistaro::CalibrationRequest request;
    request.image = handle;
    request.download = false;
    request.localFolder = references.path().string();
    std::vector<std::string> statuses;
    testing::internal::CaptureStdout();
    const std::string error = vistaro::RunColourCalibration(
        request, vistaro::LibraryCalibrationServices({}),
        [&statuses](const std::string& text) { statuses.push_back(text); });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, "");
    EXPECT_EQ(statuses, (std::vector<std::string>{"detecting chart ID...", "detected chart: 424242",
                                                  "Computing calibration...", "Success!"}));
    EXPECT_TRUE(fs::is_regular_file(data / "m1.dat"));

    // The four summary entries follow the decoded code.
    const std::string log = vistaro_test::TakeProtocol();
    const std::size_t summary = log.find("\nUsing CIE2000 \nMean delta E = ");
    ASSERT_NE(summary, std::string::npos) << log;
    EXPECT_NE(log.find("decoded EAN-13 symbol \"2917364242428\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nMax deltaE = ", summary), std::string::npos) << log;
    EXPECT_NE(log.find("\n95% delta E is smaller than ", summary), std::string::npos) << log;
    const IImageManager::DeltaELists& lists = store.GetDeltaELists();
    std::size_t values = 0;
    for (const std::vector<float>& list : lists)
        values += list.size();
    EXPECT_EQ(values, scene.reflectances.size());

    // Loaded at once, and again at the next initialisation, the archive turns
    // the first patch's channels back into its spectrum.
    EXPECT_EQ(QVEX_HasMeasurementCondition("M1"), 1);
    ExpectFirstPatchReconstructed(handle, scene, image);
    const auto initialise = reinterpret_cast<decltype(&QVEX_InitializeEx)>(vistaro::BindQxapiSymbol("QVEX_InitializeEx"));
    testing::internal::CaptureStdout();
    ASSERT_EQ(initialise(data.c_str()), 0);
    testing::internal::GetCapturedStdout();
    ExpectFirstPatchReconstructed(handle, scene, image);
    store.RemoveImage(handle);
}

TEST_F(ColourCalibrationRunOnTheLibrary, TheDemoChartScanWithItsLocalReference)
{
    StartLibraryOn(DataFolder());
    const fs::path demo = VISTARO_DEMO_ROOT;
    IImageManager& store = Store();
    const unsigned handle = store.LoadImage((demo / "images" / "chart100001.tif").string(), nullptr);
    EXPECT_EQ(store.GetDescriptor(handle).channel_org, org_multichannel);
    vistaro::CalibrationRequest request;
    request.image = handle;
    request.download = false;
    request.localFolder = (demo / "refdata").string();
    std::string last;
    testing::internal::CaptureStdout();
    EXPECT_EQ(vistaro::RunColourCalibration(request, vistaro::LibraryCalibrationServices({}),
                                            [&last](const std::string& text) { last = text; }),
              "");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(last, "Success!") << vistaro_test::TakeProtocol();
    EXPECT_TRUE(fs::is_regular_file(DataFolder() / "m1.dat"));
    store.RemoveImage(handle);
}

// The data folder ships M2.DAT: a calibration named M2 finds it as the
// library does, is refused unless "overwrite" is ticked, then replaces that
// file itself, and the condition loaded after "Success!" is the new one.
TEST_F(ColourCalibrationRunOnTheLibrary, AnArchiveInCapitalsIsTheConditionsArchive)
{
    const fs::path data = DataFolder();
    fs::create_directories(data);
    // The shipped condition: every band a thousandth of the channel sum.
    const std::vector<std::vector<double>> shipped(12, std::vector<double>(36, 0.001));
    test_support::write_zip_archive(data / "M2.DAT",
                                    {{std::to_string(scene_.image.cols), test_support::matrix_text(shipped), ""}});
    const std::string shippedBytes = FileText(data / "M2.DAT");
    vistaro::CalibrationRequest request = ChartScanRun(data, "M2");
    ASSERT_EQ(QVEX_HasMeasurementCondition("M2"), 1);

    const std::string exists = "Output file exists! " + (data / "M2.DAT").string() + " ";
    EXPECT_EQ(Calibrate(request).statuses.at(0).rfind(exists, 0), 0u);
    EXPECT_EQ(FileText(data / "M2.DAT"), shippedBytes);

    request.overwrite = true;
    const RunOutcome outcome = Calibrate(request);
    EXPECT_EQ(outcome.statuses, (std::vector<std::string>{"Computing calibration...", "Success!"})) << outcome.protocol;
    EXPECT_EQ(ArchiveNames(data), std::vector<std::string>{"M2.DAT"}) << "no second archive of M2";
    EXPECT_NE(FileText(data / "M2.DAT"), shippedBytes);
    QVEX_SetConfigurationString("meascondition", "M2");
    ExpectFirstPatchReconstructed(request.image, scene_, scene_.image);
    QVEX_SetConfigurationString("meascondition", "M1");
}

// The library reads its conditions from another folder than the program's
// data root: the status says where the archive went and where the library
// reads, and the library's conditions stay as they were.
TEST_F(ColourCalibrationRunOnTheLibrary, ALibraryReadingAnotherFolderIsNamed)
{
    test_support::scratch_dir library;
    const RunOutcome outcome = Calibrate(ChartScanRun(library.path(), "M7"));
    const std::string said = "The calibration is written to " + (DataFolder() / "m7.dat").string() +
                             ", but the library reads measurement conditions from " + library.path().string() +
                             ", so it does not use it.";
    EXPECT_EQ(outcome.statuses, (std::vector<std::string>{"Computing calibration...", said}));
    EXPECT_NE(outcome.protocol.find(said + "\n"), std::string::npos) << outcome.protocol;
    EXPECT_EQ(QVEX_HasMeasurementCondition("M7"), 0);
}

// A reference row with text or a missing value: the protocol names the file,
// the line and data row, the field and the value.
TEST_F(ColourCalibrationRunOnTheLibrary, AReferenceValueThatIsNoNumberIsNamed)
{
    vistaro::CalibrationRequest request = ChartScanRun(DataFolder(), "M1");
    const std::string text = test_support::cgats_text(scene_.reflectances);
    const struct {
        const char* file;
        std::string reference;
        std::string named;
    } cases[] = {
        {"text.txt", test_support::with_cgats_value(text, 2, 4, "n/a"),
         ", line 10 (data row 2), field 7 (420 nm): \"n/a\" is not a number"},
        {"gap.txt", test_support::with_cgats_value(text, 5, 0, ""),
         ", line 13 (data row 5), field 2 (380 nm): \"P5\" is not a number"},
    };
    for (const auto& c : cases) {
        request.referenceFile = root_.write_file(c.file, c.reference).string();
        const RunOutcome outcome = Calibrate(request);
        EXPECT_EQ(outcome.statuses.back(), "Calibration failed; see protocol for details") << c.file;
        const std::string named = "Exception :reference file " + request.referenceFile + c.named;
        EXPECT_NE(outcome.protocol.find(named), std::string::npos) << outcome.protocol;
    }
    EXPECT_FALSE(fs::exists(DataFolder() / "m1.dat"));
}

} // namespace
