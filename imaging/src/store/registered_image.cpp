/*
 * Owns one store handle and removes that image when the owner ends or is assigned over, unless
 * Keep released it first. Moves zero the source's handle, so only one owner ever removes a given
 * image. Removal never throws; with AsDeleteObject, the outcome is written to LastError.
 */
#include "store/registered_image.h"

#include <utility>

#include "base/api_error.h"
#include "base/api_state.h"
#include "store/image_store.h"

namespace qxapi {

RegisteredImage::RegisteredImage(unsigned handle, RemovalReport report) : handle_(handle), report_(report) {}

// If AddImage throws, the constructor throws too, and nothing is owned.
RegisteredImage::RegisteredImage(const raster_descriptor_t& descriptor)
    : handle_(ImageManager().AddImage(descriptor))
{
}

RegisteredImage::RegisteredImage(std::shared_ptr<image_t> image)
    : handle_(ImageManager().AddSharedImage(std::move(image)))
{
}

RegisteredImage::~RegisteredImage()
{
    Remove();
}

RegisteredImage::RegisteredImage(RegisteredImage&& other) noexcept
    : handle_(std::exchange(other.handle_, 0u)), report_(other.report_)
{
}

RegisteredImage& RegisteredImage::operator=(RegisteredImage&& other) noexcept
{
    if (this != &other) {
        Remove();
        handle_ = std::exchange(other.handle_, 0u);
        report_ = other.report_;
    }
    return *this;
}

const raster_descriptor_t& RegisteredImage::Descriptor() const
{
    return ImageManager().GetDescriptor(handle_);
}

unsigned RegisteredImage::Keep()
{
    return std::exchange(handle_, 0u);
}

void RegisteredImage::Remove() noexcept
{
    // The handle is zeroed first, so a second call does nothing.
    const unsigned handle = std::exchange(handle_, 0u);
    if (handle == 0)
        return;
    int result = Ok;
    try {
        ImageManager().RemoveImage(handle);
    } catch (...) {
        result = UnknownHandle; // already gone
    }
    // The Quiet mode leaves LastError untouched.
    if (report_ == RemovalReport::AsDeleteObject)
        LastError = result;
}

} // namespace qxapi
