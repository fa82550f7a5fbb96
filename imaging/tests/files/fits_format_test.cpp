// FITS reading and writing through the store, files made and checked with
// CFITSIO itself.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fitsio.h>

#include "image_file_test_support.h"
#include "files/image_files.h"
#include "test_support/file_names.h"
#include "test_support/image_file_fixture.h"
#include "test_support/kernel_form_sweep.h"
#include "test_support/scratch_dir.h"

namespace {

// A disk too full for the file, as its file system tells a reservation:
// while on, fallocate fails with ENOSPC; each request is kept with the size
// the file had then.
struct FullDisk {
    bool on = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> requests; // (file size, bytes asked for)
};
FullDisk Disk;

} // namespace

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length)
{
    static const auto real = reinterpret_cast<int (*)(int, int, off_t, off_t)>(::dlsym(RTLD_NEXT, "fallocate"));
    if (!Disk.on)
        return real(fd, mode, offset, length);
    struct stat status {};
    ::fstat(fd, &status);
    Disk.requests.emplace_back(status.st_size, offset + length);
    errno = ENOSPC;
    return -1;
}

namespace {

using namespace image_files_test;
using test_support::fits_card;
using test_support::fits_spec;
using test_support::scratch_dir;
using test_support::write_fits;

class FitsTest : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return (dir.path() / name).string(); }

    CImageManager& store = qxapi::ImageManager();
    scratch_dir dir;
};

struct RoundTrip {
    const char* name;
    int channels, bits;
    std::uint32_t encoding, channelOrg;
    double extreme; // written into sample (0, 0, 0)
};

void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << c.name;
}

void Store(const test_raster& r, double value)
{
    unsigned char* p = r.at(0, 0, 0);
    switch (r.desc.bits_per_sample * 4 + static_cast<int>(r.desc.sample_encoding)) {
    case 8 * 4 + 0: *p = static_cast<std::uint8_t>(value); break;
    case 8 * 4 + 1: *reinterpret_cast<std::int8_t*>(p) = static_cast<std::int8_t>(value); break;
    case 16 * 4 + 0: *reinterpret_cast<std::uint16_t*>(p) = static_cast<std::uint16_t>(value); break;
    case 16 * 4 + 1: *reinterpret_cast<std::int16_t*>(p) = static_cast<std::int16_t>(value); break;
    case 32 * 4 + 0: *reinterpret_cast<std::uint32_t*>(p) = static_cast<std::uint32_t>(value); break;
    case 32 * 4 + 1: *reinterpret_cast<std::int32_t*>(p) = static_cast<std::int32_t>(value); break;
    default: *reinterpret_cast<float*>(p) = static_cast<float>(value); break;
    }
}

class FitsRoundTrip : public FitsTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(FitsRoundTrip, ReadsBackEverySampleAndField)
{
    const RoundTrip& c = GetParam();
    test_raster r = CodedRaster(6, 5, c.channels, c.bits, c.encoding, c.channelOrg);
    Store(r, c.extreme);
    const unsigned saved = store.AddImage(r.desc);
    store.SaveImage(saved, Path("image.fits"), nullptr);
    EXPECT_EQ(store.GetImageLabel(saved).rfind("image#", 0), 0u);

    const unsigned loaded = store.LoadImage(Path("image.fits"), nullptr);
    const raster_descriptor_t& d = store.GetDescriptor(loaded);
    EXPECT_EQ(d.sample_encoding, c.encoding);
    EXPECT_EQ(d.channel_org, c.channelOrg);
    EXPECT_EQ(d.resolution.x, 254.5);
    EXPECT_EQ(d.resolution.y, 127.25);
    EXPECT_TRUE(SamePixels(d, r.desc));
    EXPECT_EQ(store.GetImageLabel(loaded).rfind("image#", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FitsRoundTrip,
    testing::Values(RoundTrip{"u8_grey", 1, 8, encoding_unsigned, org_grey, 255},
                    RoundTrip{"s8_rgb", 3, 8, encoding_signed, org_rgb, -128},
                    RoundTrip{"u16_60000", 1, 16, encoding_unsigned, org_grey, 60000},
                    RoundTrip{"s16_lab", 3, 16, encoding_signed, org_lab, -32768},
                    RoundTrip{"u32_12_channels", 12, 32, encoding_unsigned, org_multichannel, 4000000000.0},
                    RoundTrip{"s32", 1, 32, encoding_signed, org_grey, -2147483648.0},
                    RoundTrip{"float_spectral", 36, 32, encoding_float, org_spectral, -1e30},
                    RoundTrip{"float_cmyk", 4, 32, encoding_float, org_cmyk, 1e-30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FitsTest, BorrowedLayoutsAndWideRowsRoundTrip)
{
    // Planar and padded memory take the pitch-walking copies; rows of 1.9 MB
    // make the strips (16 MB) shorter than their block of 10 rows.
    std::vector<test_raster> rasters;
    rasters.push_back(CodedRaster(5, 4, 3, 16, encoding_signed, org_rgb, layout::planar));
    rasters.push_back(CodedRaster(5, 4, 3, 8, encoding_unsigned, org_rgb, layout::padded));
    rasters.push_back(CodedRaster(40000, 10, 12, 32, encoding_float, org_multichannel));
    for (const test_raster& r : rasters) {
        store.SaveImage(store.AddImage(r.desc), Path("layout.fits"), nullptr);
        EXPECT_TRUE(SamePixels(store.GetDescriptor(store.LoadImage(Path("layout.fits"), nullptr)), r.desc));
    }
}

// The copies between the image and the file's planes, in every form.
class FitsForms : public FitsTest, public test_support::with_kernel_form_param {};

TEST_P(FitsForms, ImagesLargerThanTheCachesRoundTrip)
{
    // Over 16 MB each, rows of 1027 pixels: loads write them past the
    // caches (above 16 MiB here, whatever the machine's caches), the pixels
    // beyond the last whole block included.
    kernel_forms_t streamed = kernel_forms();
    streamed.streaming_above = std::size_t{16} << 20;
    const kernel_forms_scope scope(streamed);
    const struct {
        int channels, bits;
        std::uint32_t encoding;
        int height;
    } kinds[] = {{12, 32, encoding_float, 341}, {8, 16, encoding_unsigned, 1022}};
    for (const auto& k : kinds) {
        const test_raster r = CodedRaster(1027, k.height, k.channels, k.bits, k.encoding, org_multichannel);
        const unsigned saved = store.AddImage(r.desc);
        store.SaveImage(saved, Path("large.fits"), nullptr);
        store.RemoveImage(saved);
        const unsigned loaded = store.LoadImage(Path("large.fits"), nullptr);
        EXPECT_TRUE(SamePixels(store.GetDescriptor(loaded), r.desc)) << k.channels << " x " << k.bits;
        store.RemoveImage(loaded);
    }
}

struct FitsCloser {
    void operator()(fitsfile* f) const
    {
        int status = 0;
        fits_close_file(f, &status);
    }
};

TEST_F(FitsTest, WrittenFilesReadWithCFITSIOAsThePlanesAndCardsOfTheImage)
{
    test_raster r = CodedRaster(4, 3, 3, 16, encoding_unsigned, org_rgb);
    r.desc.resolution = {300.0, 150.0};
    Store(r, 60000);
    store.SaveImage(store.AddImage(r.desc), Path("rgb.fits"), nullptr);

    int status = 0;
    fitsfile* opened = nullptr;
    fits_open_diskfile(&opened, Path("rgb.fits").c_str(), READONLY, &status);
    ASSERT_EQ(status, 0);
    std::unique_ptr<fitsfile, FitsCloser> f(opened);
    int bitpix = 0, equivalent = 0, naxis = 0;
    long axes[3] = {};
    fits_get_img_param(f.get(), 3, &bitpix, &naxis, axes, &status);
    fits_get_img_equivtype(f.get(), &equivalent, &status);
    EXPECT_EQ(bitpix, 16);
    EXPECT_EQ(equivalent, USHORT_IMG);
    EXPECT_EQ(naxis, 3);
    EXPECT_EQ(std::vector<long>(axes, axes + 3), (std::vector<long>{4, 3, 3}));

    // The custom cards in order (keyword, value, comment); the fourth keeps
    // the keyword XRESOLUTION.
    int cards = 0;
    fits_get_hdrspace(f.get(), &cards, nullptr, &status);
    std::vector<std::vector<std::string>> custom;
    for (int i = 1; i <= cards; ++i) {
        char card[FLEN_CARD], value[FLEN_VALUE], comment[FLEN_COMMENT];
        fits_read_record(f.get(), i, card, &status);
        const std::string name = std::string(card).substr(0, std::string(card).find('='));
        for (const char* key : {"ENCODING", "CHANNELORG", "XRESOLUTION"})
            if (name.find(key) != std::string::npos) {
                fits_parse_value(card, value, comment, &status);
                custom.push_back({key, value, comment});
            }
    }
    ASSERT_EQ(status, 0);
    ASSERT_EQ(custom.size(), 4u);
    EXPECT_EQ(custom[0][0], "ENCODING");
    EXPECT_EQ(std::stod(custom[0][1]), 0.0);
    EXPECT_EQ(custom[0][2], "sample encoding");
    EXPECT_EQ(custom[1][0], "CHANNELORG");
    EXPECT_EQ(std::stod(custom[1][1]), 2.0);
    EXPECT_EQ(custom[1][2], "channel organisation");
    EXPECT_EQ(custom[2][0], "XRESOLUTION");
    EXPECT_EQ(std::stod(custom[2][1]), 300.0);
    EXPECT_EQ(custom[2][2], "XRESOLUTION");
    EXPECT_EQ(custom[3][0], "XRESOLUTION");
    EXPECT_EQ(std::stod(custom[3][1]), 150.0);
    EXPECT_EQ(custom[3][2], "YRESOLUTION");

    // Channel c is plane c + 1, row y is FITS row y + 1.
    std::vector<double> all(4 * 3 * 3);
    long first[3] = {1, 1, 1};
    fits_read_pix(f.get(), TDOUBLE, first, static_cast<LONGLONG>(all.size()), nullptr, all.data(), nullptr, &status);
    ASSERT_EQ(status, 0);
    for (int c = 0; c < 3; ++c)
        for (int yy = 0; yy < 3; ++yy)
            for (int xx = 0; xx < 4; ++xx)
                EXPECT_EQ(all[(c * 3 + yy) * 4 + xx], *reinterpret_cast<const std::uint16_t*>(r.at(xx, yy, c)));
    EXPECT_EQ(all[0], 60000.0);
}

// Saved files hold the very bytes CFITSIO writes for the same image (its
// header, the planes through fits_write_pix, the zero fill), and load back
// bit for bit, for every sample type; random bytes make float samples of
// every kind (NaN payloads, subnormals, -0).
TEST_P(FitsForms, FilesAreTheBytesCFITSIOWritesAndLoadBitForBit)
{
    const struct {
        int bits;
        std::uint32_t encoding;
        int imageType, datatype;
    } types[] = {{8, encoding_unsigned, BYTE_IMG, TBYTE},     {8, encoding_signed, SBYTE_IMG, TSBYTE},
                 {16, encoding_unsigned, USHORT_IMG, TUSHORT}, {16, encoding_signed, SHORT_IMG, TSHORT},
                 {32, encoding_unsigned, ULONG_IMG, TUINT},    {32, encoding_signed, LONG_IMG, TINT},
                 {32, encoding_float, FLOAT_IMG, TFLOAT}};
    // Rows of 19 pixels and 13 channels take the blocks of 8 x 8 and 4 x 4
    // samples and the samples left beside them.
    const struct {
        int width, channels;
    } shapes[] = {{7, 1}, {7, 3}, {19, 1}, {19, 4}, {19, 13}};
    std::mt19937 random(11);
    for (const auto& t : types)
        for (const auto [width, channels] : shapes)
            for (const layout l : {layout::interleaved, layout::padded}) {
                const int height = 5, bytes = t.bits / 8;
                test_raster r(width, height, channels, t.bits, l, t.encoding);
                r.desc.channel_org = channels == 1 ? org_grey : channels == 3 ? org_rgb : org_multichannel;
                r.desc.resolution = {254.5, 127.25};
                std::vector<unsigned char> planes(static_cast<std::size_t>(width) * height * channels * bytes);
                for (int c = 0; c < channels; ++c)
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x) {
                            unsigned char* sample = r.at(x, y, c);
                            for (int b = 0; b < bytes; ++b)
                                sample[b] = static_cast<unsigned char>(random());
                            std::memcpy(&planes[((static_cast<std::size_t>(c) * height + y) * width + x) * bytes],
                                        sample, static_cast<std::size_t>(bytes));
                        }
                std::vector<long> axes{width, height};
                if (channels > 1)
                    axes.push_back(channels);
                std::filesystem::remove(dir.path() / "reference.fits");
                write_fits(dir.path() / "reference.fits",
                           fits_spec{t.imageType,
                                     axes,
                                     {{"ENCODING", static_cast<long>(t.encoding), "sample encoding"},
                                      {"CHANNELORG", static_cast<long>(r.desc.channel_org), "channel organisation"},
                                      {"XRESOLUTION", 254.5, "XRESOLUTION"},
                                      {"XRESOLUTION", 127.25, "YRESOLUTION"}},
                                     t.datatype,
                                     planes.data()});
                store.SaveImage(store.AddImage(r.desc), Path("image.fits"), nullptr);
                const std::string saved = ReadFile(dir.path() / "image.fits");
                ASSERT_EQ(saved, ReadFile(dir.path() / "reference.fits"))
                    << t.bits << " " << t.encoding << " " << width << " x " << channels;
                ASSERT_EQ(saved.size() % 2880, 0u);
                EXPECT_TRUE(SamePixels(store.GetDescriptor(store.LoadImage(Path("reference.fits"), nullptr)), r.desc))
                    << t.bits << " " << t.encoding << " " << width << " x " << channels;
            }
}

INSTANTIATE_TEST_SUITE_P(Forms, FitsForms, test_support::each_kernel_form(), test_support::kernel_form_name);

// Blocks of rows, counted through the progress reports.
struct Blocks {
    int height, planes, blocks;
};

void PrintTo(const Blocks& c, std::ostream* os)
{
    *os << c.height << "x" << c.planes;
}

class FitsBlocks : public FitsTest, public testing::WithParamInterface<Blocks> {};

TEST_P(FitsBlocks, MoveEachPlaneBlockByBlock)
{
    const Blocks& c = GetParam();
    const test_raster r = CodedRaster(2, c.height, c.planes, 16, encoding_unsigned, org_multichannel);
    ProgressLog writing, reading;
    store.SaveImage(store.AddImage(r.desc), Path("tall.fits"), &writing);
    const unsigned h = store.LoadImage(Path("tall.fits"), &reading);
    EXPECT_TRUE(SamePixels(store.GetDescriptor(h), r.desc));

    const int steps = c.blocks * c.planes;
    std::vector<double> expected;
    for (int n = 0; n < steps; ++n)
        expected.push_back(n * 100.0 / steps);
    EXPECT_EQ(reading.values, expected); // no final 100
    expected.push_back(100.0);
    EXPECT_EQ(writing.values, expected);
}

INSTANTIATE_TEST_SUITE_P(Heights, FitsBlocks,
                         testing::Values(Blocks{300, 1, 1}, Blocks{513, 2, 2}, Blocks{10000, 1, 20},
                                         Blocks{20000, 3, 20}, Blocks{10001, 1, 20}),
                         [](const auto& info) {
                             return std::to_string(info.param.height) + "x" + std::to_string(info.param.planes);
                         });

TEST(FitsBlockRows, GrowWithTallImages)
{
    EXPECT_EQ(qxapi::FITSBlockRows(300), 300);
    EXPECT_EQ(qxapi::FITSBlockRows(10000), 512); // 20 blocks, the last of 272 rows
    EXPECT_EQ(qxapi::FITSBlockRows(20000), 1000);
}

TEST_F(FitsTest, AFileWithoutTheCustomCardsTakesTheDefaultsWithFourWarnings)
{
    LogLines log;
    std::vector<unsigned char> pixels(5 * 4 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7);
    write_fits(dir.path() / "plain.fits", fits_spec{BYTE_IMG, {5, 4, 3}, {}, TBYTE, pixels.data()});

    const raster_descriptor_t& d = store.GetDescriptor(store.LoadImage(Path("plain.fits"), nullptr));
    EXPECT_EQ(d.bits_per_sample, 8);
    EXPECT_EQ(d.sample_encoding, encoding_unsigned);
    EXPECT_EQ(d.channel_org, org_multichannel);
    EXPECT_EQ(d.resolution.x, 100.0);
    EXPECT_EQ(d.resolution.y, 100.0);
    EXPECT_EQ(*reinterpret_cast<const unsigned char*>(access_sample_at(d, 3, 2, 1)), pixels[(1 * 4 + 2) * 5 + 3]);
    const std::vector<std::pair<unsigned, std::string>> expected = {
        {4u, "Warning: ENCODING key not found. Assuming default"},
        {4u, "Warning: CHANNELORG key not found. Assuming default."},
        {4u, "warning: resolution field not found, assuming default"},
        {4u, "warning: resolution field not found, assuming default"}};
    EXPECT_EQ(log.Entries(), expected);
}

// Defaults of files without ENCODING and CHANNELORG.
struct Default {
    const char* name;
    int imageType;
    long planes;
    std::uint32_t encoding, channelOrg;
};

void PrintTo(const Default& c, std::ostream* os)
{
    *os << c.name;
}

class FitsDefaults : public FitsTest, public testing::WithParamInterface<Default> {};

TEST_P(FitsDefaults, FollowBITPIXAndPlanes)
{
    const Default& c = GetParam();
    const std::vector<double> values(static_cast<std::size_t>(2 * 2 * c.planes), 3.0);
    write_fits(dir.path() / "d.fits", fits_spec{c.imageType, {2, 2, c.planes}, {}, TDOUBLE, values.data()});
    const raster_descriptor_t& d = store.GetDescriptor(store.LoadImage(Path("d.fits"), nullptr));
    EXPECT_EQ(d.sample_encoding, c.encoding);
    EXPECT_EQ(d.channel_org, c.channelOrg);
    EXPECT_EQ(d.channels, c.planes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FitsDefaults,
    testing::Values(Default{"u8_one_plane", BYTE_IMG, 1, encoding_unsigned, org_grey},
                    Default{"u16_two_planes", SHORT_IMG, 2, encoding_unsigned, org_rgb},
                    Default{"s32_four_planes", LONG_IMG, 4, encoding_signed, org_rgb32},
                    Default{"u32_offset", ULONG_IMG, 5, encoding_unsigned, org_multichannel},
                    Default{"float_36_planes", FLOAT_IMG, 36, encoding_float, org_spectral}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FitsTest, OldSignedFilesAndOffsetFilesReadTheirValues)
{
    // A file of earlier versions: BITPIX 16 without offset, ENCODING 0.
    const std::vector<std::int16_t> old = {0, 1, 32767, 12};
    write_fits(dir.path() / "old.fits",
               fits_spec{SHORT_IMG, {2, 2}, {{"ENCODING", 0L, ""}, {"CHANNELORG", 1L, ""}}, TSHORT, old.data()});
    const raster_descriptor_t& a = store.GetDescriptor(store.LoadImage(Path("old.fits"), nullptr));
    EXPECT_EQ(std::vector<std::uint16_t>(reinterpret_cast<std::uint16_t*>(a.data),
                                         reinterpret_cast<std::uint16_t*>(a.data) + 4),
              (std::vector<std::uint16_t>{0, 1, 32767, 12}));

    // 32-bit integers without ENCODING: unsigned when BZERO says so.
    const std::vector<std::uint32_t> big = {4000000000u, 0, 1, 2147483648u};
    write_fits(dir.path() / "u32.fits", fits_spec{ULONG_IMG, {2, 2}, {}, TUINT, big.data()});
    const raster_descriptor_t& b = store.GetDescriptor(store.LoadImage(Path("u32.fits"), nullptr));
    EXPECT_EQ(b.sample_encoding, encoding_unsigned);
    EXPECT_EQ(std::vector<std::uint32_t>(reinterpret_cast<std::uint32_t*>(b.data),
                                         reinterpret_cast<std::uint32_t*>(b.data) + 4),
              big);
}

TEST_F(FitsTest, ASingleResolutionCardGivesBothResolutions)
{
    const std::vector<unsigned char> pixels(4, 1);
    write_fits(dir.path() / "one.fits",
               fits_spec{BYTE_IMG, {2, 2}, {{"CHANNELORG", 1L, ""}, {"XRESOLUTION", 72.0, ""}}, TBYTE, pixels.data()});
    const raster_descriptor_t& d = store.GetDescriptor(store.LoadImage(Path("one.fits"), nullptr));
    EXPECT_EQ(d.resolution.x, 72.0);
    EXPECT_EQ(d.resolution.y, 72.0);
}

// Unsupported files: qxapi::Exception, nothing registered.
struct Unsupported {
    const char* name;
    int imageType;
    std::vector<long> axes;
    std::vector<fits_card> cards;
};

void PrintTo(const Unsupported& c, std::ostream* os)
{
    *os << c.name;
}

class FitsUnsupported : public FitsTest, public testing::WithParamInterface<Unsupported> {};

TEST_P(FitsUnsupported, IsRefusedAndRegistersNothing)
{
    const Unsupported& c = GetParam();
    write_fits(dir.path() / "u.fits", fits_spec{c.imageType, c.axes, c.cards, TBYTE});
    const auto e = LibraryErrorOf([&] { store.LoadImage(Path("u.fits"), nullptr); });
    EXPECT_EQ(TextOf(e), "Unsupported FITS format");
    const std::string origin = SourceLineOf(e);
    EXPECT_NE(origin.find("Unsupported()"), std::string::npos)
        << "the origin names no line that fails: \"" << origin << "\" of\n" << e.message;
    EXPECT_EQ(e.code, -1);
    EXPECT_TRUE(store.GetHandles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FitsUnsupported,
    testing::Values(Unsupported{"one_axis", BYTE_IMG, {5}, {}},
                    Unsupported{"four_axes", BYTE_IMG, {2, 2, 2, 2}, {}},
                    Unsupported{"bitpix_64", LONGLONG_IMG, {2, 2}, {}},
                    Unsupported{"bitpix_minus_64", DOUBLE_IMG, {2, 2}, {}},
                    Unsupported{"float_encoding_on_integers", SHORT_IMG, {2, 2}, {{"ENCODING", 2L, ""}}},
                    Unsupported{"integer_encoding_on_floats", FLOAT_IMG, {2, 2}, {{"ENCODING", 0L, ""}}},
                    Unsupported{"unknown_encoding", BYTE_IMG, {2, 2}, {{"ENCODING", 3L, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FitsTest, AbsurdDimensionsAreRefusedBeforeAnyAllocation)
{
    const float one = 1.0f;
    write_fits(dir.path() / "huge.fits", fits_spec{FLOAT_IMG, {1, 1, 1}, {}, TFLOAT, &one});
    test_support::patch_fits_card(dir.path() / "huge.fits", "NAXIS1", 1000000);
    test_support::patch_fits_card(dir.path() / "huge.fits", "NAXIS2", 1000000);
    const auto e = LibraryErrorOf([&] { store.LoadImage(Path("huge.fits"), nullptr); });
    EXPECT_EQ(TextOf(e), "Unsupported FITS format");
    EXPECT_TRUE(store.GetHandles().empty());
}

// Headers that declare more data than the file holds. Sizes are refused
// before an image is allocated: the 48 GB ones would abort an ASan run if
// they were asked for.
struct Declared {
    const char* name;
    int imageType;
    std::vector<long> axes;   // as written, with their data
    std::vector<long> patch;  // NAXIS1.. as the header then declares them; 0 keeps the axis
    std::uintmax_t cutTo;     // file size after writing; 0 keeps it
};

void PrintTo(const Declared& c, std::ostream* os)
{
    *os << c.name;
}

class FitsDeclaredData : public FitsTest, public testing::WithParamInterface<Declared> {};

TEST_P(FitsDeclaredData, BeyondTheFileIsRefusedBeforeAnyAllocation)
{
    const Declared& c = GetParam();
    const std::filesystem::path file = dir.path() / "declared.fits";
    long count = 1;
    for (long a : c.axes)
        count *= a;
    const std::vector<double> values(static_cast<std::size_t>(count), 7.0);
    write_fits(file, fits_spec{c.imageType, c.axes, {}, TDOUBLE, values.data()});
    for (std::size_t axis = 0; axis < c.patch.size(); ++axis)
        if (c.patch[axis] != 0)
            test_support::patch_fits_card(file, "NAXIS" + std::to_string(axis + 1), c.patch[axis]);
    if (c.cutTo != 0)
        std::filesystem::resize_file(file, c.cutTo);
    const auto e = LibraryErrorOf([&] { store.LoadImage(file.string(), nullptr); });
    EXPECT_EQ(TextOf(e), "Unsupported FITS format");
    EXPECT_EQ(e.code, -1);
    EXPECT_TRUE(store.GetHandles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FitsDeclaredData,
    testing::Values(
        // 2.1e9 rows in a header-only file: the block count overflowed and
        // the load succeeded without reading a pixel.
        Declared{"header_only_2100000000_rows", BYTE_IMG, {1, 1}, {0, 2100000000}, 2880},
        // 6 floats x (2^31 - 1) rows, 48 GiB, in 5760 bytes.
        Declared{"rows_2147483647", FLOAT_IMG, {6, 1}, {0, 2147483647}, 0},
        // 64 x 750 bytes x 10^6 planes, 48 GB, in 51840 bytes.
        Declared{"planes_1000000", BYTE_IMG, {64, 750, 1}, {0, 0, 1000000}, 0},
        // The data of 1000 x 40 shorts, cut after 9 of its 28 records.
        Declared{"cut_inside_the_data", USHORT_IMG, {1000, 40}, {}, 2880 * 10},
        // One byte short of the data, all but the last record's padding kept.
        Declared{"one_byte_short", BYTE_IMG, {1000, 40}, {}, 2880 + 40000 - 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Saved files damaged after the save: cut short or with bytes deleted. A
// file must hold its whole data unit, the data padded to whole records of
// 2880 bytes; data cut short is unsupported, a last record cut short is the
// FITS library's read error. Those within the data's last record loaded
// with their pixels shifted.
struct Damage {
    const char* name;
    int width, height, channels, bits;
    std::size_t cutTo;             // 0 keeps the length
    std::size_t deleteAt, deleted; // bytes taken out at deleteAt
    bool readError;                // else unsupported
};

void PrintTo(const Damage& c, std::ostream* os)
{
    *os << c.name;
}

class FitsDamaged : public FitsTest, public testing::WithParamInterface<Damage> {};

TEST_P(FitsDamaged, IsRefusedAndRegistersNothing)
{
    const Damage& c = GetParam();
    const std::vector<unsigned> handles = store.GetHandles();
    const test_raster r = CodedRaster(c.width, c.height, c.channels, c.bits, encoding_unsigned, org_rgb);
    const unsigned saved = store.AddImage(r.desc);
    store.SaveImage(saved, Path("saved.fits"), nullptr);
    const unsigned intact = store.LoadImage(Path("saved.fits"), nullptr);
    EXPECT_TRUE(SamePixels(store.GetDescriptor(intact), r.desc));
    store.RemoveImage(intact);
    store.RemoveImage(saved);

    std::string bytes = ReadFile(dir.path() / "saved.fits");
    if (c.cutTo != 0)
        bytes.resize(c.cutTo);
    bytes.erase(c.deleteAt, c.deleted);
    dir.write_file("damaged.fits", bytes);
    const auto e = LibraryErrorOf([&] { store.LoadImage(Path("damaged.fits"), nullptr); });
    EXPECT_EQ(TextOf(e), c.readError ? "FITS error: " + std::to_string(READ_ERROR) : "Unsupported FITS format");
    EXPECT_EQ(e.code, -1);
    EXPECT_EQ(store.GetHandles(), handles);
}

// 8 x 6 x 3 bytes: the header's record, the data at 2880..3023, its padding
// up to 5760. 40 x 30 x 3 shorts: the data over three records, to 11520.
INSTANTIATE_TEST_SUITE_P(
    Table, FitsDamaged,
    testing::Values(Damage{"cut_at_the_end_of_the_header", 8, 6, 3, 8, 2880, 0, 0, false},
                    Damage{"cut_inside_the_data", 8, 6, 3, 8, 2950, 0, 0, false},
                    Damage{"cut_at_the_end_of_the_data", 8, 6, 3, 8, 3024, 0, 0, true},
                    Damage{"cut_inside_the_padding", 8, 6, 3, 8, 4812, 0, 0, true},
                    Damage{"one_byte_short", 8, 6, 3, 8, 5759, 0, 0, true},
                    Damage{"bytes_deleted_in_the_header", 8, 6, 3, 8, 0, 2000, 7, true},
                    Damage{"bytes_deleted_in_the_data", 8, 6, 3, 8, 0, 2950, 5, true},
                    Damage{"cut_inside_the_last_record_of_three", 40, 30, 3, 16, 11000, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitsBlockCount, CoversTallImagesWithoutOverflow)
{
    // Blocks of max(512, height / 20) rows, the last one shorter.
    EXPECT_EQ(qxapi::FITSBlockCount(300), 1);
    EXPECT_EQ(qxapi::FITSBlockCount(10001), 20); // 19 of 512 rows and one of 273
    EXPECT_EQ(qxapi::FITSBlockCount(2100000000), 20);
    EXPECT_EQ(qxapi::FITSBlockCount(2147483647), 21); // blocks of 107374182 rows, the last of 7
}

TEST_F(FitsTest, AnImageOf2100000000RowsIsWrittenBlockByBlock)
{
    // 2.1e9 rows of one byte, all rows aliasing one byte of memory. The
    // block count overflowed: no block was written and the save reported
    // 100 before CFITSIO padded the empty data unit with zeros. Now the
    // first block's write meets the file-size limit.
    dir.write_file("tall.fits", "earlier content");
    raster_descriptor_t d({1, 2100000000}, 1);
    static unsigned char oneByte;
    d.data = &oneByte;
    d.line_pitch = 0;
    const unsigned h = store.AddImage(d);
    ProgressLog progress;
    {
        FileSizeLimit limit(64 * 1024);
        const auto e = LibraryErrorOf([&] { store.SaveImage(h, Path("tall.fits"), &progress); });
        EXPECT_EQ(TextOf(e).rfind("FITS error ", 0), 0u) << e.message;
    }
    EXPECT_TRUE(progress.values.empty()); // failed inside the first block
    EXPECT_EQ(ReadFile(dir.path() / "tall.fits"), "earlier content");
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"tall.fits"});
}

TEST_F(FitsTest, LibraryErrorsWhileReadingCarryTheStatus)
{
    const auto missing = LibraryErrorOf([&] { store.LoadImage(Path("missing.fits"), nullptr); });
    EXPECT_EQ(TextOf(missing), "FITS error: " + std::to_string(FILE_NOT_OPENED));

    // A read that fails half-way leaves no image behind: unsigned 16-bit
    // samples of a file without offset, negative in the last block's rows
    // (ENCODING 0 on BITPIX 16 reads unsigned; CFITSIO reports the overflow).
    std::vector<std::int16_t> pixels(2 * 1100, 7);
    pixels.back() = -5;
    write_fits(dir.path() / "half.fits",
               fits_spec{SHORT_IMG, {2, 1100}, {{"ENCODING", 0L, ""}}, TSHORT, pixels.data()});
    ProgressLog progress;
    const auto half = LibraryErrorOf([&] { store.LoadImage(Path("half.fits"), &progress); });
    EXPECT_EQ(TextOf(half), "FITS error: " + std::to_string(NUM_OVERFLOW));
    EXPECT_EQ(progress.values, (std::vector<double>{0.0, 100.0 / 3})); // 2 of 3 blocks read
    EXPECT_TRUE(store.GetHandles().empty());
}

TEST_F(FitsTest, WriterRefusalsKeepTheOldFile)
{
    LogLines log;
    dir.write_file("kept.fits", "earlier content");
    raster_descriptor_t deep({2, 2}, 1);
    deep.bits_per_sample = 64;
    deep.channel_pitch = 64;
    deep.pixel_pitch = 64;
    deep.line_pitch = 128;
    const unsigned h64 = store.AddImage(deep);
    const auto depth = LibraryErrorOf([&] { store.SaveImage(h64, Path("kept.fits"), nullptr); });
    EXPECT_EQ(TextOf(depth), "encountered unsupported bit depth: 64");
    const std::string origin = SourceLineOf(depth);
    EXPECT_NE(origin.find("Fail("), std::string::npos)
        << "the origin names no line that fails: \"" << origin << "\" of\n" << depth.message;

    // The target is a folder with content, or a name too long: the finished
    // file cannot take its place.
    std::filesystem::create_directories(dir.path() / "folder.fits" / "inside");
    const test_raster r = CodedRaster(3, 3, 1, 8, encoding_unsigned, org_grey);
    const unsigned h8 = store.AddImage(r.desc);
    const auto folder = LibraryErrorOf([&] { store.SaveImage(h8, Path("folder.fits"), nullptr); });
    EXPECT_EQ(TextOf(folder), "can't overwrite file: " + Path("folder.fits") + "\nIs a directory");
    const std::string tooLong = Path(test_support::name_too_long(dir.path(), ".fits"));
    const auto name = LibraryErrorOf([&] { store.SaveImage(h8, tooLong, nullptr); });
    EXPECT_EQ(TextOf(name), "can't overwrite file: " + tooLong + "\nFile name too long");

    const std::string nowhere = Path("no/such/folder/x.fits");
    const auto create = LibraryErrorOf([&] { store.SaveImage(h8, nowhere, nullptr); });
    EXPECT_EQ(TextOf(create), "can't open file for writing: " + nowhere + " (FITS status: " +
                                  std::to_string(FILE_NOT_CREATED) + ")\nNo such file or directory");

    EXPECT_EQ(ReadFile(dir.path() / "kept.fits"), "earlier content");
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"folder.fits", "kept.fits"}));
    const std::vector<std::pair<unsigned, std::string>> expected = {
        {4u, "encountered unsupported bit depth: 64"},
        {4u, "FITS: can't overwrite file: Is a directory"},
        {4u, "FITS: can't overwrite file: File name too long"}};
    EXPECT_EQ(log.Entries(), expected);
}

TEST_F(FitsTest, AFailedWriteReportsTheStatusAndKeepsTheOldFile)
{
    dir.write_file("big.fits", "earlier content");
    const test_raster r = CodedRaster(512, 512, 3, 8, encoding_unsigned, org_rgb);
    const unsigned h = store.AddImage(r.desc);
    {
        FileSizeLimit limit(64 * 1024);
        const auto e = LibraryErrorOf([&] { store.SaveImage(h, Path("big.fits"), nullptr); });
        EXPECT_EQ(TextOf(e), "FITS error " + std::to_string(WRITE_ERROR) + ".\n" +
                                 std::error_code(EFBIG, std::generic_category()).message());
    }
    EXPECT_EQ(ReadFile(dir.path() / "big.fits"), "earlier content");
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"big.fits"});
}

// The save reserves the whole file before its first write, so a disk too
// full for it fails before any byte is written (where the file system can
// reserve: elsewhere the save fails part-way, as the test above shows).
TEST_F(FitsTest, AFullDiskIsFoundBeforeAnythingIsWritten)
{
    dir.write_file("big.fits", "earlier content");
    const test_raster r = CodedRaster(512, 512, 3, 8, encoding_unsigned, org_rgb);
    const unsigned h = store.AddImage(r.desc);
    Disk = {true, {}};
    const auto e = LibraryErrorOf([&] { store.SaveImage(h, Path("big.fits"), nullptr); });
    Disk.on = false;
    EXPECT_EQ(TextOf(e), "FITS error " + std::to_string(WRITE_ERROR) + ".\n" +
                             std::error_code(ENOSPC, std::generic_category()).message());
    EXPECT_TRUE(ReadFile(dir.path() / "big.fits") == "earlier content") << "the earlier file is kept";
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"big.fits"});

    store.SaveImage(h, Path("big.fits"), nullptr);
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> whole = {
        {0u, std::filesystem::file_size(dir.path() / "big.fits")}};
    EXPECT_EQ(Disk.requests, whole) << "one reservation of the whole file, while it was empty";
}

} // namespace
