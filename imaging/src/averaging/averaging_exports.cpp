// Exported region and polygon averaging.
#include <qxapi/qxapi_images.h>

#include "base/api_state.h"
#include "averaging/averaging.h"
#include "store/image_store.h"

namespace qxapi {

const float* ChannelAverages::Publish()
{
    values.assign(means.begin(), means.end());
    return values.empty() ? nullptr : values.data();
}

} // namespace qxapi

extern "C" {

const float* QVEX_AverageImageRegion(unsigned image, int left, int top, int right, int bottom)
{
    static qxapi::ChannelAverages storage;
    int result = 0;
    qxapi::StoreLastError guard(result);
    try {
        const auto held = qxapi::ImageManager().ImageFromHandle(image);
        storage.means = qxapi::AverageRect(held->get_descriptor(), left, top, right, bottom, &result);
    } catch (const IImageManager::Exception& e) {
        result = e.code;
        storage.means.clear();
    }
    return storage.Publish();
}

const float* QVEX_AveragePolyRegion(unsigned image, const int* xy, int count)
{
    static qxapi::ChannelAverages storage;
    int result = 0;
    qxapi::StoreLastError guard(result);
    try {
        const auto held = qxapi::ImageManager().ImageFromHandle(image);
        storage.means = qxapi::AveragePolygon(held->get_descriptor(), xy, count, &result);
    } catch (const IImageManager::Exception& e) {
        result = e.code;
        storage.means.clear();
    }
    return storage.Publish();
}

} // extern "C"
