// TIFF reading and writing through the store, files made and checked with
// libtiff itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <tiffio.h>

#include "base/config_store.h"
#include "image_file_test_support.h"
#include "files/image_files.h"
#include "test_support/image_file_fixture.h"
#include "test_support/kernel_form_sweep.h"
#include "test_support/scratch_dir.h"

namespace {

using namespace image_files_test;
using test_support::scratch_dir;
using test_support::tiff_spec;
using test_support::write_tiff;

// Suffix every load error message checked here ends with; expected texts are built as the reason
// followed by this string, so a change to it breaks each load-failure comparison at once.
const char* const kReadOrigin = "\n(src\\imgio:LoadTIFFImage)";
// Suffix every save error message checked here ends with, appended the same way as kReadOrigin.
const char* const kSaveOrigin = "\n(src\\imgio:CImageManager::SaveImage)";

// Fixture shared by the TIFF tests: each test gets its own scratch directory for files, and
// `store` is the manager returned by qxapi::ImageManager(), the same one the Watcher below reaches
// from inside a progress callback.
class TiffTest : public testing::Test {
protected:
    // Runs before every test body, so each test starts with the store's TIFF warnings silenced
    // whatever an earlier test did.
    void SetUp() override { store.SilenceTIFFWarnings(); }

    // Joins a bare file name onto the scratch directory and returns it as a string, the form
    // LoadImage, SaveImage and GetImageLabel take and compare against.
    std::string Path(const std::string& name) const { return (dir.path() / name).string(); }

    CImageManager& store = qxapi::ImageManager();
    scratch_dir dir;
};

// Round trips: the written photometric value decides what reads back.
struct TiffCase {
    const char* name;
    int channels, bits;
    // readOrg is the channel_org expected after loading, which can differ from channelOrg as
    // written; for example org_xyz comes back as org_multichannel.
    std::uint32_t encoding, channelOrg, readOrg;
};

// Lets gtest print a case by its name in failure output instead of dumping the struct's bytes.
void PrintTo(const TiffCase& c, std::ostream* os)
{
    *os << c.name;
}

class TiffRoundTrip : public TiffTest, public testing::WithParamInterface<TiffCase> {};

TEST_P(TiffRoundTrip, ReadsBackSamplesAndTheMappedChannelOrg)
{
    const TiffCase& c = GetParam();
    // A coded 7 x 5 raster; the test later expects resolution 254.5 x 127.25 back, so those values
    // must travel from the raster through the file unchanged.
    const test_raster r = CodedRaster(7, 5, c.channels, c.bits, c.encoding, c.channelOrg);
    const unsigned saved = store.AddImage(r.desc);
    const std::string path = Path("image.tif");
    store.SaveImage(saved, path, nullptr);

    const unsigned loaded = store.LoadImage(path, nullptr);
    const raster_descriptor_t& d = store.GetDescriptor(loaded);
    EXPECT_EQ(d.channel_org, c.readOrg);
    EXPECT_EQ(d.sample_encoding, c.encoding);
    EXPECT_EQ(d.resolution.x, 254.5);
    EXPECT_EQ(d.resolution.y, 127.25);
    EXPECT_TRUE(SamePixels(d, r.desc));
    // A loaded image is labelled with the path it came from.
    EXPECT_EQ(store.GetImageLabel(loaded), path);
}

// Four channels saved as org_multichannel read back as org_cmyk because a separated file with 4
// samples is taken as CMYK (see separated_4 in the photometric table); org_rgb_spectral is written
// as plain RGB.
INSTANTIATE_TEST_SUITE_P(
    FormatsAndOrganisations, TiffRoundTrip,
    testing::Values(TiffCase{"u8_grey", 1, 8, encoding_unsigned, org_grey, org_grey},
                    TiffCase{"u8_grey_inverted", 1, 8, encoding_unsigned, org_grey_inverted, org_grey_inverted},
                    TiffCase{"s8_rgb", 3, 8, encoding_signed, org_rgb, org_rgb},
                    TiffCase{"u16_rgb_from_spectra", 3, 16, encoding_unsigned, org_rgb_spectral, org_rgb},
                    TiffCase{"s16_lab", 3, 16, encoding_signed, org_lab, org_lab},
                    TiffCase{"u32_xyz_as_multichannel", 3, 32, encoding_unsigned, org_xyz, org_multichannel},
                    TiffCase{"s32_four_channels_as_cmyk", 4, 32, encoding_signed, org_multichannel, org_cmyk},
                    TiffCase{"u16_two_channels", 2, 16, encoding_unsigned, org_multichannel, org_multichannel},
                    TiffCase{"float_12_channels", 12, 32, encoding_float, org_multichannel, org_multichannel},
                    TiffCase{"float_spectral", 36, 32, encoding_float, org_spectral, org_spectral}),
    [](const auto& info) { return std::string(info.param.name); });

// Uncompressed strips are read in place, the last strip short: every row
// holds the file's bytes, with a report per row.
TEST_F(TiffTest, UncompressedStripsLoadEveryRowWithAReportPerRow)
{
    // Runs twice: 3 rows per strip, giving strips of 3, 3 and 1 rows for the 7 rows, and rows per
    // strip left unset, which leaves write_tiff's default.
    for (const std::optional<std::uint32_t> rowsPerStrip : {std::optional<std::uint32_t>(3), std::optional<std::uint32_t>()}) {
        tiff_spec spec;
        spec.width = 5;
        spec.height = 7;
        spec.samples = 3;
        spec.bits = 16;
        spec.photometric = 2;
        spec.rows_per_strip = rowsPerStrip;
        // 5 x 7 pixels x 3 samples x 2 bytes, so each row is 30 bytes; the pattern (i * 37 + 11)
        // keeps neighbouring bytes different so a shifted or swapped row is caught.
        std::vector<unsigned char> pixels(5 * 7 * 3 * 2);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 37 + 11);
        const std::filesystem::path file = dir.path() / "strips.tif";
        // Cleared first because the second pass writes the same name.
        std::filesystem::remove(file);
        write_tiff(file, spec, pixels);
        ProgressLog progress;
        const raster_descriptor_t& d = store.GetDescriptor(store.LoadImage(file.string(), &progress));
        for (int y = 0; y < 7; ++y)
            EXPECT_EQ(std::memcmp(get_sl_pointer(d, y), pixels.data() + y * 30, 30), 0) << y;
        std::vector<double> expected;
        // One report per row, y * 100 / 7 for y = 1..7: about 14.2857 first and exactly 100 last.
        // The expression matches the store's arithmetic closely enough that an exact EXPECT_EQ on
        // doubles holds.
        for (int y = 1; y <= 7; ++y)
            expected.push_back(y * 100.0 / 7);
        EXPECT_EQ(progress.values, expected);
    }
}

// Bytes that neither compress nor repeat (a linear congruential sequence's
// top bits).
std::vector<unsigned char> NoiseBytes(std::size_t n)
{
    std::vector<unsigned char> bytes(n);
    // A fixed seed makes the same bytes on every run, so failures reproduce.
    std::uint64_t state = 12345;
    for (unsigned char& b : bytes) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Takes the top 8 bits of each 64-bit state, the bits of such a sequence that vary most.
        b = static_cast<unsigned char>(state >> 56);
    }
    return bytes;
}

// The bytes of a file's first strip as they lie in the file.
std::vector<unsigned char> RawStrip(const std::filesystem::path& file)
{
    // Opens the file with libtiff, not the store, to see the strip exactly as stored; returns an
    // empty vector when the open or the read fails, so callers' size checks fail instead of
    // reading garbage.
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (!tif)
        return {};
    // Sized from the byte count libtiff reports for strip 0, so the buffer holds the strip whether
    // or not it covers the whole image.
    std::vector<unsigned char> raw(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)));
    if (TIFFReadRawStrip(tif, 0, raw.data(), static_cast<tmsize_t>(raw.size())) < 0)
        raw.clear();
    TIFFClose(tif);
    return raw;
}

// Uncompressed files in the other byte order or bit fill order: the store
// reads their strips itself and gives the samples libtiff was given.
struct Order {
    const char* name;
    std::uint16_t bits;
    bool bigEndian;
    // Left empty, write_tiff's default fill order is used.
    std::optional<std::uint16_t> fillOrder;
};

void PrintTo(const Order& c, std::ostream* os)
{
    *os << c.name;
}

class TiffOrder : public TiffTest, public testing::WithParamInterface<Order> {};

TEST_P(TiffOrder, ReadsTheSamplesTheFileWasWrittenWith)
{
    const Order& c = GetParam();
    tiff_spec spec;
    spec.width = 37;
    spec.height = 5;
    spec.samples = 3;
    spec.bits = c.bits;
    spec.photometric = 2;
    spec.big_endian = c.bigEndian;
    spec.fill_order = c.fillOrder;
    // 37 x 5 pixels x 3 samples x bits/8 bytes: 1110 bytes for 16 bits, 2220 for 32 bits, 555 for
    // 8 bits.
    std::vector<unsigned char> pixels(std::size_t{37} * 5 * 3 * (c.bits / 8));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 37 + 11);
    const std::filesystem::path file = dir.path() / "order.tif";
    write_tiff(file, spec, pixels);
    // A first strip as long as all the samples means the whole image is that one uncompressed
    // strip, so the next comparison covers every sample.
    ASSERT_EQ(RawStrip(file).size(), pixels.size());
    // Proves the case really exercises a swap: the stored bytes differ from the samples in native
    // order, so a reader that copied the strip as is would fail the last check.
    EXPECT_NE(RawStrip(file), pixels) << "the file holds the samples in another order";

    const raster_descriptor_t& d = store.GetDescriptor(store.LoadImage(file.string(), nullptr));
    // Compares the first pixels.size() bytes of the loaded image, taking its rows as packed one
    // after another.
    EXPECT_EQ(std::vector<unsigned char>(d.data, d.data + pixels.size()), pixels);
}

INSTANTIATE_TEST_SUITE_P(Table, TiffOrder,
                         testing::Values(Order{"big_endian_16", 16, true, std::nullopt},
                                         Order{"big_endian_32", 32, true, std::nullopt},
                                         Order{"lsb_first_8", 8, false, FILLORDER_LSB2MSB},
                                         Order{"big_endian_lsb_first_16", 16, true, FILLORDER_LSB2MSB}),
                         [](const auto& info) { return std::string(info.param.name); });

// A one-strip file, as this store writes them: every report comes once its
// row is in the image, and the last rows are read after the first report
// (the test changes them in the file then), so a large file's progress
// moves while it loads.
TEST_F(TiffTest, AOneStripFileReportsWhileItsStripIsRead)
{
    // 1024 x 1024 one-channel 32-bit floats in a single strip: 4096 bytes per row, 4 MiB in all.
    constexpr std::uint32_t kWidth = 1024, kHeight = 1024; // 4 MiB of float rows
    constexpr std::size_t kRowBytes = kWidth * 4;
    tiff_spec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.bits = 32;
    spec.sample_format = SAMPLEFORMAT_IEEEFP;
    spec.rows_per_strip = kHeight;
    // Noise makes the 4096-byte last row very unlikely to appear anywhere else in the file, so the
    // search in ChangeLastRow finds the row itself.
    const std::vector<unsigned char> pixels = NoiseBytes(kRowBytes * kHeight);
    const std::filesystem::path file = dir.path() / "one_strip.tif";
    write_tiff(file, spec, pixels);

    // The rows as the file holds them once the first report has come: the
    // last one changed.
    std::vector<unsigned char> later = pixels;
    // `last` points at the start of the final row of `later`.
    const auto last = later.end() - static_cast<std::ptrdiff_t>(kRowBytes);
    // Inverting changes every byte (~b never equals b), so any byte of the last row shows whether
    // it came from the file before or after the change.
    std::transform(last, later.end(), last, [](unsigned char b) { return static_cast<unsigned char>(~b); });

    // Progress receiver that, on the first report, rewrites the last row in the file, and on
    // report y checks that row y of the image already matches `later`. Rows 0 to 1022 are the same
    // in both vectors, so only the last row can tell when the strip was read.
    class Watcher : public IProgressReceiver {
    public:
        Watcher(const std::filesystem::path& file, const std::vector<unsigned char>& pixels,
                const std::vector<unsigned char>& later)
            : file_(file), pixels_(pixels), later_(later)
        {
        }
        void SetProgress(const double&) override
        {
            // Only the first report changes the file; later reports only check.
            if (reports == 0)
                ChangeLastRow();
            CImageManager& store = qxapi::ImageManager();
            // Takes the newest handle as the image being loaded, so the store must register the
            // image before its rows are reported.
            const raster_descriptor_t& d = store.GetDescriptor(store.GetHandles().back());
            // Post-increment: report 0 checks row 0, report 1023 checks row 1023.
            const std::size_t y = reports++;
            // Once a check fails the flag stays false, and the && skips further comparisons.
            reportedRowsRead = reportedRowsRead && std::memcmp(get_sl_pointer(d, static_cast<int>(y)),
                                                               later_.data() + y * kRowBytes, kRowBytes) == 0;
        }
        std::size_t reports = 0;
        bool reportedRowsRead = true;

    private:
        void ChangeLastRow()
        {
            // Opened for reading and writing so the row is overwritten in place without truncating
            // the file.
            std::fstream f(file_, std::ios::in | std::ios::out | std::ios::binary);
            // Reads the whole file into memory to search it.
            const std::string bytes{std::istreambuf_iterator<char>(f), {}};
            // Searches for the original last row, the bytes write_tiff put into the file.
            const std::size_t at = bytes.find(std::string(pixels_.end() - kRowBytes, pixels_.end()));
            // ASSERT in a void member returns from ChangeLastRow only; the failure is still
            // recorded for the test.
            ASSERT_NE(at, std::string::npos) << "the last row not found in the file";
            f.seekp(static_cast<std::streamoff>(at));
            // Writes the inverted last row of `later` at the found offset.
            f.write(reinterpret_cast<const char*>(later_.data()) + later_.size() - kRowBytes, kRowBytes);
            // The flush must succeed so the new bytes are in the file before the loader reads that
            // part of the strip.
            ASSERT_TRUE(f.flush()) << "the last row not changed in the file";
        }
        std::filesystem::path file_;
        // Held by reference; both vectors are locals of the test that outlive the watcher.
        const std::vector<unsigned char>& pixels_;
        const std::vector<unsigned char>& later_;
    } watcher(file, pixels, later);

    const raster_descriptor_t& d = store.GetDescriptor(store.LoadImage(file.string(), &watcher));
    // Exactly one report per row: 1024.
    EXPECT_EQ(watcher.reports, kHeight);
    EXPECT_TRUE(watcher.reportedRowsRead) << "a row was reported before it was read";
    // Whole-image comparison with `later`: if the last row still holds the original bytes, the
    // strip was read before the file was changed.
    EXPECT_EQ(std::memcmp(d.data, later.data(), later.size()), 0)
        << "the strip was read whole before the first report";
}

TEST_F(TiffTest, BorrowedImagesOfAnyLayoutAreWrittenAsPackedRows)
{
    // Planar and padded layouts must save as packed interleaved rows and load back with the same
    // pixels.
    for (const layout l : {layout::planar, layout::padded}) {
        const test_raster r = CodedRaster(5, 4, 3, 16, encoding_unsigned, org_rgb, l);
        const std::string path = Path("layout.tif");
        store.SaveImage(store.AddImage(r.desc), path, nullptr);
        EXPECT_TRUE(SamePixels(store.GetDescriptor(store.LoadImage(path, nullptr)), r.desc));
    }
}

// Deleter for unique_ptr, so TIFFClose runs even when an ASSERT leaves the test early.
struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

TEST_F(TiffTest, FloatSamplesOutOfRangeAreClampedInTheFileOnly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Traced through the clamp: 1500 and inf lie above 1000, -1000.5 below -1000 and NaN fails
    // both bounds, so all four become -2000. -1000, 1000 and 0.25 stay because the bounds are
    // inclusive. That gives 4 marks.
    const std::vector<float> values = {1500.0f, -1000.0f, nan, 1000.0f, inf, -1000.5f, 0.25f};
    const std::vector<float> inFile = {-2000.0f, -1000.0f, -2000.0f, 1000.0f, -2000.0f, -2000.0f, 0.25f};
    test_raster r(static_cast<int>(values.size()), 1, 1, 32, layout::interleaved, encoding_float);
    r.desc.channel_org = org_multichannel;
    r.desc.resolution = {300.0, 150.0};
    std::memcpy(r.memory.data(), values.data(), values.size() * sizeof(float));
    // Snapshot taken before saving, to show that the clamp writes to the file only and not into
    // the image's memory.
    const std::vector<unsigned char> before = r.memory;

    const std::string path = Path("float.tif");
    ProgressLog progress;
    store.SaveImage(store.AddImage(r.desc), path, &progress);
    EXPECT_EQ(r.memory, before); // the image keeps its values, NaN included
    // The four marked samples of `values`.
    EXPECT_EQ(qxapi::MarkedSamplesOfLastSave(), 4u);

    // libtiff's own view of the file: the tags written and the samples.
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "r"));
    ASSERT_TRUE(tif);
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    float f = 0.0f;
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_PLANARCONFIG, &u16) && u16 == PLANARCONFIG_CONTIG);
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &u16) && u16 == COMPRESSION_NONE);
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &u16) && u16 == 32);
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_SAMPLEFORMAT, &u16) && u16 == SAMPLEFORMAT_IEEEFP);
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &u16) && u16 == 1);
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &u16) && u16 == PHOTOMETRIC_SEPARATED);
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, &u16) && u16 == RESUNIT_INCH);
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &f) && f == 300.0f);
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &f) && f == 150.0f);
    EXPECT_TRUE(TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &u32) && u32 == values.size());
    EXPECT_FALSE(TIFFGetField(tif.get(), TIFFTAG_INKSET, &u16));
    std::vector<float> row(values.size());
    // TIFFReadScanline returns 1 on success.
    ASSERT_EQ(TIFFReadScanline(tif.get(), row.data(), 0, 0), 1);
    EXPECT_EQ(row, inFile);
}

// A float outside [-1000, 1000] or NaN anywhere in a run of rows, at the
// edges of the check's vectors and in their tails, is marked in the file
// and counted, in every form of the check and the clamp; a run without one
// is written as it is.
class TiffForms : public TiffTest, public test_support::with_kernel_form_param {};

TEST_P(TiffForms, FloatsOutOfRangeAreMarkedWhereverTheyLie)
{
    // 37 x 3 = 111 samples. The bad sample goes nowhere (-1), first (0), at 7 and 8 on either side
    // of an 8-float boundary, at 33 and 64, and last (110).
    constexpr int Width = 37, Height = 3, Samples = Width * Height;
    for (const float outside : {1000.5f, std::numeric_limits<float>::quiet_NaN()})
        for (const int at : {-1, 0, 7, 8, 33, 64, Samples - 1}) {
            SCOPED_TRACE(testing::Message() << outside << " at " << at);
            test_raster r(Width, Height, 1, 32, layout::interleaved, encoding_float);
            r.desc.channel_org = org_multichannel;
            std::vector<float> values(Samples), inFile(Samples);
            for (int i = 0; i < Samples; ++i)
                values[i] = inFile[i] = static_cast<float>(i % 23) * 87.0f - 999.0f;
            if (at >= 0) {
                values[at] = outside;
                inFile[at] = -2000.0f;
            }
            std::memcpy(r.memory.data(), values.data(), sizeof(float) * Samples);
            const std::string path = Path("marked.tif");
            store.SaveImage(store.AddImage(r.desc), path, nullptr);
            // Exactly one mark when a value was injected, none otherwise.
            EXPECT_EQ(qxapi::MarkedSamplesOfLastSave(), at >= 0 ? 1u : 0u);

            std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "r"));
            ASSERT_TRUE(tif);
            std::vector<float> read(Samples);
            for (int y = 0; y < Height; ++y)
                ASSERT_EQ(TIFFReadScanline(tif.get(), read.data() + y * Width, static_cast<std::uint32_t>(y), 0), 1);
            EXPECT_EQ(read, inFile);
        }
}

// One instantiation per kernel form, named by kernel_form_name.
INSTANTIATE_TEST_SUITE_P(Forms, TiffForms, test_support::each_kernel_form(), test_support::kernel_form_name);

// Saved files hold the bytes libtiff writes for the same tags and packed
// rows through TIFFWriteScanline, floats outside [-1000, 1000] and NaN
// replaced by -2000: small images, borrowed layouts (packed pixels in rows
// with a gap among them), and images of several runs of rows whose last run
// is short, out-of-range floats in every run or only in the lower rows.
TEST_F(TiffTest, FilesAreTheBytesOfLibtiffsScanlineWriter)
{
    // Each case: image shape, the layout it is borrowed in, the tags the reference file gets, and
    // optionally a gap and a first row for out-of-range floats.
    const struct {
        int width, height, channels, bits;
        std::uint32_t encoding, channelOrg;
        layout l;
        std::uint16_t photometric, sampleFormat;
        int gap = 0;         // pixels of every row left out
        int outsideFrom = 0; // the first row with floats out of range
    } cases[] = {
        {7, 5, 3, 8, encoding_unsigned, org_rgb, layout::interleaved, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT},
        {7, 5, 3, 16, encoding_signed, org_lab, layout::planar, PHOTOMETRIC_CIELAB, SAMPLEFORMAT_INT},
        {9, 4, 5, 32, encoding_float, org_multichannel, layout::padded, PHOTOMETRIC_SEPARATED, SAMPLEFORMAT_IEEEFP},
        {9, 4, 5, 32, encoding_float, org_multichannel, layout::interleaved, PHOTOMETRIC_SEPARATED,
         SAMPLEFORMAT_IEEEFP, 2},
        {9, 4, 3, 16, encoding_unsigned, org_rgb, layout::interleaved, PHOTOMETRIC_RGB, SAMPLEFORMAT_UINT, 1},
        {1031, 1100, 4, 32, encoding_float, org_multichannel, layout::interleaved, PHOTOMETRIC_SEPARATED,
         SAMPLEFORMAT_IEEEFP},
        {1031, 1100, 4, 32, encoding_float, org_multichannel, layout::interleaved, PHOTOMETRIC_SEPARATED,
         SAMPLEFORMAT_IEEEFP, 0, 700},
        {4099, 1030, 2, 16, encoding_unsigned, org_multichannel, layout::interleaved, PHOTOMETRIC_SEPARATED,
         SAMPLEFORMAT_UINT},
    };
    for (const auto& k : cases) {
        // The raster is made gap pixels wider and then narrowed to `width`, so each row is
        // followed by unused pixels the saver must skip; for example width 9 with gap 2 gives rows
        // 11 pixels apart.
        test_raster r = CodedRaster(k.width + k.gap, k.height, k.channels, k.bits, k.encoding, k.channelOrg, k.l);
        r.desc.size.x = k.width;
        r.desc.resolution = {300.0, 150.0};
        // Bytes per sample: 1, 2 or 4.
        const std::size_t bytes = static_cast<std::size_t>(k.bits / 8);
        if (k.encoding == encoding_float) {
            // Every 97th sample from row outsideFrom out of range, NaN among
            // them.
            const float outside[] = {1000.5f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity()};
            // i counts samples in row, pixel, channel order across every row, even rows before
            // outsideFrom, so the positions picked do not depend on outsideFrom. The value cycles
            // 1000.5, -1e30, NaN, inf for i = 0, 97, 194, 291.
            for (int y = 0, i = 0; y < k.height; ++y)
                for (int x = 0; x < k.width; ++x)
                    for (int c = 0; c < k.channels; ++c, ++i)
                        if (i % 97 == 0 && y >= k.outsideFrom)
                            std::memcpy(r.at(x, y, c), &outside[(i / 97) % 4], sizeof(float));
        }
        // The expected packed file data, built sample by sample from the borrowed layout with
        // r.at, which skips any gap.
        std::vector<unsigned char> rows;
        rows.reserve(static_cast<std::size_t>(k.width) * k.height * k.channels * bytes);
        std::uint64_t marked = 0;
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x)
                for (int c = 0; c < k.channels; ++c) {
                    const unsigned char* sample = r.at(x, y, c);
                    if (k.encoding == encoding_float) {
                        float v;
                        std::memcpy(&v, sample, sizeof v);
                        // Written as a negated range test so NaN, for which both comparisons are
                        // false, is marked too.
                        if (!(v >= -1000.0f && v <= 1000.0f)) {
                            v = -2000.0f;
                            ++marked;
                        }
                        // The clamped value is taken from the local copy, so the image itself
                        // stays unchanged.
                        sample = reinterpret_cast<const unsigned char*>(&v);
                        rows.insert(rows.end(), sample, sample + sizeof v);
                    } else {
                        rows.insert(rows.end(), sample, sample + bytes);
                    }
                }
        test_support::tiff_spec spec;
        spec.width = static_cast<std::uint32_t>(k.width);
        spec.height = static_cast<std::uint32_t>(k.height);
        spec.samples = static_cast<std::uint16_t>(k.channels);
        spec.bits = static_cast<std::uint16_t>(k.bits);
        spec.photometric = k.photometric;
        spec.sample_format = k.sampleFormat;
        // The tags the saver is expected to write: contiguous, uncompressed, and 300 x 150 per
        // inch.
        spec.planar = PLANARCONFIG_CONTIG;
        spec.compression = COMPRESSION_NONE;
        spec.x_resolution = 300.0f;
        spec.y_resolution = 150.0f;
        spec.resolution_unit = RESUNIT_INCH;
        // Cleared so nothing of the previous case's reference file remains.
        std::filesystem::remove(dir.path() / "reference.tif");
        write_tiff(dir.path() / "reference.tif", spec, rows);

        const unsigned h = store.AddImage(r.desc);
        ProgressLog progress;
        store.SaveImage(h, Path("saved.tif"), &progress);
        // Removed after saving so handles do not build up across the eight cases.
        store.RemoveImage(h);
        // A byte-for-byte comparison of whole files, header and tag layout included, not just the
        // samples.
        EXPECT_TRUE(ReadFile(dir.path() / "saved.tif") == ReadFile(dir.path() / "reference.tif"))
            << k.width << " x " << k.height << " x " << k.channels << " x " << k.bits;
        // The saver's count must equal the marks made while building `rows`.
        EXPECT_EQ(qxapi::MarkedSamplesOfLastSave(), marked)
            << k.width << " x " << k.height << " x " << k.channels << " x " << k.bits;
    }
}

TEST_F(TiffTest, ChannelOrgsWithoutPhotometricAreRefusedAndTheOldFileStays)
{
    const std::string path = Path("kept.tif");
    dir.write_file("kept.tif", "earlier content");
    // Each of these channel_org values makes the save fail with code 1 before any file is touched.
    for (const std::uint32_t org : {3u, 5u, 6u, 7u, 11u, 14u}) {
        const test_raster r = CodedRaster(2, 2, 4, 8, encoding_unsigned, org);
        const unsigned h = store.AddImage(r.desc);
        const auto e = StoreErrorOf([&] { store.SaveImage(h, path, nullptr); });
        EXPECT_EQ(e.code, 1) << org;
        EXPECT_EQ(e.message, std::string("fixme: descriptor has bogus channel_org") + kSaveOrigin);
        // The label keeps the "image#" form; a failed save does not label the image with the path.
        EXPECT_EQ(store.GetImageLabel(h).rfind("image#", 0), 0u);
    }
    // The file already at the path keeps its content.
    EXPECT_EQ(ReadFile(path), "earlier content");
    // Only the earlier file is left: the failed saves leave no partial or extra files behind.
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"kept.tif"});
}

// Reading: photometric interpretation, samples and InkSet to channel_org.
struct Photometric {
    const char* name;
    std::uint16_t photometric, samples;
    std::optional<std::uint16_t> inkSet;
    std::uint32_t channelOrg;
    // Must not be null: the test reads its first character to decide whether a warning is
    // expected.
    const char* warning; // logged at level 4, or empty
};

void PrintTo(const Photometric& c, std::ostream* os)
{
    *os << c.name;
}

class TiffPhotometric : public TiffTest, public testing::WithParamInterface<Photometric> {};

TEST_P(TiffPhotometric, GivesTheChannelOrg)
{
    const Photometric& c = GetParam();
    LogLines log;
    tiff_spec spec;
    spec.samples = c.samples;
    spec.photometric = c.photometric;
    spec.ink_set = c.inkSet;
    // Written with write_tiff's default pixels; only the tags matter here.
    write_tiff(dir.path() / "p.tif", spec);

    const unsigned h = store.LoadImage(Path("p.tif"), nullptr);
    EXPECT_EQ(store.GetDescriptor(h).channel_org, c.channelOrg);
    EXPECT_EQ(store.GetDescriptor(h).channels, c.samples);
    std::vector<std::pair<unsigned, std::string>> expected;
    // A nonempty text means exactly one warning at level 4 is expected.
    if (*c.warning)
        expected.emplace_back(4u, c.warning);
    EXPECT_EQ(AtDefaultLevel(log.Entries()), expected) << "libtiff's own warnings come at level 3";
}

const char* const kAssumeCMYK = "warning: assuming CMYK from spp=4 in absence of INKSET tag";
const char* const kBadInkSet = "warning: invalid number of samples for inkset CMYK";

// From the table: 4 separated samples without InkSet become CMYK with a warning; InkSet 1 gives
// CMYK silently; InkSet 2 gives multichannel; 36 samples give spectral even with InkSet 1, which
// only warns; 3 samples with InkSet 1 warn and fall back to multichannel.
INSTANTIATE_TEST_SUITE_P(
    Table, TiffPhotometric,
    testing::Values(Photometric{"min_is_white", 0, 1, {}, org_grey_inverted, ""},
                    Photometric{"min_is_white_3", 0, 3, {}, org_multichannel, ""},
                    Photometric{"min_is_black", 1, 1, {}, org_grey, ""},
                    Photometric{"min_is_black_2", 1, 2, {}, org_multichannel, ""},
                    Photometric{"rgb", 2, 3, {}, org_rgb, ""},
                    Photometric{"rgb_4", 2, 4, {}, org_rgb, ""},
                    Photometric{"palette", 3, 1, {}, org_grey, ""},
                    Photometric{"separated_4", 5, 4, {}, org_cmyk, kAssumeCMYK},
                    Photometric{"separated_4_cmyk", 5, 4, 1, org_cmyk, ""},
                    Photometric{"separated_4_other_inks", 5, 4, 2, org_multichannel, ""},
                    Photometric{"separated_36", 5, 36, {}, org_spectral, ""},
                    Photometric{"separated_36_cmyk", 5, 36, 1, org_spectral, kBadInkSet},
                    Photometric{"separated_3_cmyk", 5, 3, 1, org_multichannel, kBadInkSet},
                    Photometric{"separated_12", 5, 12, {}, org_multichannel, ""},
                    Photometric{"lab", 8, 3, {}, org_lab, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Refused files: each leaves the store without an image.
struct Refusal {
    const char* name;
    tiff_spec spec;
    int code;
    std::string message;
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

// Builds a default spec and applies one change; the captureless lambdas in the table convert to
// this function pointer.
tiff_spec With(void (*change)(tiff_spec&))
{
    tiff_spec spec;
    change(spec);
    return spec;
}

class TiffRefusal : public TiffTest, public testing::WithParamInterface<Refusal> {};

// Each refused file raises the store's error with the table's code and text, and leaves no handle
// behind.
TEST_P(TiffRefusal, FailsWithCodeAndTextAndRegistersNothing)
{
    const Refusal& c = GetParam();
    write_tiff(dir.path() / "r.tif", c.spec);
    const auto e = StoreErrorOf([&] { store.LoadImage(Path("r.tif"), nullptr); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.message, c.message);
    EXPECT_TRUE(store.GetHandles().empty());
}

// Expected as is, with code -1 and without kReadOrigin, unlike the code-15 refusals.
const std::string kNotFound = "required TIFF tag not found.";

// The lambdas use the comma operator to set several fields in one statement. A resolution given
// without a unit is refused like a missing photometric tag.
INSTANTIATE_TEST_SUITE_P(
    Table, TiffRefusal,
    testing::Values(
        Refusal{"planar", With([](tiff_spec& s) { s.samples = 3, s.photometric = 2, s.planar = 2; }), 15,
                std::string("planar configuration is not supported") + kReadOrigin},
        Refusal{"bits_1", With([](tiff_spec& s) { s.bits = 1; }), 15,
                std::string("number of bits per sample not supported") + kReadOrigin},
        Refusal{"bits_64", With([](tiff_spec& s) { s.bits = 64, s.sample_format = 3; }), 15,
                std::string("number of bits per sample not supported") + kReadOrigin},
        Refusal{"void_samples", With([](tiff_spec& s) { s.sample_format = 4; }), 15,
                std::string("sample format is not supported") + kReadOrigin},
        Refusal{"float_16", With([](tiff_spec& s) { s.bits = 16, s.sample_format = 3; }), 15,
                std::string("sample format is not supported") + kReadOrigin},
        Refusal{"mask", With([](tiff_spec& s) { s.photometric = 4; }), 15,
                std::string("Photometric interpretation not supported") + kReadOrigin},
        Refusal{"icc_lab", With([](tiff_spec& s) { s.photometric = 9, s.samples = 3; }), 15,
                std::string("Photometric interpretation not supported") + kReadOrigin},
        Refusal{"no_photometric", With([](tiff_spec& s) { s.photometric.reset(); }), -1, kNotFound},
        Refusal{"resolution_without_unit", With([](tiff_spec& s) { s.x_resolution = 72, s.y_resolution = 72; }),
                -1, kNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

// Resolution: the file's values, or the configured defaults.
struct Resolution {
    const char* name;
    std::optional<float> x, y;
    std::optional<std::uint16_t> unit;
    // 0 in defaultX means neither default is configured for that case.
    double defaultX, defaultY; // configured, 0 = not configured
    int override;
    double expectX, expectY;
};

void PrintTo(const Resolution& c, std::ostream* os)
{
    *os << c.name;
}

class TiffResolution : public TiffTest, public testing::WithParamInterface<Resolution> {};

TEST_P(TiffResolution, FollowsUnitAndConfiguration)
{
    const Resolution& c = GetParam();
    // Defaults are written only when configured; otherwise the store's own fallback applies, 300
    // in the table.
    if (c.defaultX != 0.0) {
        qxapi::SetConfigDouble("defaultresx", c.defaultX);
        qxapi::SetConfigDouble("defaultresy", c.defaultY);
    }
    // Set in every case, to 0 or 1.
    qxapi::SetConfigInt("override_resolution", c.override);
    tiff_spec spec;
    spec.x_resolution = c.x;
    spec.y_resolution = c.y;
    spec.resolution_unit = c.unit;
    write_tiff(dir.path() / "res.tif", spec);

    const raster_descriptor_t& d = store.GetDescriptor(store.LoadImage(Path("res.tif"), nullptr));
    EXPECT_DOUBLE_EQ(d.resolution.x, c.expectX);
    EXPECT_DOUBLE_EQ(d.resolution.y, c.expectY);
}

// Worked values: 100 pixels per centimetre gives 100 * 2.54 = 254 per inch. A zero x resolution
// gives 300 for both axes, ignoring y = 50. The override case ignores the file's 254 and uses 300.
INSTANTIATE_TEST_SUITE_P(
    Table, TiffResolution,
    testing::Values(Resolution{"centimetre", 100.0f, 100.0f, 3, 0, 0, 0, 254.0, 254.0},
                    Resolution{"inch", 300.0f, 150.0f, 2, 0, 0, 0, 300.0, 150.0},
                    Resolution{"unitless", 72.0f, 36.0f, 1, 0, 0, 0, 72.0, 36.0},
                    Resolution{"zero", 0.0f, 50.0f, 2, 0, 0, 0, 300.0, 300.0},
                    Resolution{"absent", {}, {}, {}, 0, 0, 0, 300.0, 300.0},
                    Resolution{"configured_defaults", {}, {}, {}, 600.0, 500.0, 0, 600.0, 500.0},
                    Resolution{"override", 100.0f, 100.0f, 3, 0, 0, 1, 300.0, 300.0}),
    [](const auto& info) { return std::string(info.param.name); });

// A unit of 1 still loads (the unitless table case keeps 72 x 36) but logs one level-3 warning
// whose exact text, missing space included, is compared.
TEST_F(TiffTest, AnUnknownResolutionUnitIsWarnedAtLevel3)
{
    LogLines log;
    tiff_spec spec;
    spec.x_resolution = 72.0f;
    spec.y_resolution = 72.0f;
    spec.resolution_unit = 1;
    write_tiff(dir.path() / "unit.tif", spec);
    store.LoadImage(Path("unit.tif"), nullptr);
    const std::vector<std::pair<unsigned, std::string>> expected = {
        {3u, "Warning: resolution unit 1is not supported.\nimage resolution will be incorrect"}};
    EXPECT_EQ(log.Entries(), expected);
}

TEST_F(TiffTest, PaletteIndicesLoadAsGreyValues)
{
    tiff_spec spec;
    spec.width = 3;
    spec.height = 1;
    spec.photometric = PHOTOMETRIC_PALETTE;
    // Three palette indices; the store keeps them as grey samples without applying any colour map.
    write_tiff(dir.path() / "palette.tif", spec, {7, 0, 255});
    const raster_descriptor_t& d = store.GetDescriptor(store.LoadImage(Path("palette.tif"), nullptr));
    EXPECT_EQ(d.channel_org, org_grey);
    EXPECT_EQ(std::vector<unsigned char>(d.data, d.data + 3), (std::vector<unsigned char>{7, 0, 255}));
}

TEST_F(TiffTest, FilesThatAreNoTIFFFailWithFileNotFound)
{
    dir.write_file("text.tif", "not a TIFF at all");
    // A missing file and a file that is not TIFF both fail with code 13 and the same text apart
    // from the path.
    for (const std::string& path : {Path("missing.tif"), Path("text.tif")}) {
        const auto e = StoreErrorOf([&] { store.LoadImage(path, nullptr); });
        EXPECT_EQ(e.code, 13);
        EXPECT_EQ(e.message, "Cannot open file: " + path + "\nTIFF invalid or file not found." + kReadOrigin);
    }
    EXPECT_TRUE(store.GetHandles().empty());
}

TEST_F(TiffTest, AbsurdDimensionsAreRefusedBeforeAnyAllocation)
{
    // 12 TB in all; then one row wider than a descriptor's pitch can hold.
    test_support::write_tiff_header_only(dir.path() / "huge.tif", 1000000, 1000000, 3, 32);
    // A single row of 100,000,000 x 3 x 4 = 1.2e9 bytes.
    test_support::write_tiff_header_only(dir.path() / "wide.tif", 100000000, 1, 3, 32);
    for (const char* name : {"huge.tif", "wide.tif"}) {
        const auto e = StoreErrorOf([&] { store.LoadImage(Path(name), nullptr); });
        EXPECT_EQ(e.code, 15) << name;
        EXPECT_EQ(e.message, std::string("image dimensions not supported") + kReadOrigin);
    }
    EXPECT_TRUE(store.GetHandles().empty());
}

// Files whose strips cannot hold the rows the tags declare, or whose rows
// cannot be read one by one: refused before the image is allocated (a 48 GiB
// request would abort an ASan run).
struct Undeclared {
    const char* name;
    void (*write)(const std::filesystem::path&);
    // The reason text; the test appends kReadOrigin.
    const char* text;
};

void PrintTo(const Undeclared& c, std::ostream* os)
{
    *os << c.name;
}

class TiffUndeclared : public TiffTest, public testing::WithParamInterface<Undeclared> {};

TEST_P(TiffUndeclared, IsRefusedBeforeAnyAllocation)
{
    const Undeclared& c = GetParam();
    // Each case writes its own file through the function pointer.
    c.write(dir.path() / "u.tif");
    const auto e = StoreErrorOf([&] { store.LoadImage(Path("u.tif"), nullptr); });
    EXPECT_EQ(e.code, 15);
    EXPECT_EQ(e.message, c.text + std::string(kReadOrigin));
    EXPECT_TRUE(store.GetHandles().empty());
}

// One strip of 16 bytes under each scheme.
template <std::uint32_t Size, std::uint16_t Samples, std::uint16_t Bits, std::uint16_t Compression>
void HeaderOnly(const std::filesystem::path& path)
{
    // Size is used for both width and height: 65536^2 x 3 x 4 bytes = 48 GiB, and 4096^2 x 3 x 1
    // byte = 48 MiB.
    test_support::write_tiff_header_only(path, Size, Size, Samples, Bits, Compression);
}

// Three strips of 4 rows, the last one moved past the end of the file.
void StripBeyondTheEnd(const std::filesystem::path& path)
{
    // 64 x 12 with write_tiff's defaults (one 8-bit sample, as the palette and zero-strip tests
    // rely on), so each 4-row strip holds 256 bytes.
    tiff_spec spec;
    spec.width = 64;
    spec.height = 12;
    spec.rows_per_strip = 4;
    write_tiff(path, spec);
    const std::uintmax_t size = std::filesystem::file_size(path);
    // The third strip (index 2) now starts 100 bytes before the end of the file, so its 256
    // declared bytes cannot all be there.
    test_support::patch_tiff_strip_offset(path, 2, static_cast<std::uint32_t>(size - 100));
}

void Tiled48GiB(const std::filesystem::path& path)
{
    // 65536 x 65536 x 3 x 4 bytes in tiles, refused with a different text from the striped cases.
    test_support::write_tiled_tiff_header_only(path, 65536, 65536, 3, 32);
}

const char* const kDimensions = "image dimensions not supported";

INSTANTIATE_TEST_SUITE_P(
    Table, TiffUndeclared,
    testing::Values(Undeclared{"none_48GiB", &HeaderOnly<65536, 3, 32, COMPRESSION_NONE>, kDimensions},
                    Undeclared{"none_48MiB", &HeaderOnly<4096, 3, 8, COMPRESSION_NONE>, kDimensions},
                    Undeclared{"packbits_48MiB", &HeaderOnly<4096, 3, 8, COMPRESSION_PACKBITS>, kDimensions},
                    Undeclared{"lzw_48MiB", &HeaderOnly<4096, 3, 8, COMPRESSION_LZW>, kDimensions},
                    Undeclared{"deflate_48GiB", &HeaderOnly<65536, 3, 32, COMPRESSION_ADOBE_DEFLATE>, kDimensions},
                    Undeclared{"zstd_48MiB", &HeaderOnly<4096, 3, 8, COMPRESSION_ZSTD>, kDimensions},
                    Undeclared{"lzma_48MiB", &HeaderOnly<4096, 3, 8, COMPRESSION_LZMA>, kDimensions},
                    Undeclared{"strip_beyond_the_end", &StripBeyondTheEnd, kDimensions},
                    Undeclared{"tiled_48GiB", &Tiled48GiB, "image data could not be read"}),
    [](const auto& info) { return std::string(info.param.name); });

// Strips compressed about as far as their scheme allows (one strip of
// zeros) still load: the bounds on decoding are not tighter than the
// schemes themselves.
class TiffCompressed : public TiffTest, public testing::WithParamInterface<std::uint16_t> {};

TEST_P(TiffCompressed, OneStripOfZerosLoads)
{
    tiff_spec spec;
    // 2048 x 2048 one-byte zeros in a single strip, 4 MiB, which each scheme can shrink to very
    // little.
    spec.width = 2048;
    spec.height = 2048;
    spec.compression = GetParam();
    spec.rows_per_strip = spec.height;
    write_tiff(dir.path() / "zeros.tif", spec);
    const raster_descriptor_t& d = store.GetDescriptor(store.LoadImage(Path("zeros.tif"), nullptr));
    const std::size_t bytes = std::size_t{2048} * 2048;
    // Every byte must be zero, so the whole strip was decoded.
    EXPECT_EQ(std::count(d.data, d.data + bytes, 0), static_cast<std::ptrdiff_t>(bytes));
}

// Named by the numeric compression code.
INSTANTIATE_TEST_SUITE_P(Schemes, TiffCompressed,
                         testing::Values(COMPRESSION_PACKBITS, COMPRESSION_LZW, COMPRESSION_DEFLATE,
                                         COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PIXARLOG, COMPRESSION_ZSTD,
                                         COMPRESSION_LZMA),
                         [](const auto& info) { return std::to_string(info.param); });

TEST_F(TiffTest, ADamagedStripFailsHalfWayAndLeavesNoImage)
{
    // Deflate strips of incompressible rows; bytes in the middle of the
    // data are overwritten, so the first rows still decode.
    tiff_spec spec;
    spec.width = 256;
    spec.height = 256;
    spec.samples = 3;
    spec.photometric = 2;
    spec.compression = COMPRESSION_ADOBE_DEFLATE;
    // 256 x 256 x 3 = 196,608 noise bytes, which deflate cannot shrink much, so the middle of the
    // file lies inside the strip data.
    const std::vector<unsigned char> pixels = NoiseBytes(256 * 256 * 3);
    const std::filesystem::path file = dir.path() / "damaged.tif";
    write_tiff(file, spec, pixels);
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(std::filesystem::file_size(file) / 2));
        // 64 bytes of 0xff at half the file size, a point after the first strips.
        f.write(std::string(64, '\xff').data(), 64);
    }

    ProgressLog progress;
    const auto e = StoreErrorOf([&] { store.LoadImage(file.string(), &progress); });
    EXPECT_EQ(e.code, 15);
    EXPECT_EQ(e.message, std::string("image data could not be read") + kReadOrigin);
    // Some rows were reported before the damaged strip stopped the load.
    EXPECT_FALSE(progress.values.empty()); // rows were read before the damage
    EXPECT_TRUE(store.GetHandles().empty());
}

TEST_F(TiffTest, ProgressRisesRowByRowToAFinal100)
{
    const test_raster r = CodedRaster(3, 4, 1, 8, encoding_unsigned, org_grey);
    ProgressLog writing, reading;
    store.SaveImage(store.AddImage(r.desc), Path("p.tif"), &writing);
    store.LoadImage(Path("p.tif"), &reading);
    // Saving reports 0 before the first row, then 25 per row of the 4 rows.
    EXPECT_EQ(writing.values, (std::vector<double>{0.0, 25.0, 50.0, 75.0, 100.0}));
    // Loading reports only after each row: 25, 50, 75, 100.
    EXPECT_EQ(reading.values, (std::vector<double>{25.0, 50.0, 75.0, 100.0}));
}

TEST_F(TiffTest, AFailedRowWriteReportsAccessErrorAndKeepsTheOldFile)
{
    dir.write_file("big.tif", "earlier content");
    const test_raster r = CodedRaster(512, 512, 3, 8, encoding_unsigned, org_rgb);
    const unsigned h = store.AddImage(r.desc);
    ProgressLog progress;
    {
        // The limit is 64 KiB while the image is 512 x 512 x 3 = 786,432 bytes, so a row write
        // fails with EFBIG; the limit holds only inside this scope.
        FileSizeLimit limit(64 * 1024);
        const auto e = StoreErrorOf([&] { store.SaveImage(h, Path("big.tif"), &progress); });
        EXPECT_EQ(e.code, 14);
        // The message carries the system text for EFBIG from the generic category.
        EXPECT_EQ(e.message, "could not write image data.\n" + std::error_code(EFBIG, std::generic_category()).message() + kSaveOrigin);
    }
    // Progress still ends at 100 on this failure.
    EXPECT_EQ(progress.values.back(), 100.0);
    EXPECT_EQ(ReadFile(dir.path() / "big.tif"), "earlier content");
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"big.tif"});
    // The image keeps its default label after the failed save.
    EXPECT_EQ(store.GetImageLabel(h).rfind("image#", 0), 0u);
}

// What the process's handlers of libtiff receive: a host's, standard error
// unless the host set others.
std::vector<std::string> HostMessages;

void HostHandler(const char* module, const char* format, va_list arguments)
{
    char text[512];
    // Formats into a 512-byte buffer; longer messages are truncated.
    std::vsnprintf(text, sizeof text, format, arguments);
    // A null module is recorded as an empty one.
    HostMessages.push_back(std::string(module ? module : "") + ": " + text);
}

// Puts the host's handlers in place, and back what was there before.
class HostHandlers {
public:
    // Each setter returns the handler it replaced, kept here for the destructor; both errors and
    // warnings go to HostHandler.
    HostHandlers() : error_(TIFFSetErrorHandler(&HostHandler)), warning_(TIFFSetWarningHandler(&HostHandler))
    {
        HostMessages.clear();
    }
    ~HostHandlers()
    {
        TIFFSetErrorHandler(error_);
        TIFFSetWarningHandler(warning_);
    }
    // Not copyable, so the previous handlers are restored once only.
    HostHandlers(const HostHandlers&) = delete;
    HostHandlers& operator=(const HostHandlers&) = delete;

private:
    TIFFErrorHandler error_;
    // libtiff gives warning handlers the same TIFFErrorHandler type as error handlers.
    TIFFErrorHandler warning_;
};

// libtiff's own errors and warnings about the library's files go to the
// library's log, errors at level 4 and warnings at level 3, in libtiff's
// form; a host's handlers get none of them.
TEST_F(TiffTest, LibtiffsOwnMessagesGoToTheLibrarysLogNotTheHosts)
{
    LogLines log;
    const test_raster r = CodedRaster(512, 512, 3, 8, encoding_unsigned, org_rgb);
    const unsigned h = store.AddImage(r.desc);
    // Four samples read as RGB with no ExtraSamples tag, which libtiff warns about while reading
    // the directory.
    tiff_spec fourSamples; // RGB without ExtraSamples: warned by libtiff
    fourSamples.samples = 4;
    fourSamples.photometric = 2;
    write_tiff(dir.path() / "plain.tif", fourSamples);
    {
        // Host handlers are in place only for the save and the load below; they are restored
        // before the checks run.
        const HostHandlers host;
        {
            FileSizeLimit limit(64 * 1024);
            // The save fails at the 64 KiB limit; only the log entries it leaves matter, so the
            // error is not checked.
            StoreErrorOf([&] { store.SaveImage(h, Path("big.tif"), nullptr); });
        }
        store.LoadImage(Path("plain.tif"), nullptr);
    }
    // The host handlers received nothing.
    EXPECT_EQ(HostMessages, std::vector<std::string>{});
    const auto entries = log.Entries();
    const auto logged = [&](unsigned level, const std::string& start) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const auto& entry) { return entry.first == level && entry.second.starts_with(start); });
    };
    // Error from the failed save, logged at level 4 in libtiff's form.
    EXPECT_TRUE(logged(4, "TIFFAppendToStrip: Write error at scanline 0.")) << testing::PrintToString(entries);
    // Warning from reading the directory, logged at level 3.
    EXPECT_TRUE(logged(3, "TIFFReadDirectory: Warning, ")) << testing::PrintToString(entries);
}

TEST_F(TiffTest, SizeCheckCountsChannels)
{
    // 2^31 pixels of 4 one-byte channels: 8 GiB, over the bound only with
    // the channels counted. The pixels are never touched.
    raster_descriptor_t d({65536, 32768}, 4);
    static unsigned char oneByte;
    d.data = &oneByte;
    // With a zero pitch every row starts at the same byte, so no large buffer is needed.
    d.line_pitch = 0; // every row aliases the one byte; nothing is read
    const unsigned h = store.AddImage(d);
    const auto e = StoreErrorOf([&] { store.SaveImage(h, Path("large.tif"), nullptr); });
    EXPECT_EQ(e.code, 15);
    EXPECT_EQ(e.message, std::string("Image can't be saved in TIFF format because it exceeds the limits of the "
                                     "format.\nconsider using the FITS image format.") +
                             kSaveOrigin);
    // The refusal comes before any file is created.
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

TEST_F(TiffTest, RowsBeyondA32BitPitchAreRefusedBeforeAnyFile)
{
    // One row of 2^28 one-byte pixels: 2^31 bits, a row no image of the
    // library can describe packed (nor read back). Nothing is read.
    raster_descriptor_t d({1, 1}, 1);
    // 2^28 one-byte pixels = 2^31 bits in one row.
    d.size.x = 1 << 28;
    static unsigned char oneByte;
    d.data = &oneByte;
    // A zero pixel pitch makes every pixel the same byte, so the row needs one byte of memory.
    d.pixel_pitch = 0; // every pixel aliases the one byte
    const unsigned h = store.AddImage(d);
    const auto e = StoreErrorOf([&] { store.SaveImage(h, Path("wide.tif"), nullptr); });
    EXPECT_EQ(e.code, 15);
    EXPECT_EQ(e.message, std::string("image has no pixels that can be saved") + kSaveOrigin);
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// A sample that already is the mark stays and is not counted.
TEST(ClampFloatSamples, KeepsTheBoundsAndReplacesWhatLiesOutside)
{
    // Traced: -1000, 1000 and 999.5 lie within the inclusive bounds. 1000.0001 rounds to a float
    // above 1000, and it, -inf, NaN and -2000.0001 (a float below -2000) are replaced and counted.
    // -2000 is already the mark and is not counted. That makes 4.
    std::vector<float> v = {-1000.0f, 1000.0f, 999.5f, 1000.0001f, -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), -2000.0f, -2000.0001f};
    // Given the same buffer as both pointer arguments, it clamps in place here; it returns the
    // number replaced.
    EXPECT_EQ(qxapi::ClampFloatSamples(v.data(), v.data(), v.size(), -1000.0f, 1000.0f), 4u);
    EXPECT_EQ(v, (std::vector<float>{-1000.0f, 1000.0f, 999.5f, -2000.0f, -2000.0f, -2000.0f, -2000.0f, -2000.0f}));
}

// A file with marks opened and saved again as TIFF: the samples the image
// holds as -2000 are its own values, so only new marks are counted.
TEST_F(TiffTest, ASavedMarkedFileSavedAgainCountsOnlyNewMarks)
{
    test_raster r(4, 1, 1, 32, layout::interleaved, encoding_float);
    r.desc.channel_org = org_multichannel;
    // 1500 and 2016 lie outside and are marked; -2000 is already the mark and 5 is kept, so 2
    // marks.
    const float values[] = {1500.0f, -2000.0f, 5.0f, 2016.0f};
    std::memcpy(r.memory.data(), values, sizeof values);
    store.SaveImage(store.AddImage(r.desc), Path("marked.tif"), nullptr);
    EXPECT_EQ(qxapi::MarkedSamplesOfLastSave(), 2u);

    const unsigned reopened = store.LoadImage(Path("marked.tif"), nullptr);
    // The reloaded image holds -2000, -2000, 5, -2000, all within range or already the mark, so
    // this save counts 0.
    store.SaveImage(reopened, Path("again.tif"), nullptr);
    EXPECT_EQ(qxapi::MarkedSamplesOfLastSave(), 0u);
    std::vector<float> row(4);
    std::memcpy(row.data(), store.GetDescriptor(store.LoadImage(Path("again.tif"), nullptr)).data, sizeof values);
    // Both files hold the same samples; the second save changed nothing.
    EXPECT_EQ(row, (std::vector<float>{-2000.0f, -2000.0f, 5.0f, -2000.0f}));
}

} // namespace
