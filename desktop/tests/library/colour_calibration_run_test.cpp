// A whole calibration run through the library: the chart id from the
// scan's barcode, the reference from a local folder, the archive in the
// data root and the delta E summary in the protocol.
#include "core/colour_calibration.h"

#include <gtest/gtest.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "test_support/cgats_file.h"
#include "core/qxapi_binding.h"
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

TEST(ColourCalibrationRunOnTheLibrary, LocalFolderToSuccess)
{
    test_support::scratch_dir root;
    test_support::scratch_dir references;
    test_support::scoped_env profile("ALLUSERSPROFILE", root.path().c_str());
    const test_support::colour_chart_scene scene = test_support::make_colour_chart_scene();
    cv::Mat image = test_support::append_ean13_band(scene.image, "291736424242");
    references.write_file("ref424242.txt", test_support::cgats_text(scene.reflectances));

    const fs::path data = root.path() / "velmora" / "qxapi";
    StartLibraryOn(data);

    IImageManager& store = *static_cast<IImageManager*>(QVEXPRIVATE(1));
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

TEST(ColourCalibrationRunOnTheLibrary, TheDemoChartScanWithItsLocalReference)
{
    test_support::scratch_dir root;
    test_support::scoped_env profile("ALLUSERSPROFILE", root.path().c_str());
    StartLibraryOn(root.path() / "velmora" / "qxapi");
    const fs::path demo = VISTARO_DEMO_ROOT;
    IImageManager& store = *static_cast<IImageManager*>(QVEXPRIVATE(1));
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
    EXPECT_TRUE(fs::is_regular_file(root.path() / "velmora" / "qxapi" / "m1.dat"));
    store.RemoveImage(handle);
}

} // namespace
