// QVEX_DeleteObject: transformations, images and job descriptors by handle.
#include <qxapi/qxapi_base.h>

#include "api_error.h"
#include "api_state.h"
#include "image_store.h"
#include "job_descriptor.h"
#include "transformation_registry.h"

extern "C" {

// The kinds are tried in the order transformation, image, job descriptor.
// References are not among them, so the defaults can never be deleted.
int QVEX_DeleteObject(unsigned handle)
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
