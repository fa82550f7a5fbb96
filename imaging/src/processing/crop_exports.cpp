// QVEX_CropImage: a new image from a rectangle of an image. The library's one
// export with C++ linkage; it converts no exception.
#include <qxapi/qxapi_processing.h>

#include <memory>

#include "base/api_error.h"
#include "processing/image_processing.h"
#include "store/image_store.h"

QVEX_API unsigned QVEX_CropImage(unsigned handle, int left, int top, int right, int bottom)
{
    CImageManager& store = qxapi::ImageManager();
    const raster_descriptor_t& d = store.GetDescriptor(handle);
    libutil::rectt_t<int> rect{left, top, right, bottom};
    if (!qxapi::ClampToImage(rect, d))
        return 0;

    const raster_descriptor_t section =
        d.get_section_descriptor({rect.x0, rect.y0}, {rect.x1 - rect.x0 + 1, rect.y1 - rect.y0 + 1});
    raster_descriptor_t packed = section;
    packed.data = nullptr;
    packed.source = nullptr;
    packed.use_source = false;
    const std::shared_ptr<image_t> copy = store.CreateImage(packed);
    raster_descriptor_t target = copy->get_descriptor();
    if (copy_pixel_data(target, section) != 0)
        throw IImageManager::Exception(qxapi::OriginText("unsupported sample size", "imgproc", "QVEX_CropImage"),
                                       InvalidParameter);
    return store.AddSharedImage(copy);
}
