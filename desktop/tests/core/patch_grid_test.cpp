// The patch grid: its geometry against hand-computed corners, and the
// measurement of images registered in the real imaging library's store.
#include "core/patch_grid.h"

#include <gtest/gtest.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <test_support/file_size_limit.h>
#include <test_support/scratch_dir.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/colorimetry.h"
#include "core/exceptions.h"
#include "core/xml_configuration.h"
#include <vistaro_test/real_store.h>
#include "vistaro_test/text_table.h"
#include "vistaro_test/protocol_lines.h"
#include "vistaro_test/recording_colorimetry.h"
#include "vistaro_test/refused_settings.h"

// Found by argument-dependent lookup from the test macros.
namespace libutil {

// Compares all four corners, so EXPECT_EQ can compare patch rectangles. Lookup finds both
// operators only because they sit in the rectangle type's namespace.
bool operator==(const rectt_t<int>& a, const rectt_t<int>& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Printing lets a failed EXPECT_EQ show the corners as (x0, y0)-(x1, y1).
std::ostream& operator<<(std::ostream& os, const rectt_t<int>& r)
{
    return os << '(' << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ')';
}

} // namespace libutil

namespace {

using vistaro::PatchRect;

// count is the number of patches expected after the limit; probes check the corners of chosen
// patches by index, in the order the grid produces them.
struct GridCase {
    const char* name;
    int columns;
    int rows;
    bool rowMajor;
    int limit;
    std::size_t count;
    std::vector<std::pair<std::size_t, PatchRect>> probes; // patch index, corners
};

TEST(PatchGrid, GridOverA1000By500Frame)
{
    // Cells of 100 x 50: patches of 50 x 25 centred in them, corners truncated.
    const PatchRect frame{0, 0, 1000, 500};
    // Patch 0 is centred at (50, 25) and spans 25 by 12.5 each way, giving (25, 12.5)-(75, 37.5),
    // truncated to (25, 12)-(75, 37). Row major steps x by 100 per index; column major steps y by
    // 50 until the 10 rows are used. A negative limit keeps every patch, and a limit of 0 keeps
    // none. In a 2 x 1 grid the cells are 500 x 500, so patch 1 is centred at (750, 250).
    const std::vector<GridCase> cases = {
        {"defaults", 10, 10, true, -1, 100, {{0, {25, 12, 75, 37}}, {1, {125, 12, 175, 37}}, {10, {25, 62, 75, 87}},
                                             {99, {925, 462, 975, 487}}}},
        {"limit 3 row major", 10, 10, true, 3, 3, {{2, {225, 12, 275, 37}}}},
        {"limit 3 column major", 10, 10, false, 3, 3, {{1, {25, 62, 75, 87}}, {2, {25, 112, 75, 137}}}},
        {"column major crosses to column 2", 10, 10, false, -1, 100, {{10, {125, 12, 175, 37}}}},
        {"limit 0", 10, 10, true, 0, 0, {}},
        {"limit -7 means all", 10, 10, true, -7, 100, {}},
        {"0 rows", 10, 0, true, -1, 0, {}},
        {"0 columns with a limit", 0, 10, true, 5, 0, {}},
        {"a limit above the count", 2, 1, true, 50, 2, {{1, {625, 125, 875, 375}}}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses factor 0.5.
        const auto patches = vistaro::ComputePatchGrid(frame, c.columns, c.rows, 0.5, c.rowMajor, c.limit);
        // ASSERT ends the case before a probe could index past a short vector.
        ASSERT_EQ(patches.size(), c.count);
        for (const auto& [index, corners] : c.probes)
            EXPECT_EQ(patches[index], corners) << "patch " << index;
    }
}

TEST(PatchGrid, FrameOffsetAndFactor)
{
    // Frame (100, 40)-(400, 140), 3 x 2 cells of 100 x 50; factor 0.3 gives
    // 30 x 15 patches: centre (150, 65) -> (135, 57.5) truncated to (135, 57).
    const auto patches = vistaro::ComputePatchGrid({100, 40, 400, 140}, 3, 2, 0.3, true, -1);
    ASSERT_EQ(patches.size(), 6u);
    EXPECT_EQ(patches[0], (PatchRect{135, 57, 165, 72}));
    // Patch 5 is in row 1, column 2, centred at (350, 115): (335, 107.5)-(365, 122.5), truncated
    // to (335, 107)-(365, 122).
    EXPECT_EQ(patches[5], (PatchRect{335, 107, 365, 122}));
}

TEST(PatchGrid, TooManyPatchesAreRefused)
{
    const PatchRect frame{0, 0, 1000, 500};
    // 65536 x 65536 wraps to 0 in 32 bits; counted in 64 bits it is refused.
    for (const auto& [columns, rows] : {std::pair{65536, 65536}, std::pair{1001, 1000}}) {
        try {
            // A grid of 1001 x 1000 patches is refused when there is no limit. With a limit, only
            // the limited count matters: a limit of 1000000 gives 1000000 patches, and a limit of
            // 4 on the 65536-square grid gives 4.
            vistaro::ComputePatchGrid(frame, columns, rows, 0.5, true, -1);
            ADD_FAILURE() << columns << " x " << rows << ": nothing thrown";
        } catch (const vistaro::VistaroException& error) {
            EXPECT_STREQ(error.what(), "too many patches");
            // The refusal is not fatal.
            EXPECT_FALSE(error.fatal);
        }
    }
    EXPECT_EQ(vistaro::ComputePatchGrid(frame, 1000, 1000, 0.5, true, 1000000).size(), 1000000u)
        << "the limit counts, not the grid";
    EXPECT_EQ(vistaro::ComputePatchGrid(frame, 65536, 65536, 0.5, true, 4).size(), 4u);
}

TEST(PatchGrid, FrameRule)
{
    const PatchRect whole{0, 0, 1000, 500};
    const struct {
        PatchRect selection;
        PatchRect frame;
    } cases[] = {
        {{0, 0, 0, 0}, whole},            // nothing selected
        {{10, 10, 14, 400}, whole},       // 5 pixels wide
        {{10, 10, 300, 14}, whole},       // 5 pixels high
        {{10, 10, 15, 15}, {10, 10, 15, 15}},
        {{15, 30, 10, 10}, {15, 30, 10, 10}}, // dragged backwards: 6 x 21
    };
    // From these cases: a selection less than 6 pixels in either direction (corners inclusive, so
    // 10..14 is 5) is replaced by the whole image. A selection that is large enough is kept as
    // given, even with reversed corners.
    for (const auto& c : cases)
        EXPECT_EQ(vistaro::PatchGridFrame(c.selection, 1000, 500), c.frame) << c.selection;
}

TEST(PatchGrid, OverlayMarksAndNumbersEveryPatch)
{
    const std::vector<PatchRect> patches = {{25, 12, 75, 37}, {125, 12, 175, 37}};
    // Each patch gives two elements, its rectangle and then its number.
    const auto elements = vistaro::PatchGridOverlay(patches);
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].kind, element_rectangle);
    EXPECT_EQ(elements[0].rect, patches[0]);
    EXPECT_EQ(elements[1].kind, element_text);
    EXPECT_EQ(elements[1].start.x, 50);
    // The number sits at the integer centre of the patch: (25 + 75) / 2 = 50 and (12 + 37) / 2 =
    // 24.
    EXPECT_EQ(elements[1].start.y, 24);
    // Numbering starts at 1, not 0.
    EXPECT_EQ(elements[1].text, L"1");
    EXPECT_EQ(elements[3].text, L"2");
    EXPECT_EQ(elements[3].start.x, 150);
    for (const auto& e : elements)
        EXPECT_EQ(e.colour.r + e.colour.g + e.colour.b, 0) << "black";
}

// Corners count as inclusive in these cases, so a 100 x 50 image runs from x 0 to 99. Corners are
// put in order before clipping, and a patch entirely outside the image is dropped, whether or not
// its corners are reversed.
TEST(PatchGrid, PatchesAreClippedToTheImageOrDropped)
{
    // A 100 x 50 image: x 0..99, y 0..49.
    const struct {
        const char* name;
        PatchRect patch;
        bool kept;
        PatchRect clipped;
    } cases[] = {
        {"inside", {10, 5, 20, 15}, true, {10, 5, 20, 15}},
        {"touching every edge", {0, 0, 99, 49}, true, {0, 0, 99, 49}},
        {"over the left and top edges", {-8, -4, 6, 3}, true, {0, 0, 6, 3}},
        {"over the right and bottom edges", {90, 40, 130, 60}, true, {90, 40, 99, 49}},
        {"corners in reverse order", {6, 3, -8, -4}, true, {0, 0, 6, 3}},
        {"left of the image", {-20, 5, -1, 15}, false, {}},
        {"right of the image", {100, 5, 120, 15}, false, {}},
        {"above the image", {10, -30, 20, -1}, false, {}},
        {"below the image", {10, 50, 20, 60}, false, {}},
        {"beside it, reversed", {-1, 15, -20, 5}, false, {}},
    };
    std::vector<PatchRect> patches;
    std::vector<PatchRect> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto clipped = vistaro::ClipPatchesToImage({c.patch}, 100, 50);
        ASSERT_EQ(clipped.size(), c.kept ? 1u : 0u);
        // Every case patch is also gathered into one list, so the lists can be checked together
        // after the loop.
        patches.push_back(c.patch);
        if (c.kept) {
            EXPECT_EQ(clipped[0], c.clipped);
            expected.push_back(c.clipped);
        }
    }
    // Clipping a list drops patches but does not reorder the ones that remain.
    EXPECT_EQ(vistaro::ClipPatchesToImage(patches, 100, 50), expected) << "the kept patches keep their order";
    // An image of 0 x 0 pixels keeps no patch.
    EXPECT_TRUE(vistaro::ClipPatchesToImage(patches, 0, 0).empty());

    // The whole-image frame of the 1000 x 500 image loses no patch.
    const auto grid = vistaro::ComputePatchGrid({0, 0, 1000, 500}, 10, 10, 0.5, true, -1);
    // The last patch of this grid ends at (975, 487), inside 999 x 499, so the grid comes back
    // unchanged.
    EXPECT_EQ(vistaro::ClipPatchesToImage(grid, 1000, 500), grid);
}

TEST(PatchGridSettings, DefaultsRoundTripAndConversionErrors)
{
    vistaro::CXMLConfiguration configuration;
    // An empty configuration gives the defaults; a patch limit of −1 means no limit.
    const vistaro::PatchGridSettings defaults = vistaro::LoadPatchGridSettings(configuration);
    EXPECT_EQ(defaults.m_columns, 10);
    EXPECT_EQ(defaults.m_rows, 10);
    EXPECT_EQ(defaults.m_patchlimit, -1);
    EXPECT_FALSE(defaults.m_override);
    EXPECT_TRUE(defaults.m_rowmajor);
    EXPECT_FALSE(defaults.m_append);
    EXPECT_FALSE(defaults.m_hull);
    EXPECT_EQ(defaults.m_outputfile, "");

    vistaro::PatchGridSettings changed{4, 6, 3, true, false, true, true, "/tmp/grid out.txt"};
    vistaro::StorePatchGridSettings(configuration, changed);
    // Settings are stored as text under the "patchgridmeasurement." prefix, with a false flag
    // written as "0".
    EXPECT_EQ(configuration.Get("patchgridmeasurement.m_rowmajor", ""), "0");
    EXPECT_EQ(configuration.Get("patchgridmeasurement.m_patchlimit", ""), "3");
    const vistaro::PatchGridSettings read = vistaro::LoadPatchGridSettings(configuration);
    EXPECT_EQ(read.m_columns, 4);
    EXPECT_EQ(read.m_rows, 6);
    EXPECT_TRUE(read.m_override);
    EXPECT_FALSE(read.m_rowmajor);
    EXPECT_TRUE(read.m_hull);
    EXPECT_EQ(read.m_outputfile, "/tmp/grid out.txt");

    // A stored text that does not convert gives the default.
    vistaro::CXMLConfiguration damaged;
    damaged.Set("patchgridmeasurement.m_rows", "12x");
    damaged.Set("patchgridmeasurement.m_append", "12x");
    damaged.Set("patchgridmeasurement.m_columns", "4");
    // RefusedSettings is created before the load so that it records each stored text that does not
    // convert: here the two "12x" values, one meant as a number and one as a flag.
    vistaro_test::RefusedSettings refused;
    const vistaro::PatchGridSettings fallback = vistaro::LoadPatchGridSettings(damaged);
    EXPECT_EQ(fallback.m_rows, 10);
    EXPECT_FALSE(fallback.m_append);
    EXPECT_EQ(fallback.m_columns, 4);
    EXPECT_EQ(refused.list.size(), 2u);
}

using vistaro_test::NewStoreImage;
using vistaro_test::RealStore;


// Two separate patches inside the 8 x 8 images below.
const std::vector<PatchRect> TwoPatches = {{0, 0, 3, 3}, {4, 4, 7, 7}};

TEST(MeasurePatchGrid, TwelveChannelFloatGivesTwelveMeansPerLine)
{
    // Channel c holds c + 0.25 at every pixel, so every patch mean is c + 0.25 whatever its
    // region. That gives one line per patch with 12 values.
    const unsigned image =
        NewStoreImage<float>(RealStore(), 8, 8, 12, org_multichannel, [](int, int, int c) { return c + 0.25f; });
    test_support::scratch_dir folder;
    const auto path = folder.path() / "grid.txt";
    // Clears earlier messages so the check below sees only this measurement's message.
    vistaro_test::TakeProtocol();
    vistaro::ShowPatchSpectra(vistaro::WritePatchMeasurements(image, TwoPatches, path.string(), false, false));
    const auto rows = vistaro_test::ReadTabFile(path);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 12u);
        for (int c = 0; c < 12; ++c)
            EXPECT_DOUBLE_EQ(row[c], c + 0.25);
    }

    EXPECT_EQ(vistaro_test::TakeProtocol(), "patch grid results written to " + path.string() + "\n");

    // Append adds lines; replace starts the file again.
    vistaro::ShowPatchSpectra(vistaro::WritePatchMeasurements(image, TwoPatches, path.string(), false, true));
    EXPECT_EQ(vistaro_test::ReadTabFile(path).size(), 4u);
    EXPECT_EQ(vistaro_test::TakeProtocol(), "patch grid results appended to " + path.string() + "\n");
    // Replacing with a single patch leaves one line, so the earlier four lines are gone.
    vistaro::ShowPatchSpectra(vistaro::WritePatchMeasurements(image, {TwoPatches[0]}, path.string(), false, false));
    EXPECT_EQ(vistaro_test::ReadTabFile(path).size(), 1u);
    vistaro_test::TakeProtocol();
}

TEST(MeasurePatchGrid, WhiteSpectrumGivesOnesAndLightness100)
{
    vistaro_test::RecordingColorimetry colorimetry;
    vistaro::SetColorimetry(&colorimetry);
    for (std::uint32_t org : {org_spectral, org_multichannel}) {
        // Both organisations with 36 channels get the extra columns: 36 values of 255 are written
        // as 1.0, followed by three colour values, giving 39 columns.
        const unsigned image = NewStoreImage<float>(RealStore(), 8, 8, 36, org, [](int, int, int) { return 255.0f; });
        test_support::scratch_dir folder;
        const auto path = folder.path() / "white.txt";
        vistaro::ShowPatchSpectra(vistaro::WritePatchMeasurements(image, TwoPatches, path.string(), true, false));
        const auto rows = vistaro_test::ReadTabFile(path);
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_EQ(rows[0].size(), 39u);
        for (int c = 0; c < 36; ++c)
            EXPECT_DOUBLE_EQ(rows[0][c], 1.0);
        // The perfect reflector is the D50 white: L* 100, a* = b* = 0.
        EXPECT_NEAR(rows[0][36], 100.0, 0.01);
        EXPECT_NEAR(rows[0][37], 0.0, 0.01);
        EXPECT_NEAR(rows[0][38], 0.0, 0.01);
    }
    // Each measurement adds one entry to addedSpectra, holding one spectrum per patch at the
    // stored values, not divided down to 1.
    ASSERT_EQ(colorimetry.addedSpectra.size(), 2u) << "one hand-over per measurement";
    ASSERT_EQ(colorimetry.addedSpectra[0].size(), 2u);
    EXPECT_EQ(colorimetry.addedSpectra[0][1], std::vector<float>(36, 255.0f)) << "undivided";
    // The recording object is local, so it is detached before it goes out of scope and later tests
    // cannot reach it.
    vistaro::SetColorimetry(nullptr);
}

TEST(MeasurePatchGrid, HullOnPlainImagesHandsNothingOver)
{
    vistaro_test::RecordingColorimetry colorimetry;
    vistaro::SetColorimetry(&colorimetry);
    // RGB, and spectral organisation with 12 channels: plain means only.
    const unsigned rgb = NewStoreImage<unsigned char>(RealStore(), 8, 8, 3, org_rgb,
                                                      [](int, int, int c) { return (unsigned char)(10 * c); });
    const unsigned shortSpectral =
        NewStoreImage<float>(RealStore(), 8, 8, 12, org_spectral, [](int, int, int c) { return float(c); });
    test_support::scratch_dir folder;
    const auto path = folder.path() / "plain.txt";
    vistaro::ShowPatchSpectra(vistaro::WritePatchMeasurements(rgb, TwoPatches, path.string(), true, false));
    // Byte RGB channels hold 0, 10 and 20, and the patch means are written as they are, with no
    // colour columns.
    EXPECT_EQ(vistaro_test::ReadTabFile(path), (std::vector<std::vector<double>>(2, {0, 10, 20})));
    vistaro::ShowPatchSpectra(vistaro::WritePatchMeasurements(shortSpectral, TwoPatches, path.string(), true, false));
    const auto rows = vistaro_test::ReadTabFile(path);
    ASSERT_EQ(rows.size(), 2u);
    // With only 12 channels, even spectral organisation gets no colour columns.
    EXPECT_EQ(rows[0].size(), 12u);
    EXPECT_TRUE(colorimetry.addedSpectra.empty());
    vistaro::SetColorimetry(nullptr);
    // Without a colorimetry object the spectra are simply not handed over.
    const unsigned white =
        NewStoreImage<float>(RealStore(), 4, 4, 36, org_spectral, [](int, int, int) { return 255.0f; });
    vistaro::ShowPatchSpectra(vistaro::WritePatchMeasurements(white, {TwoPatches[0]}, path.string(), true, false));
    EXPECT_EQ(vistaro_test::ReadTabFile(path).size(), 1u);
}

// The system's text for an errno value, which the expected messages end with.
std::string Reason(int error)
{
    return std::generic_category().message(error);
}

TEST(MeasurePatchGrid, AFileThatCannotBeOpenedStopsTheMeasurementAndNothingGoesToStandardOutput)
{
    vistaro_test::RecordingColorimetry colorimetry;
    vistaro::SetColorimetry(&colorimetry);
    const unsigned image =
        NewStoreImage<float>(RealStore(), 8, 8, 36, org_spectral, [](int, int, int) { return 255.0f; });
    test_support::scratch_dir folder;
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {"", ENOENT},
        {(folder.path() / "missing" / "grid.txt").string(), ENOENT},
        {folder.path().string(), EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The same text is thrown and written to the protocol.
        const std::string refusal = "unable to open '" + c.path + "': " + Reason(c.error);
        vistaro_test::TakeProtocol();
        // Stdout is captured to show that the failure is reported only through the exception and
        // the protocol.
        testing::internal::CaptureStdout();
        try {
            vistaro::ShowPatchSpectra(vistaro::WritePatchMeasurements(image, TwoPatches, c.path, true, false));
            ADD_FAILURE() << "measured";
        } catch (const vistaro::VistaroException& error) {
            EXPECT_EQ(error.what(), refusal);
            EXPECT_FALSE(error.fatal);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(vistaro_test::TakeProtocol(), refusal + "\n");
    }
    // Nothing is handed to colorimetry, so the failed open stops the measurement before any
    // spectra are handed over.
    EXPECT_TRUE(colorimetry.addedSpectra.empty());
    vistaro::SetColorimetry(nullptr);
}

// Asked before the measurement: the system's reason, and the file system
// left as it was.
TEST(PatchOutput, WhatCannotBeOpenedForWritingGetsTheSystemsReason)
{
    test_support::scratch_dir folder;
    const auto existing = folder.write_file("results.txt", "earlier results\n");
    const auto aFile = folder.write_file("plain", "x");
    const struct {
        std::string name;
        std::filesystem::path path;
        std::string reason;
    } cases[] = {
        {"a file that exists", existing, ""},
        {"a new file in a folder that exists", folder.path() / "new.txt", ""},
        {"a folder", folder.path(), Reason(EISDIR)},
        {"in a missing folder", folder.path() / "missing" / "grid.txt", Reason(ENOENT)},
        {"below a file", aFile / "grid.txt", Reason(ENOTDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty string means the path can be written; otherwise the result is the system's
        // reason.
        EXPECT_EQ(vistaro::PatchOutputUnwritable(c.path.string()), c.reason);
    }
    // The check creates no file and leaves an existing file's contents as they were.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "new.txt")) << "not created";
    EXPECT_EQ(test_support::read_file(existing), "earlier results\n");
}

TEST(PatchOutput, AReadOnlyFolderOrFileIsRefused)
{
    // The superuser can write despite these permissions, so the expected EACCES would not occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders and files";
    namespace fs = std::filesystem;
    test_support::scratch_dir folder;
    const fs::path locked = folder.path() / "locked";
    fs::create_directory(locked);
    const fs::path readOnly = folder.write_file("read-only.txt", "kept\n");
    fs::permissions(readOnly, fs::perms::owner_read);
    // Read and execute without write: the folder can be entered, but no file can be created in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(vistaro::PatchOutputUnwritable((locked / "grid.txt").string()), Reason(EACCES));
    EXPECT_EQ(vistaro::PatchOutputUnwritable(readOnly.string()), Reason(EACCES));
    // Gives the folder its full permissions back after the checks.
    fs::permissions(locked, fs::perms::owner_all);
}

TEST(MeasurePatchGrid, NothingToWriteLeavesTheFileAsItWas)
{
    // The library averages no 32-bit integer samples: every patch is null.
    const unsigned image =
        NewStoreImage<std::uint32_t>(RealStore(), 8, 8, 1, org_grey, [](int, int, int) { return 9u; });
    test_support::scratch_dir folder;
    const auto path = folder.write_file("grid.txt", "earlier results\n");
    vistaro_test::TakeProtocol();
    vistaro::ShowPatchSpectra(vistaro::WritePatchMeasurements(image, TwoPatches, path.string(), false, false));
    // When no patch is averaged, the file is not opened for writing, so the earlier contents
    // survive.
    EXPECT_EQ(test_support::read_file(path), "earlier results\n");
    // Each patch that gives no average is named by its 1-based number, followed by one line saying
    // nothing was written.
    EXPECT_EQ(vistaro_test::TakeProtocol(), "patch 1: no average of the region\npatch 2: no average of the region\n"
                                            "patch grid results not written to " + path.string() +
                                                ": no patch was averaged\n");

    const unsigned grey =
        NewStoreImage<unsigned char>(RealStore(), 8, 8, 1, org_grey, [](int, int, int) { return (unsigned char)7; });
    // An empty patch list gives the same result.
    vistaro::ShowPatchSpectra(vistaro::WritePatchMeasurements(grey, {}, path.string(), false, false));
    EXPECT_EQ(test_support::read_file(path), "earlier results\n") << "no patches";
    EXPECT_EQ(vistaro_test::TakeProtocol(),
              "patch grid results not written to " + path.string() + ": no patch was averaged\n");
}

// A full disk (a limit of the file size stands in for it): replacing, the
// earlier results stay whole; appending, nothing is added to them. Either
// way the measurement ends with the system's reason, for the box.
TEST(MeasurePatchGrid, AFullDiskKeepsTheEarlierResultsAndSaysTheSystemsReason)
{
    const unsigned image =
        NewStoreImage<float>(RealStore(), 8, 8, 36, org_spectral, [](int, int, int) { return 255.0f; });
    test_support::scratch_dir folder;
    const std::string earlier = "earlier results\n";
    const struct {
        const char* name;
        bool append;
        const char* failure;
    } cases[] = {
        {"replacing.txt", false, "patch grid results not written to "},
        {"appending.txt", true, "patch grid results not appended to "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.write_file(c.name, earlier);
        vistaro_test::TakeProtocol();
        std::string said;
        {
            // Lines of 39 values are longer than the earlier file.
            const test_support::file_size_limit full(earlier.size());
            try {
                vistaro::WritePatchMeasurements(image, TwoPatches, path.string(), false, c.append);
                ADD_FAILURE() << "written";
            } catch (const vistaro::VistaroException& error) {
                said = error.what();
                EXPECT_FALSE(error.fatal);
            }
        }
        // The failure wording differs between replacing ("written") and appending ("appended").
        const std::string failure = c.failure + path.string() + ": " + Reason(EFBIG);
        EXPECT_EQ(said, failure);
        EXPECT_EQ(vistaro_test::TakeProtocol(), failure + "\n");
        // In both modes the earlier contents are unchanged.
        EXPECT_EQ(test_support::read_file(path), earlier);
    }
    // Only the two case files remain in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              2)
        << "no temporary file left";
}

TEST(MeasurePatchGrid, AFailedAppendSaysTheSystemsReason)
{
    // Every write to /dev/full fails for want of space; opening it works.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const unsigned image =
        NewStoreImage<unsigned char>(RealStore(), 8, 8, 1, org_grey, [](int, int, int) { return (unsigned char)7; });
    vistaro_test::TakeProtocol();
    const std::string failure = "patch grid results not appended to /dev/full: " + Reason(ENOSPC);
    try {
        // Append mode, so the file is opened and the failure comes only when writing, as ENOSPC.
        vistaro::WritePatchMeasurements(image, TwoPatches, "/dev/full", false, true);
        ADD_FAILURE() << "written";
    } catch (const vistaro::VistaroException& error) {
        EXPECT_EQ(error.what(), failure);
    }
    EXPECT_EQ(vistaro_test::TakeProtocol(), failure + "\n");
}

} // namespace
