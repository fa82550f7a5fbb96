// Static white references read from image files.
#include "references/white_reference.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <pugixml.hpp>

#include <test_support/image_file_fixture.h>
#include <test_support/raster_fixture.h>
#include <test_support/reference_files.h>
#include <test_support/scratch_dir.h>

#include "base/api_state.h"
#include "base/config_store.h"
#include "store/image_store.h"
#include "qxapi_test/log_capture.h"

namespace {
using namespace qxapi;
using test_support::scratch_dir;

// Allowed difference between a profile value and Falloff.
constexpr float MeanTolerance = 1e-4f;
constexpr int Width = 6;

// Brightness falling off toward the edges, per channel.
double Falloff(int channel, int column)
{
    // Peaks at column 2. For channel 0 it gives 200 there and 146 at column 5, and each channel is
    // 10 lower than the one before.
    return 200.0 - 6.0 * (column - 2) * (column - 2) - 10.0 * channel;
}

// Writes a 6 by 4, 8-bit, three-sample TIFF of the column target into the scratch directory.
// Photometric 2 is the TIFF RGB interpretation.
std::filesystem::path WriteWhiteTarget(const scratch_dir& dir, const char* name)
{
    const test_support::test_raster target(Width, 4, 3, 8, test_support::layout::interleaved);
    test_support::fill_column_target(target, Falloff, 5.0);
    test_support::tiff_spec spec;
    spec.width = Width;
    spec.height = 4;
    spec.samples = 3;
    spec.photometric = 2;
    const auto path = dir.path() / name;
    test_support::write_tiff(path, spec, target.memory);
    return path;
}

// Checks both forms of the profiles: one vector per channel, and the interleaved vector indexed as
// x × 3 + c.
void ExpectFalloffProfiles(const WhiteReference& reference)
{
    ASSERT_EQ(reference.GetWidth(), Width);
    ASSERT_EQ(reference.GetChannelCount(), 3);
    EXPECT_EQ(reference.IsParametric(), 0);
    for (int c = 0; c < 3; ++c)
        for (int x = 0; x < Width; ++x) {
            EXPECT_NEAR((*reference.GetProfiles())[c][x], Falloff(c, x), MeanTolerance);
            EXPECT_NEAR((*reference.GetInterleavedProfile())[x * 3 + c], Falloff(c, x), MeanTolerance);
        }
}

TEST(StaticWhiteReference, NodeReadsTheTargetAndDropsTheImage)
{
    const scratch_dir dir;
    const auto file = WriteWhiteTarget(dir, "white.tif");
    const std::string xml = "<configuration><references><white_reference id='flat' type='static' file='" +
                            file.string() + "'/></references></configuration>";
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(xml.c_str()));
    InitWhiteReferences(document.child("configuration"));

    const unsigned handle = FindWhiteReferenceHandle("flat");
    ASSERT_EQ(handle, 4u) << "handle 3 went to the loaded image";
    const WhiteReference& reference = *GetWhiteReference(handle);
    EXPECT_TRUE(reference.IsShadingEnabled());
    EXPECT_EQ(reference.IsAfterGeoTransform(), 0);
    ExpectFalloffProfiles(reference);
    // The store is empty afterwards, so the image loaded from the file was removed once its
    // profiles were taken.
    EXPECT_TRUE(ImageManager().GetHandles().empty());
}

TEST(StaticWhiteReference, CachedDefaultComesFromTheDefaultFile)
{
    test_log::Capture log;
    const scratch_dir dir;
    SetConfigString("WR_default_file", WriteWhiteTarget(dir, "default.tif").string());
    SetConfigString("dynamicshading", "before geo. transform");
    SetConfigString("WR_mode", "cache");
    // With a null node, only the default reference built from the configuration keys is created.
    InitWhiteReferences(pugi::xml_node());

    const WhiteReference& reference = *GetDefaultWhiteReference();
    EXPECT_TRUE(reference.IsShadingEnabled());
    EXPECT_EQ(reference.IsAfterGeoTransform(), 0);
    ExpectFalloffProfiles(reference);
    EXPECT_TRUE(ImageManager().GetHandles().empty());
    // Building the default must not set an error.
    EXPECT_EQ(LastError, 0);

    // A file that disappears leaves the disabled placeholder on the next rebuild.
    SetConfigString("WR_default_file", (dir.path() / "gone.tif").string());
    // Changing WR_default_file to a missing file makes the next GetDefaultWhiteReference call
    // yield a disabled reference of width 0.
    EXPECT_FALSE(GetDefaultWhiteReference()->IsShadingEnabled());
    EXPECT_EQ(GetDefaultWhiteReference()->GetWidth(), 0);
    EXPECT_TRUE(log.Contains("error creating default white reference. Check data in qxapi.xml"));
}

TEST(StaticWhiteReference, RelativeFilesLieInTheDataDirectory)
{
    const scratch_dir dir;
    std::filesystem::create_directories(dir.path() / "refs");
    WriteWhiteTarget(dir, "refs/white.tif");
    // Points the data directory at the scratch directory, so both the XML file attribute and
    // WR_default_file resolve relative to it.
    const test_support::scoped_env dataDirectory("QUORVEX_DATA_DIR", dir.path().c_str());
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string("<configuration><references><white_reference id='flat' type='static' "
                                     "file='refs/white.tif'/></references></configuration>"));
    SetConfigString("WR_default_file", "refs/white.tif");
    SetConfigString("WR_mode", "cache");
    InitWhiteReferences(document.child("configuration"));

    const unsigned handle = FindWhiteReferenceHandle("flat");
    ASSERT_NE(handle, 0u);
    ExpectFalloffProfiles(*GetWhiteReference(handle));
    ExpectFalloffProfiles(*GetDefaultWhiteReference());
}

} // namespace
