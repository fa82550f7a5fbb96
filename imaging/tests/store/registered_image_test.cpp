// The owner of a registered image: removed on every way out unless kept.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "base/api_error.h"
#include "base/api_state.h"
#include "store/image_store.h"
#include "store/registered_image.h"
#include "qxapi_test/store_checks.h"

namespace {

using qxapi::ImageManager;
using qxapi::RegisteredImage;
using qxapi::RemovalReport;
using store_checks::IsRegistered;

// A 4x3 three-channel descriptor without data, so the store allocates the pixels.
unsigned NewImage()
{
    return ImageManager().AddImage(raster_descriptor_t({4, 3}, 3));
}

// Covers the three ways out of a scope: normal end, an exception, and Keep.
TEST(RegisteredImage, RemovesTheImageOnEveryWayOutUnlessKept)
{
    unsigned left = 0;
    {
        const RegisteredImage image(NewImage());
        left = image.Handle();
        EXPECT_TRUE(IsRegistered(left));
    }
    EXPECT_FALSE(IsRegistered(left)) << "scope ended normally";

    unsigned thrown = 0;
    try {
        const RegisteredImage image(NewImage());
        thrown = image.Handle();
        throw std::runtime_error("step failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_NE(thrown, 0u);
    EXPECT_FALSE(IsRegistered(thrown)) << "scope left by an exception";

    unsigned kept = 0;
    unsigned handle = 0;
    {
        RegisteredImage image(NewImage());
        handle = image.Handle();
        // Keep gives up ownership and returns the handle, leaving the owner with 0; the caller
        // must then remove the image.
        kept = image.Keep();
        EXPECT_EQ(image.Handle(), 0u);
    }
    EXPECT_EQ(kept, handle);
    EXPECT_TRUE(IsRegistered(kept)) << "kept";
    ImageManager().RemoveImage(kept);
}

TEST(RegisteredImage, RegistersFromADescriptorOrAnExistingImage)
{
    CImageManager& store = ImageManager();
    unsigned built = 0;
    unsigned shared = 0;
    const std::shared_ptr<image_t> object = store.CreateImage(raster_descriptor_t({5, 2}, 1));
    {
        const RegisteredImage fromDescriptor(raster_descriptor_t({6, 7}, 3));
        built = fromDescriptor.Handle();
        ASSERT_NE(built, 0u);
        // Descriptor() returns the store's own descriptor, the same object GetDescriptor gives.
        EXPECT_EQ(&fromDescriptor.Descriptor(), &store.GetDescriptor(built));
        EXPECT_EQ(fromDescriptor.Descriptor().size.x, 6);
        EXPECT_EQ(fromDescriptor.Descriptor().size.y, 7);

        const RegisteredImage fromObject(object);
        shared = fromObject.Handle();
        // Registering an existing object stores that same object.
        EXPECT_EQ(store.ImageFromHandle(shared), object) << "registered without a copy";
    }
    EXPECT_FALSE(IsRegistered(built));
    EXPECT_FALSE(IsRegistered(shared));
    // use_count 1 after both owners ended shows the store released its reference on removal.
    EXPECT_EQ(object.use_count(), 1) << "the store let go of the object";

    const unsigned before = qxapi::HandleCounter;
    // A null object is not registered and takes no handle.
    const RegisteredImage none(std::shared_ptr<image_t>{});
    EXPECT_EQ(none.Handle(), 0u);
    EXPECT_EQ(qxapi::HandleCounter, before) << "a null image takes no handle";
}

TEST(RegisteredImage, AnImageAlreadyGoneIsNoError)
{
    qxapi::LastError = 77;
    {
        const RegisteredImage image(NewImage());
        // By default an owner whose handle is already gone removes nothing and leaves LastError as
        // it was; an owner of 0 does the same.
        ImageManager().RemoveImage(image.Handle()); // the host deleted it
    }
    EXPECT_EQ(qxapi::LastError, 77) << "a quiet owner leaves the last error";
    {
        const RegisteredImage nothing(0u);
    }
    EXPECT_EQ(qxapi::LastError, 77);
}

TEST(RegisteredImage, DeletesAsDeleteObjectWhenAsked)
{
    qxapi::LastError = 77;
    unsigned handle = 0;
    {
        // With AsDeleteObject, removal reports through LastError: Ok when the image was removed,
        // UnknownHandle when it was already gone.
        const RegisteredImage image(NewImage(), RemovalReport::AsDeleteObject);
        handle = image.Handle();
    }
    EXPECT_FALSE(IsRegistered(handle));
    EXPECT_EQ(qxapi::LastError, Ok);

    {
        const RegisteredImage image(NewImage(), RemovalReport::AsDeleteObject);
        ImageManager().RemoveImage(image.Handle());
    }
    EXPECT_EQ(qxapi::LastError, UnknownHandle);

    qxapi::LastError = 77;
    {
        // An owner of 0 touches nothing, even in this mode.
        const RegisteredImage nothing(0u, RemovalReport::AsDeleteObject);
    }
    EXPECT_EQ(qxapi::LastError, 77) << "nothing owned, nothing deleted";
}

TEST(RegisteredImage, MovingHandsTheImageOverOnce)
{
    RegisteredImage first(NewImage());
    const unsigned a = first.Handle();
    // Moving leaves the source owning nothing, so the image is removed exactly once.
    RegisteredImage second(std::move(first));
    EXPECT_EQ(first.Handle(), 0u);
    EXPECT_EQ(second.Handle(), a);

    RegisteredImage third(NewImage());
    const unsigned b = third.Handle();
    // Move assignment first removes the image the target owned.
    third = std::move(second); // removes b, takes a
    EXPECT_FALSE(IsRegistered(b));
    EXPECT_TRUE(IsRegistered(a));
    EXPECT_EQ(third.Handle(), a);

    // Assigning an empty owner removes the current image and leaves 0.
    third = RegisteredImage(); // removes a
    EXPECT_FALSE(IsRegistered(a));
    EXPECT_EQ(third.Handle(), 0u);
}

} // namespace
