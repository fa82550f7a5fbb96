// Exported image loading and saving.
#include <qxapi/qxapi_images.h>

#include <cstdint>

#include "base/api_error.h"
#include "base/api_state.h"
#include "files/image_files.h"
#include "store/image_store.h"

// The store's refusals keep their code. Memory a file's image size asks for
// that cannot be had answers 9 (InvalidParameter) when loading and 14
// (FileAccessError) when saving. The FITS reader's and writer's
// qxapi::Exception and the file-system library's errors leave the functions.

extern "C" {

QVEX_API unsigned QVEX_LoadImage(const char* utf8Path)
{
    if (!utf8Path) {
        qxapi::LastError = InvalidParameter;
        return 0;
    }
    try {
        return qxapi::ImageManager().LoadImage(utf8Path, nullptr);
    } catch (...) {
        qxapi::LastError = qxapi::FailureCode(InvalidParameter);
        return 0;
    }
}

QVEX_API int QVEX_SaveImageEx(unsigned handle, const char* utf8Path, unsigned long long* marked)
{
    // An exception that passes (the FITS writer's) leaves -1, its code.
    int result = -1;
    qxapi::StoreLastError store(result);
    // Every save starts the thread's count at 0, a refused one included.
    qxapi::ForgetMarkedSamples();
    if (marked)
        *marked = 0;
    if (!utf8Path)
        return result = InvalidParameter;
    try {
        const std::uint64_t count = qxapi::SaveImageOfThread(handle, utf8Path, nullptr);
        if (marked)
            *marked = count;
        result = Ok;
    } catch (...) {
        result = qxapi::FailureCode(FileAccessError);
    }
    return result;
}

QVEX_API int QVEX_SaveImage(unsigned handle, const char* utf8Path)
{
    return QVEX_SaveImageEx(handle, utf8Path, nullptr);
}

QVEX_API unsigned long long QVEX_GetMarkedSampleCount(void)
{
    return qxapi::MarkedSamplesOfLastSave();
}

} // extern "C"
