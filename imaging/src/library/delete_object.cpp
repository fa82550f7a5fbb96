// QVEX_DeleteObject: transformations, images and job descriptors by handle.
#include <qxapi/qxapi_base.h>

#include "base/api_error.h"
#include "base/api_state.h"
#include "store/image_store.h"
#include "jobs/job_descriptor.h"
#include "rectify/transformation_registry.h"

extern "C" {

// The kinds are tried in the order transformation, image, job descriptor.
// References are not among them, so the defaults can never be deleted.
QVEX_API int QVEX_DeleteObject(unsigned handle)
{
    int result = qxapi::DeleteTransformation(handle);
    if (result != Ok) {
        try {
            qxapi::ImageManager().RemoveImage(handle);
            result = Ok;
        } catch (...) {
            // Not an image: try the job descriptors.
        }
    }
    if (result != Ok) {
        try {
            if (qxapi::DeleteJob(handle) == Ok)
                result = Ok;
        } catch (...) {
            // Not a job descriptor either.
        }
    }
    if (result != Ok)
        result = UnknownHandle;
    qxapi::LastError = result;
    return result;
}

} // extern "C"
