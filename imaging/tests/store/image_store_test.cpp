/*
 * Checks the image store reached through qxapi::ImageManager(): the fixed vtable order of its
 * operations, how handles and labels are numbered, when pixel memory is borrowed from the caller
 * and when the store allocates and owns it, handle lookup by descriptor address, the text and code
 * of each failing operation, silencing of libtiff, the delta-E lists, and refusal of sizes no
 * buffer can hold. Handles are only compared with handles the same test obtained, while the label
 * expectations ("image#0" first) assume each test starts from an empty store.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <tiffio.h>

#include "qxapi_test/vtable_slot.h"
#include "store/image_store.h"
#include "test_support/raster_fixture.h"

namespace {

using test_support::layout;
using test_support::test_raster;
using vtable_slot::Slot;

// Slot gives the vtable index of a member function. The list must stay in declaration order, with
// IImageManagerInt's operations numbered on from IImageManager's, so any reordering or insertion
// fails here.
TEST(ImageStore, OperationsKeepTheirSlots)
{
    const std::vector<std::ptrdiff_t> slots = {
        Slot(&IImageManager::SilenceTIFFWarnings),
        Slot(&IImageManager::AddImage),
        Slot(&IImageManager::LoadImage),
        Slot(&IImageManager::SaveImage),
        Slot(&IImageManager::GetHandles),
        Slot(&IImageManager::RemoveImage),
        Slot(&IImageManager::GetDescriptor),
        Slot(&IImageManager::HandleFromDescriptor),
        Slot(&IImageManager::ConvertRawImage),
        Slot(&IImageManager::ConvertRawImageDefault),
        Slot(&IImageManager::CreateDefaultBlackReference),
        Slot(&IImageManager::Transform),
        Slot(&IImageManager::CropInPlace),
        Slot(&IImageManager::CheckHandle),
        Slot(&IImageManager::SetDeltaELists),
        Slot(&IImageManager::GetDeltaELists),
        Slot(&IImageManager::SetImageLabel),
        Slot(&IImageManager::GetImageLabel),
        Slot(&IImageManager::GetImageList),
        Slot(&IImageManager::SpectralToRGB),
        Slot(&IImageManager::SpectralToXYZ),
        Slot(&IImageManager::Reserved1),
        Slot(&IImageManager::Reserved2),
        Slot(&IImageManager::SpectralToLab16),
        Slot(&IImageManagerInt::AddSharedImage),
        Slot(&IImageManagerInt::CreateImage),
        Slot(&IImageManagerInt::ImageFromHandle),
        Slot(&IImageManagerInt::HandleFromImage),
    };
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i], static_cast<std::ptrdiff_t>(i)) << "operation " << i + 1;
}

TEST(ImageStore, LabelsCountUpIndependentlyOfHandles)
{
    CImageManager& store = qxapi::ImageManager();
    test_raster r(4, 4, 3, 8, layout::interleaved);

    const unsigned a = store.AddImage(r.desc);
    // A null shared image is refused with 0.
    EXPECT_EQ(store.AddSharedImage(nullptr), 0u);
    const unsigned b = store.AddSharedImage(store.CreateImage(r.desc));
    // Labels are numbered by successful registration in the order of the calls, whether the store
    // copies a descriptor or takes a shared object.
    const unsigned c = store.AddImage(raster_descriptor_t({2, 2}, 1));
    EXPECT_NE(a, 0u);
    EXPECT_EQ(b, a + 1); // the null registration took no handle
    EXPECT_EQ(c, b + 1);
    EXPECT_EQ(store.GetImageLabel(a), "image#0");
    EXPECT_EQ(store.GetImageLabel(b), "image#1");
    EXPECT_EQ(store.GetImageLabel(c), "image#2");

    store.SetImageLabel(b, "scan \xc3\xa4");
    // Removing a frees neither its handle nor its label number, so d gets the next label.
    store.RemoveImage(a);
    const unsigned d = store.AddImage(r.desc);
    EXPECT_EQ(store.GetImageLabel(d), "image#3"); // never goes back

    using Entry = std::pair<unsigned, std::string>;
    // The list is in handle order and carries a label set by SetImageLabel in place of the
    // generated one.
    EXPECT_EQ(store.GetImageList(),
              (std::vector<Entry>{{b, "scan \xc3\xa4"}, {c, "image#2"}, {d, "image#3"}}));
    EXPECT_EQ(store.GetHandles(), (std::vector<unsigned>{b, c, d}));

    // A later call replaces the earlier result in place.
    const std::vector<unsigned>& handles = store.GetHandles();
    const auto& list = store.GetImageList();
    store.RemoveImage(c);
    store.GetHandles();
    store.GetImageList();
    EXPECT_EQ(handles, (std::vector<unsigned>{b, d}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].first, d);
}

TEST(ImageStore, BorrowedMemorySurvivesRemoval)
{
    CImageManager& store = qxapi::ImageManager();
    // A padded 16-bit raster whose coded samples let the read below detect damage.
    test_raster r(6, 3, 3, 16, layout::padded);
    test_support::fill_coded(r);

    // With non-null data the store registers the caller's buffer as it is: same address and same
    // pitches, no copy.
    const unsigned h = store.AddImage(r.desc);
    const raster_descriptor_t& d = store.GetDescriptor(h);
    EXPECT_EQ(d.data, r.desc.data);
    EXPECT_EQ(d.line_pitch, r.desc.line_pitch);
    EXPECT_EQ(d.pixel_pitch, r.desc.pixel_pitch);

    // RemoveImage returns 1 for a known handle.
    EXPECT_EQ(store.RemoveImage(h), 1);
    // The caller's memory is still whole and writable (ASan watches).
    EXPECT_EQ(test_support::read_sample(r, 5, 2, 2), test_support::sample_code(5, 2, 2, 16));
    // Writing the whole buffer after removal would be reported by AddressSanitizer had the store
    // freed or kept using it.
    std::memset(r.memory.data(), 0, r.memory.size());
}

TEST(ImageStore, OwnedImageIsPackedAndLivesWithItsLastHolder)
{
    CImageManager& store = qxapi::ImageManager();
    test_raster padded(5, 4, 3, 32, layout::padded, encoding_float);
    raster_descriptor_t request = padded.desc;
    // With null data the store allocates packed memory itself, whatever pitches the request had.
    request.data = nullptr;

    const unsigned h = store.AddImage(request);
    const raster_descriptor_t& d = store.GetDescriptor(h);
    ASSERT_NE(d.data, nullptr);
    // Pitches are in bits: 32 bits per channel, 3 channels give 96 per pixel, and 96 * 5 = 480 per
    // line. data_size is in bytes: 5 * 4 pixels of 12 bytes = 240.
    EXPECT_EQ(d.channel_pitch, 32);
    EXPECT_EQ(d.pixel_pitch, 96);
    EXPECT_EQ(d.line_pitch, 96 * 5);
    EXPECT_EQ(d.data_size, 5 * 4 * 12);
    EXPECT_EQ(d.sample_encoding, encoding_float);

    // The shared pointer keeps the image alive after the handle is gone, so the owned memory must
    // live with its last holder, not with the registration.
    const auto held = store.ImageFromHandle(h);
    store.RemoveImage(h);
    EXPECT_THROW(store.CheckHandle(h), IImageManager::Exception);
    // The holder still reads and writes every owned byte.
    const raster_descriptor_t& kept = held->get_descriptor();
    // zero_pixel_data touches every owned byte; 0 means it succeeded.
    EXPECT_EQ(zero_pixel_data(kept), 0);
}

TEST(ImageStore, HandleFromDescriptorMatchesTheLiveAddressOnly)
{
    CImageManager& store = qxapi::ImageManager();
    test_raster r(3, 3, 1, 8, layout::interleaved);
    const unsigned first = store.AddImage(r.desc);
    // The same buffer registered twice gets two handles, each with its own descriptor.
    const unsigned second = store.AddImage(r.desc);

    const raster_descriptor_t& live = store.GetDescriptor(second);
    const raster_descriptor_t copy = live;
    // Lookup is by the address of the store's own descriptor: an equal copy, the caller's
    // descriptor and null all give 0.
    EXPECT_EQ(store.HandleFromDescriptor(&live), second);
    EXPECT_EQ(store.HandleFromDescriptor(&store.GetDescriptor(first)), first);
    EXPECT_EQ(store.HandleFromDescriptor(&copy), 0u);
    EXPECT_EQ(store.HandleFromDescriptor(&r.desc), 0u);
    EXPECT_EQ(store.HandleFromDescriptor(nullptr), 0u);
}

// One failing operation with the exception text and code it must carry.
struct Failure {
    const char* name;
    std::function<void(CImageManager&, unsigned)> call;
    const char* message;
    int code;
};

// The message names the function that detects the unknown handle, so CheckHandle and CropInPlace
// report ImageFromHandle. The unknown handle is one that was registered and then removed.
TEST(ImageStore, FailuresCarryTheirTextAndCode)
{
    const std::vector<Failure> failures = {
        {"RemoveImage", [](CImageManager& s, unsigned h) { s.RemoveImage(h); },
         "unknown image handle\n(src\\imgio:CImageManager::RemoveImage)", 5},
        {"ImageFromHandle", [](CImageManager& s, unsigned h) { s.ImageFromHandle(h); },
         "unknown image handle\n(src\\imgio:CImageManager::ImageFromHandle)", 5},
        {"CheckHandle", [](CImageManager& s, unsigned h) { s.CheckHandle(h); },
         "unknown image handle\n(src\\imgio:CImageManager::ImageFromHandle)", 5},
        {"CropInPlace", [](CImageManager& s, unsigned h) { s.CropInPlace(h, 0, 0, 1, 1); },
         "unknown image handle\n(src\\imgio:CImageManager::ImageFromHandle)", 5},
        {"GetDescriptor", [](CImageManager& s, unsigned h) { s.GetDescriptor(h); },
         "unknown image handle\n(src\\imgio:CImageManager::GetDescriptor)", 5},
        {"SetImageLabel", [](CImageManager& s, unsigned h) { s.SetImageLabel(h, "x"); },
         "unknown image handle\n(src\\imgio:CImageManager::SetImageLabel)", 5},
        {"GetImageLabel", [](CImageManager& s, unsigned h) { s.GetImageLabel(h); },
         "unknown image handle\n(src\\imgio:CImageManager::GetImageLabel)", 5},
        {"HandleFromImage", [](CImageManager& s, unsigned) { s.HandleFromImage(nullptr); },
         "TODO:fixme\n(src\\imgio:CImageManager::HandleFromImage)", 1},
    };

    CImageManager& store = qxapi::ImageManager();
    const unsigned kept = store.AddImage(raster_descriptor_t({2, 2}, 3));
    const unsigned removed = store.AddImage(raster_descriptor_t({2, 2}, 3));
    store.RemoveImage(removed);

    for (const Failure& f : failures) {
        try {
            // Each call must throw; reaching the next line means it returned normally.
            f.call(store, removed);
            ADD_FAILURE() << f.name << " did not throw";
        } catch (const IImageManager::Exception& e) {
            // The message member and what() must give the same text.
            EXPECT_EQ(e.message, f.message) << f.name;
            EXPECT_STREQ(e.what(), f.message) << f.name;
            EXPECT_EQ(e.code, f.code) << f.name;
        }
        // A failed operation leaves the store as it was.
        EXPECT_EQ(store.GetHandles(), std::vector<unsigned>{kept}) << f.name;
        EXPECT_EQ(store.GetImageLabel(kept), "image#0") << f.name;
    }
    // Handle 0 is never a valid handle.
    EXPECT_THROW(store.GetDescriptor(0), IImageManager::Exception);
}

TEST(ImageStore, SilencedTIFFLibraryPrintsNothing)
{
    const char* missing = "/nonexistent-folder/missing.tif";
    testing::internal::CaptureStderr();
    // Before silencing, libtiff's default handler writes the open error to stderr.
    EXPECT_EQ(TIFFOpen(missing, "r"), nullptr);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()); // libtiff's own handler

    qxapi::ImageManager().SilenceTIFFWarnings();
    testing::internal::CaptureStderr();
    EXPECT_EQ(TIFFOpen(missing, "r"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ImageStore, DeltaEListsAndReservedSlots)
{
    IImageManager& store = qxapi::ImageManager();
    EXPECT_TRUE(store.GetDeltaELists().empty());

    const IImageManager::DeltaELists lists = {{1.5f, 2.5f}, {}, {0.25f}};
    store.SetDeltaELists(lists);
    EXPECT_EQ(store.GetDeltaELists(), lists);
    // Passing the store's own lists back must keep them, not clear them before copying.
    store.SetDeltaELists(store.GetDeltaELists()); // itself: unchanged
    EXPECT_EQ(store.GetDeltaELists(), lists);

    // Both reserved operations only return 0.
    EXPECT_EQ(store.Reserved1(), 0);
    EXPECT_EQ(store.Reserved2(), 0);
}

TEST(ImageStore, SizesBeyondAnyBufferAreRefusedLikeNegativeOnes)
{
    CImageManager& store = qxapi::ImageManager();
    const unsigned before = store.AddImage(raster_descriptor_t({2, 2}, 1));
    const std::vector<libutil::vector2t_t<int>> sizes = {
        {-1, 4}, {INT_MAX, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MAX / 8, 2}};
    for (const auto& size : sizes) {
        raster_descriptor_t d({1, 1}, 36);
        d.size = size;
        d.bits_per_sample = 32;
        d.sample_encoding = encoding_float;
        // Both the registering and the creating path refuse with std::bad_array_new_length.
        EXPECT_THROW(store.AddImage(d), std::bad_array_new_length) << size.x << " x " << size.y;
        EXPECT_THROW(store.CreateImage(d), std::bad_array_new_length) << size.x << " x " << size.y;
    }
    // The refusals took no handle and registered nothing.
    EXPECT_EQ(store.GetHandles(), std::vector<unsigned>{before});
    // The next handle directly follows `before`, so no refusal advanced the handle counter.
    EXPECT_EQ(store.AddImage(raster_descriptor_t({2, 2}, 1)), before + 1);
}

} // namespace
