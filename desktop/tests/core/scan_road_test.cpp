// A scan on the road with the real imaging library: the demo tree's data
// directory and geometry.xml, the demo scanner module, all four results.
// The images the manager hands to the views must equal the library's own
// results for the same raw scan and transformation.
#include <gtest/gtest.h>

#include <platform/dynamic_library.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <test_support/archive_writer.h>
#include <test_support/scratch_dir.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/scanner_manager.h"
#include "core/xml_configuration.h"
#include "vistaro_test/protocol_lines.h"
#include "vistaro_test/same_samples.h"
#include "vistaro_test/scanner_fakes.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using vistaro_test::SameSamples;

// The demo tree and the demo scanner module on the real library, all four
// results chosen: multichannel and spectral as they are, sRGB and L*a*b* as
// floating point.
class DemoRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(VISTARO_DEMO_ROOT, dir_.path() / "demo", fs::copy_options::recursive);
        // M1 as a colour calibration of a 280-column chart writes it: narrower
        // than the demo scanner's 640 columns.
        const std::vector<std::vector<double>> matrix(12, std::vector<double>(36, 0.001));
        test_support::write_zip_archive(dir_.path() / "demo" / "velmora" / "qxapi" / "M1.DAT",
                                        {{"280", test_support::matrix_text(matrix), ""}});
        ASSERT_NE(platform::OpenLibrary(QXAPI_LIBRARY), nullptr) << platform::LoaderError();
        ASSERT_EQ(QVEX_Initialize(), 0);
        fs::create_directories(dir_.path() / "scanners");
        fs::copy_file(VISTARO_DEMO_SCANNER, dir_.path() / "scanners" / "demo.scanner");
        configuration_.SetDirectory(dir_.path() / "demo" / "velmora" / "Vistaro");
        imaging_ = &vistaro::BoundScannerImaging();
        manager_.emplace(configuration_, ui_, *imaging_, [this]() -> vistaro::IViewManager& { return views_; });
        manager_->Initialize(dir_.path() / "scanners");
        manager_->ReportRestoreFailure();
        ASSERT_NE(manager_->GetTransformationHandle(), 0u) << "geometry.xml restored";
        EXPECT_NE(vistaro_test::TakeProtocol().find("scanner \"Demo scanner\" has been initialized\n"),
                  std::string::npos);
        vistaro::TransformationSettings& s = manager_->Settings();
        s.m_output_mc = 1;
        s.m_output_spectral = 1;
        s.m_output_sRGB = 2;
        s.m_output_lab = 2;
    }

    // The views the scan opened, in order, since the last call.
    Strings ScanOpens()
    {
        views_.calls.clear();
        EXPECT_NO_THROW(manager_->Scan());
        EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front();
        Strings opened;
        for (const std::string& call : views_.calls)
            if (call.rfind("open ", 0) == 0)
                opened.push_back(call);
        return opened;
    }

    // Image -> Transform from -> Multichannel image with a spectral output
    // on the demo's 12-channel image (144 columns) and the demo condition.
    void TransformDemoMultichannel()
    {
        IImageManager& images = imaging_->Images();
        const unsigned image =
            images.LoadImage((dir_.path() / "demo" / "images" / "patchwork_12_channels.tif").string(), nullptr);
        ASSERT_EQ(images.GetDescriptor(image).size.x, 144);
        const unsigned job = QVEX_CreateJobDescriptor();
        const int spectral = QVEX_JobDescriptorAddRequest(job, RequestSpectral, 0, 0, 100000000, 100000000);
        ASSERT_EQ(QVEX_SetConfigurationString("meascondition", "M2"), 0);
        ASSERT_EQ(QVEX_TransformMultichannel(image, job), 0);
        EXPECT_EQ(images.GetDescriptor(QVEX_JobDescriptorGetResult(job, spectral)).channels, 36);
        QVEX_DeleteObject(job);
        QVEX_DeleteObject(image);
    }

    test_support::scratch_dir dir_;
    test_support::scoped_env programData_{"PROGRAMDATA", (dir_.path() / "demo").c_str()};
    test_support::scoped_env allUsers_{"ALLUSERSPROFILE", (dir_.path() / "demo").c_str()};
    vistaro::CXMLConfiguration configuration_;
    vistaro_test::RecordingScannerUi ui_;
    vistaro_test::RecordingViews views_;
    vistaro::ScannerImaging* imaging_ = nullptr;
    std::optional<vistaro::CScannerManager> manager_;
};

const Strings FourResults = {"open image - multichannel", "open image - spectral", "open image - sRGB",
                             "open image - L*a*b"};

TEST_F(DemoRoad, DemoScanGivesTheLibrarysOwnResultsInTableOrder)
{
    manager_->Scan();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(ui_.updates.back(), "99 Scanning");
    ASSERT_EQ(views_.calls.size(), 8u);
    const Strings opened = {views_.calls[0], views_.calls[2], views_.calls[4], views_.calls[6]};
    EXPECT_EQ(opened, FourResults);

    // The library's own run on the same raw scan.
    IImageManager& images = imaging_->Images();
    const unsigned raw = images.AddImage(manager_->GetActiveScanner()->GetImage());
    const unsigned job = QVEX_CreateJobDescriptor();
    QVEX_JobDescriptorAddRequest(job, RequestMultichannel, 0, 0, 100000, 100000);
    QVEX_JobDescriptorAddRequest(job, RequestSpectral, 0, 0, 100000, 100000);
    QVEX_JobDescriptorAddRequestEx(job, RequestRGBClamped, SampleFormatFloat, 0, 0, 100000, 100000);
    QVEX_JobDescriptorAddRequestEx(job, RequestLab, SampleFormatFloat, 0, 0, 100000, 100000);
    ASSERT_EQ(QVEX_TransformImage(raw, manager_->GetTransformationHandle(), job), 0);
    for (int i = 0; i < 4; ++i) {
        const std::string& shown = views_.calls[2 * i + 1];
        const unsigned handle = static_cast<unsigned>(std::stoul(shown.substr(5)));
        const raster_descriptor_t& expected = images.GetDescriptor(QVEX_JobDescriptorGetResult(job, i));
        EXPECT_TRUE(SameSamples(images.GetDescriptor(handle), expected)) << shown;
        EXPECT_EQ(expected.sample_encoding, 2u) << "floating point, " << shown;
    }
    EXPECT_EQ(images.GetDescriptor(QVEX_JobDescriptorGetResult(job, 1)).channels, 36);
    QVEX_DeleteObject(job);
    QVEX_DeleteObject(raw);
}

// A multichannel transformation before the first scan must not narrow the
// measurement condition to its image: the scans after it, and those of the
// reverse order, give all four results.
TEST_F(DemoRoad, AMultichannelTransformBeforeTheFirstScanLeavesScansWorking)
{
    TransformDemoMultichannel();
    EXPECT_EQ(ScanOpens(), FourResults);
    EXPECT_EQ(ScanOpens(), FourResults) << "the next scan too";
}

TEST_F(DemoRoad, AScanBeforeTheMultichannelTransformLeavesBothWorking)
{
    EXPECT_EQ(ScanOpens(), FourResults);
    TransformDemoMultichannel();
    EXPECT_EQ(ScanOpens(), FourResults);
}

// The library refuses a condition narrower than the scan: the raw scan
// stays, as the store's own copy, in a window of its own, and the library's
// reason comes with the error.
TEST_F(DemoRoad, AConditionNarrowerThanTheScanKeepsTheRawScanAndGivesTheReason)
{
    manager_->Settings().m_meascond = "M1";
    std::string reason = "(nothing thrown)";
    try {
        manager_->Scan();
    } catch (const IImageManager::Exception& error) {
        reason = error.what();
    }
    EXPECT_EQ(reason.rfind("raw transformation failed: ", 0), 0u) << reason;
    EXPECT_NE(reason.find("measurement condition M1 has no matrix of 12 channels for sensor column 280"),
              std::string::npos)
        << reason;
    ASSERT_EQ(views_.calls.size(), 2u);
    EXPECT_EQ(views_.calls[0], "open raw scanner image");
    const unsigned kept = static_cast<unsigned>(std::stoul(views_.calls[1].substr(5)));
    const raster_descriptor_t scanned = manager_->GetActiveScanner()->GetImage();
    const raster_descriptor_t& copy = imaging_->Images().GetDescriptor(kept);
    EXPECT_NE(copy.data, scanned.data) << "the store owns the kept pixels";
    EXPECT_TRUE(SameSamples(copy, scanned));
    EXPECT_NE(vistaro_test::TakeProtocol().find("Exception in background process: " +
                                                reason.substr(std::strlen("raw transformation failed: "))),
              std::string::npos);
    QVEX_DeleteObject(kept);
}

// The library's conditions decide, in any letter case; an unknown one stops
// the scan before it starts.
TEST_F(DemoRoad, AnUnknownConditionIsRefusedBeforeTheScanAndAKnownOneInAnyCaseScans)
{
    manager_->Settings().m_meascond = "M9";
    try {
        manager_->Scan();
        ADD_FAILURE() << "nothing thrown";
    } catch (const vistaro::VistaroException& error) {
        EXPECT_EQ(error.message, "unknown measurement condition M9");
    }
    EXPECT_TRUE(ui_.updates.empty()) << "no scan";
    EXPECT_TRUE(views_.calls.empty());
    EXPECT_EQ(vistaro_test::TakeProtocol(), "unknown measurement condition M9\n");

    manager_->Settings().m_meascond = "m2";
    EXPECT_EQ(ScanOpens(), FourResults);
}

// A condition whose archive is damaged is refused before the scan, naming the
// archive and the reason.
TEST_F(DemoRoad, AConditionWhoseArchiveIsDamagedIsRefusedNamingTheArchive)
{
    const fs::path archive = dir_.path() / "demo" / "velmora" / "qxapi" / "M9.DAT";
    const std::vector<std::vector<double>> matrix(12, std::vector<double>(36, 0.001));
    test_support::write_zip_archive(archive, {{"640", test_support::matrix_text(matrix), ""}});
    fs::resize_file(archive, fs::file_size(archive) / 2);
    ASSERT_EQ(QVEX_Initialize(), 0);
    vistaro_test::TakeProtocol();

    manager_->Settings().m_meascond = "M9";
    const std::string refusal =
        "measurement condition M9 not loaded: the archive " + archive.string() + " is damaged (Not a zip archive)";
    try {
        manager_->Scan();
        ADD_FAILURE() << "nothing thrown";
    } catch (const vistaro::VistaroException& error) {
        EXPECT_EQ(error.message, refusal);
    }
    EXPECT_TRUE(views_.calls.empty()) << "no scan";
    EXPECT_NE(vistaro_test::TakeProtocol().find(refusal + "\n"), std::string::npos);
}

} // namespace
