// Exported region and polygon averaging.
#include <qxapi/qxapi_images.h>

#include "averaging/averaging.h"
#include "base/api_error.h"
#include "base/api_state.h"
#include "store/image_store.h"

namespace qxapi {

// The returned pointer stays valid until the next Publish on the same storage.
const float* ChannelAverages::Publish()
{
    values.assign(means.begin(), means.end());
    return values.empty() ? nullptr : values.data();
}

} // namespace qxapi

// The store's refusals keep their code and allocation failure answers 1
// (BugCheck); like every failure, both give null.

extern "C" {

QVEX_API const float* QVEX_AverageImageRegion(unsigned image, int left, int top, int right, int bottom)
{
    // Static, so the returned pointer outlives the call until this export is called again.
    static qxapi::ChannelAverages storage;
    int result = 0;
    qxapi::StoreLastError guard(result);
    try {
        const auto held = qxapi::ImageManager().ImageFromHandle(image);
        storage.means = qxapi::AverageRect(held->get_descriptor(), left, top, right, bottom, &result);
        return storage.Publish();
    } catch (...) {
        result = qxapi::FailureCode(BugCheck);
        // Clearing the means makes Publish return null, so every exception ends in a null result.
        storage.means.clear();
        return storage.Publish();
    }
}

QVEX_API const float* QVEX_AveragePolyRegion(unsigned image, const int* xy, int count)
{
    static qxapi::ChannelAverages storage;
    int result = 0;
    qxapi::StoreLastError guard(result);
    try {
        const auto held = qxapi::ImageManager().ImageFromHandle(image);
        // AveragePolygon sets result itself. Its means are empty unless the status is 0, so any
        // failure also returns null.
        storage.means = qxapi::AveragePolygon(held->get_descriptor(), xy, count, &result);
        return storage.Publish();
    } catch (...) {
        result = qxapi::FailureCode(BugCheck);
        storage.means.clear();
        return storage.Publish();
    }
}

} // extern "C"
