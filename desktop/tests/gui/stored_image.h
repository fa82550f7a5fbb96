// Rasters of the GUI tests registered in the imaging library's store.
#pragma once

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <test_support/raster_fixture.h>

#include <utility>

namespace gui_test {

// The store of the bound library.
inline IImageManager& Store()
{
    return *static_cast<IImageManager*>(QVEXPRIVATE(1));
}

// A raster registered (its memory borrowed) for the life of the object.
struct StoredImage {
    test_support::test_raster raster;
    unsigned handle;
    explicit StoredImage(test_support::test_raster r) : raster(std::move(r)), handle(Store().AddImage(raster.desc)) {}
    ~StoredImage() { Store().RemoveImage(handle); }
};

} // namespace gui_test
