// An image of the store owned by one scope or object: whatever registers an
// image that must not outlive a failure holds it here.
//
// The owner removes the image from the store when it ends, on every way out,
// unless Keep handed the handle on. An image that is already gone (the host
// deleted it) is not an error. Move-only, so an image is removed once.
#pragma once

#include <memory>

#include <lattix/image.h>
#include <lattix/raster_descriptor.h>

namespace qxapi {

// What the removal leaves in LastError: nothing (Quiet), or what
// QVEX_DeleteObject stores (AsDeleteObject): 0 when the image was removed,
// UnknownHandle when it was already gone.
enum class RemovalReport { Quiet, AsDeleteObject };

class RegisteredImage {
public:
    // Owns nothing.
    RegisteredImage() = default;
    // Adopts a registered handle; 0 owns nothing.
    explicit RegisteredImage(unsigned handle, RemovalReport report = RemovalReport::Quiet);
    // Registers a new image built from the descriptor (AddImage).
    explicit RegisteredImage(const raster_descriptor_t& descriptor);
    // Registers an existing image (AddSharedImage); a null image owns nothing.
    explicit RegisteredImage(std::shared_ptr<image_t> image);

    ~RegisteredImage();
    RegisteredImage(RegisteredImage&& other) noexcept;
    // Removes the image owned so far, then takes the other's.
    RegisteredImage& operator=(RegisteredImage&& other) noexcept;
    RegisteredImage(const RegisteredImage&) = delete;
    RegisteredImage& operator=(const RegisteredImage&) = delete;

    // 0 when nothing is owned.
    unsigned Handle() const { return handle_; }

    // The store's live descriptor of the image.
    const raster_descriptor_t& Descriptor() const;

    // Hands the handle on: the image stays registered, nothing is owned.
    unsigned Keep();

private:
    void Remove() noexcept;

    unsigned handle_ = 0;
    RemovalReport report_ = RemovalReport::Quiet;
};

} // namespace qxapi
