// What the image store holds, for tests of what registers and removes
// images. White box: for tests that link qxapi_core.
#pragma once

#include "store/image_store.h"

namespace store_checks {

// True when an image is registered under the handle.
inline bool IsRegistered(unsigned handle)
{
    try {
        qxapi::ImageManager().CheckHandle(handle);
        return true;
    } catch (const IImageManager::Exception&) {
        return false;
    }
}

} // namespace store_checks
