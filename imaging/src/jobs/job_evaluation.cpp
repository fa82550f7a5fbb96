#include "jobs/job_evaluation.h"

#include <algorithm>
#include <compare>
#include <map>
#include <new>
#include <string>

#include "base/block_pool.h"
#include "base/api_error.h"
#include "colour/colorimetry_images.h"
#include "store/image_store.h"
#include "base/logging.h"
#include "colour/reconstruct.h"
#include "processing/sample_conversion.h"
#include "raster_core/packed_layout.h"

namespace qxapi {

namespace {

constexpr int FloatOutput = 6; // ApiSampleFormat of 32-bit float

// A clamped region of the processed image.
struct Region {
    int x0;
    int y0;
    int width;
    int height;
    auto operator<=>(const Region&) const = default;
};

// Clamps the request's corners into a width x height image; false when the
// clamped region covers no pixel or more than the image.
bool ClampRegion(const JobRequest& request, int width, int height, Region& region)
{
    auto clamp = [](int v, int last) { return std::min(std::max(v, 0), last); };
    const int x0 = clamp(request.x0, width - 1);
    const int y0 = clamp(request.y0, height - 1);
    const int x1 = clamp(request.x1, width - 1);
    const int y1 = clamp(request.y1, height - 1);
    region = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return region.width >= 1 && region.height >= 1 && region.width <= width && region.height <= height;
}

std::shared_ptr<image_t> NewPackedImage(int width, int height, int channels, int bits, std::uint32_t encoding,
                                        const libutil::vector2t_t<double>& resolution, std::uint32_t channelOrg)
{
    // Callers make three samples per pixel of a spectral image's size, whose
    // 36 already fit.
    return MakePooledImage(
        make_packed_descriptor({width, height}, channels, bits, encoding, channelOrg, resolution).value());
}

// An image computed for one region, shared by the requests that need it. The
// first request that hands it out registers the image itself; later ones
// register copies, so every request owns an image of its own.
struct SharedProduct {
    std::shared_ptr<image_t> image;
    bool registered = false;

    unsigned Register()
    {
        if (!registered) {
            registered = true;
            return ImageManager().AddSharedImage(image);
        }
        return ImageManager().AddSharedImage(std::make_shared<image_t>(*image));
    }
};

// The spectral and XYZ images of the regions of one evaluation.
class RegionProducts {
public:
    explicit RegionProducts(const raster_descriptor_t& processed) : processed_(processed) {}

    raster_descriptor_t Section(const Region& r) const
    {
        return processed_.get_section_descriptor({r.x0, r.y0}, {r.width, r.height});
    }

    SharedProduct& Spectral(const Region& r)
    {
        SharedProduct& product = products_[r].spectral;
        if (!product.image)
            product.image = ReconstructSpectralImage(Section(r), r.x0, processed_.size.x);
        return product;
    }

    SharedProduct& XYZ(const Region& r)
    {
        SharedProduct& product = products_[r].xyz;
        if (!product.image) {
            const raster_descriptor_t& spectral = Spectral(r).image->get_descriptor();
            product.image = NewPackedImage(spectral.size.x, spectral.size.y, 3, 32, encoding_float,
                                           processed_.resolution, org_xyz);
            SpectralToXYZImage(spectral, product.image->get_descriptor());
        }
        return product;
    }

private:
    struct Products {
        SharedProduct spectral;
        SharedProduct xyz;
    };

    const raster_descriptor_t& processed_;
    std::map<Region, Products> products_;
};

// Type 2: the region's samples as 32-bit float.
unsigned MultichannelResult(const raster_descriptor_t& processed, const raster_descriptor_t& section,
                            JobRequest& request)
{
    const auto d = make_packed_descriptor(section.size, processed.channels, 32, encoding_float, org_multichannel,
                                          processed.resolution);
    // Float rows beyond a 32-bit pitch: refused as the store refuses any
    // size it cannot allocate.
    if (!d)
        throw std::bad_array_new_length();
    const unsigned handle = ImageManager().AddImage(*d);
    request.TakeResult(handle);
    const raster_descriptor_t& result = ImageManager().GetDescriptor(handle);
    if (!ConvertSampleData(section, result)) {
        zero_pixel_data(result);
        LogLine("job evaluation: sample format of the image cannot be converted, multichannel result left at 0\n");
    }
    return handle;
}

// Types 0, 1 and 4: RGB or L*a*b* from the region's XYZ.
std::shared_ptr<image_t> ColourResult(const raster_descriptor_t& processed, const raster_descriptor_t& xyz,
                                      const JobRequest& request)
{
    const bool lab = static_cast<unsigned>(request.type) == RequestLab;
    const bool floats = request.outputFormat == FloatOutput;
    std::shared_ptr<image_t> image =
        NewPackedImage(xyz.size.x, xyz.size.y, 3, floats ? 32 : 8, floats ? encoding_float : encoding_unsigned,
                       processed.resolution, lab ? org_lab : org_rgb_spectral);
    const raster_descriptor_t& out = image->get_descriptor();
    if (lab)
        floats ? XYZToLabImage(xyz, out) : XYZToLab8Image(xyz, out);
    else
        floats ? XYZToRGBImage(xyz, out) : XYZToRGB8Image(xyz, out);
    return image;
}

} // namespace

void EvaluateJob(JobDescriptor& job, const std::shared_ptr<image_t>& processed)
{
    const raster_descriptor_t& image = processed->get_descriptor();
    RegionProducts products(image);
    bool job_failed = false;

    for (JobRequest& request : job.requests) {
        Region region{};
        if (!ClampRegion(request, image.size.x, image.size.y, region)) {
            request.status = InvalidROI;
            job_failed = true;
            continue;
        }
        if (job_failed)
            continue;
        const unsigned type = static_cast<unsigned>(request.type);
        if (type > RequestSpectral) {
            request.status = OperationNotSupported;
            continue;
        }

        switch (type) {
        case RequestMultichannel:
            MultichannelResult(image, products.Section(region), request);
            break;
        case RequestSpectral:
            request.TakeResult(products.Spectral(region).Register());
            break;
        case RequestXYZ:
            request.TakeResult(products.XYZ(region).Register());
            break;
        default: {
            const std::shared_ptr<image_t> result =
                ColourResult(image, products.XYZ(region).image->get_descriptor(), request);
            request.TakeResult(ImageManager().AddSharedImage(result));
            break;
        }
        }
        request.status = Ok;
    }
}

} // namespace qxapi
