// Exported image loading and saving.
#include <qxapi/qxapi_images.h>

#include "base/api_error.h"
#include "base/api_state.h"
#include "store/image_store.h"

extern "C" {

unsigned QVEX_LoadImage(const char* utf8Path)
{
    if (!utf8Path) {
        qxapi::LastError = InvalidParameter;
        return 0;
    }
    try {
        return qxapi::ImageManager().LoadImage(utf8Path, nullptr);
    } catch (const IImageManager::Exception& e) {
        qxapi::LastError = e.code;
        return 0;
    }
}

int QVEX_SaveImage(unsigned handle, const char* utf8Path)
{
    // An exception that passes (the FITS writer's) leaves -1, its code.
    int result = -1;
    qxapi::StoreLastError store(result);
    if (!utf8Path)
        return result = InvalidParameter;
    try {
        qxapi::ImageManager().SaveImage(handle, utf8Path, nullptr);
        result = Ok;
    } catch (const IImageManager::Exception& e) {
        result = e.code;
    }
    return result;
}

} // extern "C"
