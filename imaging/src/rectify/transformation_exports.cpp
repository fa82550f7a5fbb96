// Exported functions of the transformation family that work on a
// registered rig.
#include <qxapi/qxapi_transform.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi_exception.h>

#include "base/api_error.h"
#include "base/api_state.h"
#include "rectify/fast_rgb.h"
#include "store/image_store.h"
#include "store/registered_image.h"
#include "rectify/transformation_registry.h"

namespace {

// The preview export returns this on every failure.
constexpr unsigned NoImage = 0xFFFFFFFFu;


} // namespace

extern "C" {

QVEX_API unsigned QVEX_TransformToFastRGB(unsigned transformation, unsigned rawImage, int target)
{
    int error = Ok;
    qxapi::StoreLastError guard(error);
    // An unknown handle returns NoImage, with the code that FindTransformation set.
    qxapi::CRig* rig = qxapi::FindTransformation(transformation, error);
    if (!rig)
        return NoImage;
    try {
        const std::shared_ptr<image_t> raw_image = qxapi::ImageManager().ImageFromHandle(rawImage);
        const raster_descriptor_t& raw = raw_image->get_descriptor();
        libutil::vector2t_t<int> size{};
        if (!qxapi::FastRGBPreviewSize(raw, size)) {
            error = InvalidParameter;
            return NoImage;
        }
        // A nonzero target makes no image. It only checks that the raw image already has the
        // preview size, sets Ok or InvalidParameter, and returns NoImage either way.
        if (target != 0) {
            error = raw.size.x == size.x && raw.size.y == size.y ? Ok : InvalidParameter;
            return NoImage;
        }
        if (!qxapi::CanMakeFastRGB(*rig, raw)) {
            error = InvalidParameter;
            return NoImage;
        }
        // This is a new 3-channel image of the preview size. Its handle from Keep is returned only
        // after the rig has written it.
        qxapi::RegisteredImage preview(raster_descriptor_t(size, 3));
        rig->TransformToFastRGB(raw, preview.Descriptor());
        return preview.Keep();
    } catch (const qxapi::Exception& e) {
        error = e.code;
    } catch (...) {
        // Store refusals keep their code; any other failure is the transformation's.
        error = qxapi::FailureCode(ImageProcessingError, ImageProcessingError);
    }
    return NoImage;
}

QVEX_API int QVEX_GetTransformNetImageSize(unsigned transformation, int* width, int* height)
{
    int result = Ok;
    qxapi::StoreLastError guard(result);
    qxapi::CRig* rig = qxapi::FindTransformation(transformation, result);
    if (!rig)
        return result;
    try {
        const libutil::rectt_t<int> net = rig->GetNetImageRect();
        // The width is computed in 64 bits so x1 - x0 + 1 cannot overflow, then clamped to int: x0
        // 12 and x1 4011 give 4000 columns.
        const std::int64_t columns = static_cast<std::int64_t>(net.x1) - net.x0 + 1;
        const int rig_height = rig->GetImageSize().y;
        // Either pointer may be null, and that output is then skipped.
        if (width)
            *width = static_cast<int>(std::clamp<std::int64_t>(columns, INT_MIN, INT_MAX));
        if (height)
            *height = rig_height;
    } catch (...) {
        // Any exception from the rig's calls reports -1 instead of a registry code.
        result = -1;
    }
    return result;
}

} // extern "C"
