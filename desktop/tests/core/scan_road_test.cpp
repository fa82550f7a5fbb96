// A scan on the road with the real imaging library: the demo tree's data
// directory and geometry.xml, the demo scanner module, all four results.
// The images the manager hands to the views must equal the library's own
// results for the same raw scan and transformation.
#include <gtest/gtest.h>

#include <platform/dynamic_library.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <test_support/scratch_dir.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/scanner_manager.h"
#include "core/xml_configuration.h"
#include "vistaro_test/protocol_lines.h"
#include "vistaro_test/same_samples.h"
#include "vistaro_test/scanner_fakes.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using vistaro_test::SameSamples;

TEST(ScanRoad, DemoScanGivesTheLibrarysOwnResultsInTableOrder)
{
    test_support::scratch_dir dir;
    fs::copy(VISTARO_DEMO_ROOT, dir.path() / "demo", fs::copy_options::recursive);
    test_support::scoped_env programData("PROGRAMDATA", (dir.path() / "demo").c_str());
    test_support::scoped_env allUsers("ALLUSERSPROFILE", (dir.path() / "demo").c_str());
    ASSERT_NE(platform::OpenLibrary(QXAPI_LIBRARY), nullptr) << platform::LoaderError();
    ASSERT_EQ(QVEX_Initialize(), 0);

    fs::create_directories(dir.path() / "scanners");
    fs::copy_file(VISTARO_DEMO_SCANNER, dir.path() / "scanners" / "demo.scanner");
    vistaro::CXMLConfiguration configuration;
    configuration.SetDirectory(dir.path() / "demo" / "velmora" / "Vistaro");
    vistaro_test::RecordingScannerUi ui;
    vistaro_test::RecordingViews views;
    vistaro::ScannerImaging& imaging = vistaro::BoundScannerImaging();
    vistaro::CScannerManager manager(configuration, ui, imaging, [&views]() -> vistaro::IViewManager& { return views; });
    manager.Initialize(dir.path() / "scanners");
    manager.ReportRestoreFailure();
    ASSERT_NE(manager.GetTransformationHandle(), 0u) << "geometry.xml restored";
    EXPECT_NE(vistaro_test::TakeProtocol().find("scanner \"Demo scanner\" has been initialized\n"), std::string::npos);

    vistaro::TransformationSettings& s = manager.Settings();
    s.m_output_mc = 1;
    s.m_output_spectral = 1;
    s.m_output_sRGB = 2;
    s.m_output_lab = 2;
    manager.Scan();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.updates.back(), "99 Scanning");
    ASSERT_EQ(views.calls.size(), 8u);
    const Strings opened = {views.calls[0], views.calls[2], views.calls[4], views.calls[6]};
    EXPECT_EQ(opened, (Strings{"open image - multichannel", "open image - spectral", "open image - sRGB",
                               "open image - L*a*b"}));

    // The library's own run on the same raw scan.
    IImageManager& images = imaging.Images();
    const unsigned raw = images.AddImage(manager.GetActiveScanner()->GetImage());
    const unsigned job = QVEX_CreateJobDescriptor();
    QVEX_JobDescriptorAddRequest(job, RequestMultichannel, 0, 0, 100000, 100000);
    QVEX_JobDescriptorAddRequest(job, RequestSpectral, 0, 0, 100000, 100000);
    QVEX_JobDescriptorAddRequestEx(job, RequestRGBClamped, SampleFormatFloat, 0, 0, 100000, 100000);
    QVEX_JobDescriptorAddRequestEx(job, RequestLab, SampleFormatFloat, 0, 0, 100000, 100000);
    ASSERT_EQ(QVEX_TransformImage(raw, manager.GetTransformationHandle(), job), 0);
    for (int i = 0; i < 4; ++i) {
        const std::string& shown = views.calls[2 * i + 1];
        const unsigned handle = static_cast<unsigned>(std::stoul(shown.substr(5)));
        const raster_descriptor_t& expected = images.GetDescriptor(QVEX_JobDescriptorGetResult(job, i));
        EXPECT_TRUE(SameSamples(images.GetDescriptor(handle), expected)) << shown;
        EXPECT_EQ(expected.sample_encoding, 2u) << "floating point, " << shown;
    }
    EXPECT_EQ(images.GetDescriptor(QVEX_JobDescriptorGetResult(job, 1)).channels, 36);
    QVEX_DeleteObject(job);
    QVEX_DeleteObject(raw);
}

} // namespace
