// The store's LoadImage and SaveImage: format by extension, file names and
// labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fitsio.h>
#include <tiffio.h>

#include "boundary_test/allocation_ceiling.h"
#include "image_file_test_support.h"
#include "files/image_file_support.h"
#include "files/image_files.h"
#include "test_support/file_names.h"
#include "test_support/image_file_fixture.h"
#include "test_support/permissions_apply.h"
#include "test_support/scratch_dir.h"

namespace {

using namespace image_files_test;
using test_support::scratch_dir;

class StoreFilesTest : public testing::Test {
protected:
    void SetUp() override { store.SilenceTIFFWarnings(); }

    std::string Path(const std::string& name) const { return (dir.path() / name).string(); }

    unsigned GreyImage()
    {
        rasters.push_back(CodedRaster(3, 2, 1, 8, encoding_unsigned, org_grey));
        return store.AddImage(rasters.back().desc);
    }

    // The name of a small TIFF of GreyImage in the folder; the image is
    // removed again.
    std::string SavedGreyImage()
    {
        const unsigned h = GreyImage();
        store.SaveImage(h, Path("grey.tif"), nullptr);
        store.RemoveImage(h);
        return "grey.tif";
    }

    CImageManager& store = qxapi::ImageManager();
    scratch_dir dir;
    std::vector<test_raster> rasters;
};

struct Load {
    const char* name;
    bool tiff; // written as TIFF, else FITS
    bool loads;
};

void PrintTo(const Load& c, std::ostream* os)
{
    *os << c.name;
}

class LoadDispatch : public StoreFilesTest, public testing::WithParamInterface<Load> {};

TEST_P(LoadDispatch, FollowsTheUpperCasedExtension)
{
    const Load& c = GetParam();
    std::filesystem::create_directories(dir.path() / "dir.tif");
    const std::filesystem::path file = dir.path() / c.name;
    if (c.tiff) {
        test_support::write_tiff(file, test_support::tiff_spec{});
    } else {
        const std::vector<unsigned char> pixels(4, 9);
        test_support::write_fits(file, test_support::fits_spec{BYTE_IMG, {2, 2}, {}, TBYTE, pixels.data()});
    }

    if (c.loads) {
        const unsigned h = store.LoadImage(file.string(), nullptr);
        EXPECT_EQ(store.GetDescriptor(h).size.x, c.tiff ? 4 : 2);
        return;
    }
    const auto e = StoreErrorOf([&] { store.LoadImage(file.string(), nullptr); });
    EXPECT_EQ(e.code, 15);
    EXPECT_EQ(e.message, "Unknown image format! File extension must match.\n(src\\imgio:CImageManager::LoadImageW)");
    EXPECT_TRUE(store.GetHandles().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, LoadDispatch,
                         testing::Values(Load{"scan.tif", true, true}, Load{"scan.TIFF", true, true},
                                         Load{"scan.Fits", false, true}, Load{"scan.fit", false, false},
                                         Load{"scan", true, false}, Load{"dir.tif/scan", true, false},
                                         Load{"scan.tif.bak", true, false}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Files whose image the memory cannot hold: this binary refuses requests
// above boundary_test::AllocationCeiling, as a machine without 43.2 GB
// does. A header whose data passed every check is told so, with the size; a
// header the file cannot back keeps its refusal. Nothing stays registered
// and the store goes on.
struct Memory {
    const char* name;
    void (*write)(const std::filesystem::path&);
    int code;
    const char* message;
};

void PrintTo(const Memory& c, std::ostream* os)
{
    *os << c.name;
}

// 30000 x 30000 x 12 samples of 32 bits: 43.2 GB.
constexpr std::uint32_t kSide = 30000;
constexpr std::uint16_t kPlanes = 12;
constexpr std::uint64_t kBytes = std::uint64_t{kSide} * kSide * kPlanes * 4;
static_assert(kBytes > boundary_test::AllocationCeiling);

// One Zstandard strip of 2 MB, which may decode to the 43.2 GB declared.
void SoundTIFF(const std::filesystem::path& file)
{
    test_support::write_tiff_header_only(file, kSide, kSide, kPlanes, 32, COMPRESSION_ZSTD, 2000000);
}

// The same header with a strip of 16 bytes, which cannot.
void HeaderOnlyTIFF(const std::filesystem::path& file)
{
    test_support::write_tiff_header_only(file, kSide, kSide, kPlanes, 32, COMPRESSION_ZSTD);
}

// A float image whose header declares 43.2 GB, the file extended to hold
// the data unit (without writing it: the file system keeps it as a hole).
void SoundFITS(const std::filesystem::path& file)
{
    const std::vector<float> zeros(kPlanes, 0.0f);
    test_support::write_fits(file, test_support::fits_spec{FLOAT_IMG, {1, 1, kPlanes}, {}, TFLOAT, zeros.data()});
    test_support::patch_fits_card(file, "NAXIS1", kSide);
    test_support::patch_fits_card(file, "NAXIS2", kSide);
    std::filesystem::resize_file(file, 2880 + (kBytes + 2879) / 2880 * 2880);
}

class LoadMemory : public StoreFilesTest, public testing::WithParamInterface<Memory> {};

TEST_P(LoadMemory, NamesTheSizeOfAnImageTheMemoryCannotHold)
{
    const Memory& c = GetParam();
    const std::filesystem::path file = dir.path() / c.name;
    c.write(file);
    const auto e = StoreErrorOf([&] { store.LoadImage(file.string(), nullptr); });
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.message, c.message);
    EXPECT_TRUE(store.GetHandles().empty());
    EXPECT_EQ(store.GetDescriptor(store.LoadImage(Path(SavedGreyImage()), nullptr)).size.x, 3) << "the store goes on";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadMemory,
    testing::Values(Memory{"sound.tif", &SoundTIFF, InvalidParameter,
                           "not enough memory: the image needs 43.2 GB\n(src\\imgio:LoadTIFFImage)"},
                    Memory{"header_only.tif", &HeaderOnlyTIFF, FileFormatError,
                           "image dimensions not supported\n(src\\imgio:LoadTIFFImage)"},
                    Memory{"sound.fits", &SoundFITS, InvalidParameter,
                           "not enough memory: the image needs 43.2 GB\n(src\\imgio:LoadFITSImage)"}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

struct Save {
    const char* path;    // as called
    const char* written; // the file that appears
    bool labelled;       // the label becomes the path as called
};

void PrintTo(const Save& c, std::ostream* os)
{
    *os << c.path;
}

class SaveNaming : public StoreFilesTest, public testing::WithParamInterface<Save> {};

TEST_P(SaveNaming, WritesTheFileAndLabelsTIFFSaves)
{
    const Save& c = GetParam();
    const unsigned h = GreyImage();
    const std::string label = store.GetImageLabel(h);
    store.SaveImage(h, Path(c.path), nullptr);

    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{c.written});
    EXPECT_EQ(store.GetImageLabel(h), c.labelled ? Path(c.path) : label);
}

INSTANTIATE_TEST_SUITE_P(Names, SaveNaming,
                         testing::Values(Save{"out", "out.TIF", true}, Save{"out.tiff", "out.tiff.TIF", true},
                                         Save{"out.tif", "out.tif", true}, Save{"out.Tif", "out.Tif", true},
                                         Save{"out.fit", "out.fit.TIF", true}, Save{"out.fits", "out.fits", false},
                                         Save{"out.HDM", "out.HDM", false}),
                         [](const auto& info) {
                             std::string name = info.param.path;
                             for (char& ch : name)
                                 if (ch == '.')
                                     ch = '_';
                             return name;
                         });

TEST_F(StoreFilesTest, SavesReplaceAnEarlierFileWhole)
{
    for (const char* name : {"a.tif", "a.fits", "a.hdm"}) {
        dir.write_file(name, std::string(100000, 'x'));
        store.SaveImage(GreyImage(), Path(name), nullptr);
        EXPECT_LT(std::filesystem::file_size(dir.path() / name), 100000u) << name;
    }
    EXPECT_EQ(store.GetDescriptor(store.LoadImage(Path("a.tif"), nullptr)).size.x, 3);
    EXPECT_EQ(store.GetDescriptor(store.LoadImage(Path("a.fits"), nullptr)).size.x, 3);
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"a.fits", "a.hdm", "a.tif"}));
}

TEST_F(StoreFilesTest, SavingAnUnknownImageFailsBeforeAnyFile)
{
    for (const char* name : {"x.tif", "x.fits", "x.hdm"}) {
        const auto e = StoreErrorOf([&] { store.SaveImage(77, Path(name), nullptr); });
        EXPECT_EQ(e.code, 5);
        EXPECT_EQ(e.message, "unknown image handle\n(src\\imgio:CImageManager::ImageFromHandle)");
    }
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// A TIFF that cannot be written fails with an access error that names the
// system's reason; the label stays and no file is left.
TEST_F(StoreFilesTest, ATIFFThatCannotBeWrittenFailsWithAccessErrorAndTheSystemsReason)
{
    std::filesystem::create_directories(dir.path() / "folder.tif" / "inside");
    const std::string tooLong = Path(test_support::name_too_long(dir.path(), ".tif"));
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {Path("folder.tif"), "can't overwrite file: " + Path("folder.tif") + "\nIs a directory"},
        {tooLong, "can't overwrite file: " + tooLong + "\nFile name too long"},
        {Path("no/folder/x.tif"), "could not open file for writing.\nNo such file or directory"},
    };
    const unsigned h = GreyImage();
    const std::string label = store.GetImageLabel(h);
    for (const auto& c : cases) {
        const auto e = StoreErrorOf([&] { store.SaveImage(h, c.path, nullptr); });
        EXPECT_EQ(e.code, 14);
        EXPECT_EQ(e.message, c.text + "\n(src\\imgio:CImageManager::SaveImage)");
    }
    EXPECT_EQ(store.GetImageLabel(h), label);
    EXPECT_EQ(FolderEntries(dir.path()), std::set<std::string>{"folder.tif"});
}

// "(Is the file still open?)" stays where it is the likely cause; a
// refusal, on Linux, comes from the folder or a read-only file.
TEST(NotReplacedText, GuessesAnOpenFileOnlyForABusyTargetAndNamesTheCauseOfARefusal)
{
    const std::pair<int, const char*> cases[] = {
        {EISDIR, "\nIs a directory"},
        {ENAMETOOLONG, "\nFile name too long"},
        {EBUSY, "\nDevice or resource busy\n(Is the file still open?)"},
        {ETXTBSY, "\nText file busy\n(Is the file still open?)"},
        {EACCES, "\nPermission denied\n(The folder cannot be written, or the file is read-only.)"},
        {EPERM, "\nOperation not permitted\n(The folder cannot be written, or the file is read-only.)"},
    };
    for (const auto& [error, tail] : cases)
        EXPECT_EQ(qxapi::NotReplacedText("/a/b.tif", std::error_code(error, std::generic_category())),
                  std::string("can't overwrite file: /a/b.tif") + tail);
}

// Only a TIFF file of float samples holds marks in place of values; each
// save of a thread sets the count it keeps for that thread, a failed save
// included, which leaves 0.
TEST_F(StoreFilesTest, EachSaveTellsItsThreadHowManySamplesTheFileMarked)
{
    test_raster floats = CodedRaster(4, 3, 2, 32, encoding_float, org_multichannel);
    const float outside[] = {1000.5f, std::numeric_limits<float>::quiet_NaN(), -1e30f};
    for (int i = 0; i < 3; ++i)
        std::memcpy(floats.at(i, i, i % 2), &outside[i], sizeof(float));
    const unsigned f = store.AddImage(floats.desc);
    const unsigned g = GreyImage();
    const struct {
        unsigned image;
        const char* name;
        std::uint64_t marked;
    } cases[] = {
        {f, "floats.tif", 3}, {f, "missing/floats.tif", 0}, {f, "floats", 3},
        {f, "floats.fits", 0}, {f, "floats.tif", 3},        {f, "floats.hdm", 0},
        {g, "grey.tif", 0},
    };
    for (const auto& c : cases) {
        try {
            store.SaveImage(c.image, Path(c.name), nullptr);
        } catch (const IImageManager::Exception&) {
        }
        EXPECT_EQ(qxapi::MarkedSamplesOfLastSave(), c.marked) << c.name;
    }
    store.SaveImage(f, Path("floats.tif"), nullptr);
    EXPECT_EQ(std::async(std::launch::async, qxapi::MarkedSamplesOfLastSave).get(), 0u)
        << "a thread that saved nothing";
    EXPECT_EQ(qxapi::MarkedSamplesOfLastSave(), 3u);
}

// Runs `step` once, at the first progress a save reports: after the
// temporary file was made, while it is written.
class OnFirstProgress : public IProgressReceiver {
public:
    explicit OnFirstProgress(std::function<void()> step) : step_(std::move(step)) {}
    void SetProgress(const double&) override
    {
        if (step_)
            std::exchange(step_, nullptr)();
    }

private:
    std::function<void()> step_;
};

// The temporary file of a save of `name` in the folder.
std::filesystem::path TemporaryOf(const std::filesystem::path& folder, const std::string& name)
{
    const std::regex temporary("\\." + std::regex_replace(name, std::regex("\\."), "\\.") + "\\.[0-9a-f]{16}\\.tmp");
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (std::regex_match(entry.path().filename().string(), temporary))
            return entry.path();
    return {};
}

// A file's permission bits in octal ("640").
std::string ModeOf(const std::filesystem::path& path)
{
    std::ostringstream text;
    text << std::oct << static_cast<unsigned>(std::filesystem::status(path).permissions());
    return text.str();
}

// The text of a failed save, whichever exception it throws.
template <typename F>
std::string FailureOf(F save)
{
    try {
        save();
    } catch (const IImageManager::Exception& e) {
        return std::to_string(e.code) + " " + e.message;
    } catch (const qxapi::Exception& e) {
        return TextOf(e);
    }
    return "saved";
}

// A save in any format refuses a read-only file and keeps its bytes and
// mode (also for the superuser); over a writable file, the new file keeps
// the earlier one's mode (one the temporary file, made 0600, could not have
// by chance).
TEST_F(StoreFilesTest, EveryFormatRefusesAReadOnlyFileAndKeepsTheModeOfAReplacedOne)
{
    namespace fs = std::filesystem;
    const unsigned h = GreyImage();
    const auto messageOf = [&](const std::string& path) {
        return FailureOf([&] { store.SaveImage(h, path, nullptr); });
    };
    const std::string origin = "\n(src\\imgio:CImageManager::SaveImage)";
    const struct {
        const char* name;
        std::string refusal;
    } cases[] = {
        {"kept.tif", "14 could not open file for writing.\nthe file is read-only" + origin},
        {"kept.fits", "can't open file for writing: " + Path("kept.fits") + " (FITS status: " +
                          std::to_string(FILE_NOT_CREATED) + ")\nthe file is read-only"},
        {"kept.hdm", "17 Couldn't save HDM\nthe file is read-only" + origin},
    };
    for (const auto& c : cases) {
        const fs::path file = dir.write_file(c.name, "earlier");
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
        EXPECT_EQ(messageOf(file.string()), c.refusal) << c.name;
        EXPECT_EQ(ReadFile(file), "earlier") << c.name;
        EXPECT_EQ(ModeOf(file), "440") << c.name;

        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(messageOf(file.string()), "saved") << c.name;
        EXPECT_NE(ReadFile(file), "earlier") << c.name;
        EXPECT_EQ(ModeOf(file), "640") << c.name;
    }
    EXPECT_EQ(FolderEntries(dir.path()), (std::set<std::string>{"kept.fits", "kept.hdm", "kept.tif"}));
}

// In a folder that others may write, the temporary file swapped for a link
// while the image is written leads no write, chmod or chown to the file the
// link names, and the link is not renamed over the target.
TEST_F(StoreFilesTest, ATemporaryFileSwappedForALinkDuringASaveLeadsNothingElsewhere)
{
    namespace fs = std::filesystem;
    test_raster r = CodedRaster(64, 64, 3, 8, encoding_unsigned, org_rgb);
    const unsigned h = store.AddImage(r.desc);
    const fs::path other = dir.write_file("other", "another user's file");
    fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    ASSERT_EQ(ModeOf(other), "604");
    const struct {
        const char* name;
        std::string refusal;
    } cases[] = {
        {"shared.tif", "14 can't overwrite file: " + Path("shared.tif") + "\nthe temporary file was replaced" +
                           "\n(src\\imgio:CImageManager::SaveImage)"},
        {"shared.fits", "can't overwrite file: " + Path("shared.fits") + "\nthe temporary file was replaced"},
    };
    for (const auto& c : cases) {
        const fs::path target = dir.write_file(c.name, "earlier");
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        fs::path swapped;
        OnFirstProgress swap([&] {
            swapped = TemporaryOf(dir.path(), c.name);
            fs::remove(swapped);
            fs::create_symlink(other, swapped);
        });
        EXPECT_EQ(FailureOf([&] { store.SaveImage(h, target.string(), &swap); }), c.refusal) << c.name;
        EXPECT_EQ(ReadFile(other), "another user's file") << c.name;
        EXPECT_EQ(ModeOf(other), "604") << c.name;
        EXPECT_FALSE(fs::is_symlink(target)) << c.name;
        EXPECT_EQ(ReadFile(target), "earlier") << c.name;
        EXPECT_TRUE(fs::is_symlink(swapped)) << c.name << ": the link is left to whoever made it";
        fs::remove(swapped);
    }
}

// A folder that stops being writable while a save runs refuses the rename
// and keeps the temporary file, which the library's log names with the
// reason.
TEST_F(StoreFilesTest, ATemporaryFileLeftInAFolderThatStoppedBeingWritableIsLogged)
{
    namespace fs = std::filesystem;
    LogLines log;
    test_raster r = CodedRaster(64, 64, 3, 8, encoding_unsigned, org_rgb);
    const unsigned h = store.AddImage(r.desc);
    const fs::path folder = dir.path() / "shared";
    fs::create_directory(folder);
    const std::string denied = std::error_code(EACCES, std::generic_category()).message();
    for (const char* name : {"left.tif", "left.fits"}) {
        fs::path temporary;
        std::string failure;
        {
            const test_support::permissions_apply checks;
            OnFirstProgress lock([&] {
                temporary = TemporaryOf(folder, name);
                fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            });
            failure = FailureOf([&] { store.SaveImage(h, (folder / name).string(), &lock); });
        }
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_NE(failure.find("can't overwrite file: " + (folder / name).string() + "\n" + denied), std::string::npos)
            << failure;
        EXPECT_FALSE(temporary.empty()) << name;
        EXPECT_TRUE(fs::exists(temporary)) << name;
        EXPECT_TRUE(log.Contains("temporary file left behind: " + temporary.string() + ": " + denied)) << name;
    }
}

TEST(UpperExtension, IsTheLastDotOfTheFileName)
{
    EXPECT_EQ(qxapi::UpperExtension("a/b.c/scan.Tiff"), ".TIFF");
    EXPECT_EQ(qxapi::UpperExtension("a/b.c/scan"), "");
    EXPECT_EQ(qxapi::UpperExtension("scan.tar.fits"), ".FITS");
    EXPECT_EQ(qxapi::UpperExtension("scan."), ".");
}

} // namespace
