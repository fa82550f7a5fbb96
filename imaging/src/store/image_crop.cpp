// Crop in place: the image under a handle is replaced by a packed copy of a
// rectangle of it.
#include "store/image_store.h"

#include "base/api_error.h"

using qxapi::ThrowStoreError;

void CImageManager::CropInPlace(unsigned handle, int left, int top, int right, int bottom)
{
    const std::shared_ptr<image_t> source = ImageFromHandle(handle);
    const raster_descriptor_t& d = source->get_descriptor();

    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    right = right > d.size.x - 1 ? d.size.x - 1 : right;
    bottom = bottom > d.size.y - 1 ? d.size.y - 1 : bottom;
    if (right < left || bottom < top)
        ThrowStoreError("empty crop rectangle", "CropInPlace", InvalidROI);
    const int bits = d.bits_per_sample;
    if (bits != 8 && bits != 16 && bits != 32 && bits != 64)
        ThrowStoreError("unsupported sample size", "CropInPlace", InvalidParameter);

    const raster_descriptor_t section =
        d.get_section_descriptor({left, top}, {right - left + 1, bottom - top + 1});
    raster_descriptor_t packed(section);
    packed.data = nullptr;
    packed.use_source = false;
    packed.source = nullptr;
    std::shared_ptr<image_t> cropped = CreateImage(packed);
    raster_descriptor_t target = cropped->get_descriptor();
    if (copy_pixel_data(target, section) != 0)
        ThrowStoreError("unsupported sample size", "CropInPlace", InvalidParameter);

    // The label stays; the old object goes with its last holder.
    Entry(handle, "CropInPlace").image = std::move(cropped);
}
