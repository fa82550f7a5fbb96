#include "jobs/job_evaluation.h"

#include <algorithm>
#include <compare>
#include <map>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "base/block_pool.h"
#include "base/api_error.h"
#include "base/channel_threads.h"
#include "colour/colorimetry.h"
#include "colour/colorimetry_images.h"
#include "store/image_store.h"
#include "base/logging.h"
#include "colour/reconstruct.h"
#include "processing/sample_conversion.h"
#include "raster_core/packed_layout.h"

namespace qxapi {

namespace {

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

// A colour result (types 0, 1 and 4) of `size` pixels, not yet written.
std::shared_ptr<image_t> NewColourImage(const raster_descriptor_t& processed, const libutil::vector2t_t<int>& size,
                                        const JobRequest& request)
{
    const bool lab = static_cast<unsigned>(request.type) == RequestLab;
    const bool floats = request.outputFormat == SampleFormatFloat;
    return NewPackedImage(size.x, size.y, 3, floats ? 32 : 8, floats ? encoding_float : encoding_unsigned,
                          processed.resolution, lab ? org_lab : org_rgb_spectral);
}

// The colour result of `request` from XYZ pixels of the same size.
void WriteColour(const raster_descriptor_t& xyz, const raster_descriptor_t& out, const JobRequest& request)
{
    const bool lab = static_cast<unsigned>(request.type) == RequestLab;
    const bool floats = request.outputFormat == SampleFormatFloat;
    if (lab)
        floats ? XYZToLabImage(xyz, out) : XYZToLab8Image(xyz, out);
    else
        floats ? XYZToRGBImage(xyz, out) : XYZToRGB8Image(xyz, out);
}

// Tiles of the fused pass: the reconstruction's row band, and few enough
// columns that a tile's spectra and XYZ stay in a core's cache until every
// conversion has read them.
constexpr int TileRows = 64;
constexpr int TileColumns = 64;

// The spectral and XYZ images of the regions of one evaluation. A region
// whose XYZ is needed is computed in one pass over tiles: the spectra, XYZ
// and every colour result of the region's requests, each tile's spectra and
// XYZ read from cache, and held as whole images only where a request asks
// for them. Should that pass get no memory or threads, each product is made
// on its own when its request comes.
class RegionProducts {
public:
    explicit RegionProducts(const raster_descriptor_t& processed) : processed_(processed) {}

    raster_descriptor_t Section(const Region& r) const
    {
        return processed_.get_section_descriptor({r.x0, r.y0}, {r.width, r.height});
    }

    // Notes a request this evaluation will compute over region r.
    void Plan(const Region& r, const JobRequest& request)
    {
        Products& p = products_[r];
        switch (static_cast<unsigned>(request.type)) {
        case RequestSpectral:
            p.spectralWanted = true;
            break;
        case RequestXYZ:
            p.xyzWanted = true;
            break;
        case RequestMultichannel:
            break;
        default:
            p.colour.push_back({&request, nullptr});
            break;
        }
    }

    SharedProduct& Spectral(const Region& r)
    {
        Products& p = Fused(r);
        if (!p.spectral.image)
            p.spectral.image = ReconstructSpectralImage(Section(r), r.x0, processed_.size.x);
        return p.spectral;
    }

    SharedProduct& XYZ(const Region& r)
    {
        Products& p = Fused(r);
        if (!p.xyz.image) {
            const raster_descriptor_t& spectral = Spectral(r).image->get_descriptor();
            p.xyz.image = NewPackedImage(spectral.size.x, spectral.size.y, 3, 32, encoding_float,
                                         processed_.resolution, org_xyz);
            SpectralToXYZImage(spectral, p.xyz.image->get_descriptor());
        }
        return p.xyz;
    }

    // The colour result of a planned request.
    std::shared_ptr<image_t> Colour(const Region& r, const JobRequest& request)
    {
        Products& p = Fused(r);
        for (ColourProduct& c : p.colour)
            if (c.request == &request && c.image)
                return std::move(c.image);
        const raster_descriptor_t& xyz = XYZ(r).image->get_descriptor();
        std::shared_ptr<image_t> image = NewColourImage(processed_, xyz.size, request);
        WriteColour(xyz, image->get_descriptor(), request);
        return image;
    }

private:
    struct ColourProduct {
        const JobRequest* request;
        std::shared_ptr<image_t> image;
    };

    struct Products {
        SharedProduct spectral;
        SharedProduct xyz;
        bool spectralWanted = false;
        bool xyzWanted = false;
        bool fuseTried = false;
        std::vector<ColourProduct> colour;
    };

    // The region's products, after the fused pass when it applies.
    Products& Fused(const Region& r)
    {
        Products& p = products_[r];
        if (!p.fuseTried) {
            p.fuseTried = true;
            if (p.xyzWanted || !p.colour.empty())
                Fuse(r, p);
        }
        return p;
    }

    void Fuse(const Region& r, Products& p)
    {
        const raster_descriptor_t input = Section(r);
        const SpectralReconstruction reconstruction(input, r.x0, processed_.size.x);
        const raster_descriptor_t spectral = reconstruction.OutputDescriptor();
        const raster_descriptor_t xyz =
            make_packed_descriptor(input.size, 3, 32, encoding_float, org_xyz, processed_.resolution).value();
        std::shared_ptr<image_t> spectral_image;
        std::shared_ptr<image_t> xyz_image;
        std::vector<std::shared_ptr<image_t>> colour;
        EnsureColorimetry(); // before the threads read the weights
        try {
            if (p.spectralWanted)
                spectral_image = MakePooledImage(spectral);
            if (p.xyzWanted)
                xyz_image = MakePooledImage(xyz);
            for (const ColourProduct& c : p.colour)
                colour.push_back(NewColourImage(processed_, input.size, *c.request));

            // Tile (x, y, size) of an image, or of a tile-sized scratch
            // buffer when the image is not kept.
            auto tile = [](const std::shared_ptr<image_t>& image, raster_descriptor_t scratch,
                           std::vector<float>& memory, int x, int y, const libutil::vector2t_t<int>& size) {
                if (image)
                    return image->get_descriptor().get_section_descriptor({x, y}, size);
                scratch.size = size;
                scratch.line_pitch = scratch.pixel_pitch * size.x;
                memory.resize(static_cast<std::size_t>(size.x) * size.y * scratch.channels);
                scratch.data = reinterpret_cast<unsigned char*>(memory.data());
                scratch.data_size = static_cast<std::int32_t>(memory.size() * sizeof(float));
                return scratch;
            };
            auto rows = [&](int first, int count) {
                std::vector<float> spectral_memory;
                std::vector<float> xyz_memory;
                for (int y = first; y < first + count; y += TileRows) {
                    for (int x = 0; x < input.size.x; x += TileColumns) {
                        const libutil::vector2t_t<int> size{std::min(TileColumns, input.size.x - x),
                                                             std::min(TileRows, first + count - y)};
                        const raster_descriptor_t s = tile(spectral_image, spectral, spectral_memory, x, y, size);
                        const raster_descriptor_t t = tile(xyz_image, xyz, xyz_memory, x, y, size);
                        reconstruction.Write(x, y, s);
                        SpectralToXYZImage(s, t);
                        for (std::size_t k = 0; k < colour.size(); ++k)
                            WriteColour(t, colour[k]->get_descriptor().get_section_descriptor({x, y}, size),
                                        *p.colour[k].request);
                    }
                }
            };
            const int stripes = StripeCount(input.size.y, TileRows);
            if (stripes == 1)
                rows(0, input.size.y);
            else
                RunStripeThreads(input.size.y, stripes, rows);
        } catch (const std::bad_alloc&) {
            return;
        } catch (const std::system_error&) {
            return;
        }
        p.spectral.image = std::move(spectral_image);
        p.xyz.image = std::move(xyz_image);
        for (std::size_t k = 0; k < colour.size(); ++k)
            p.colour[k].image = std::move(colour[k]);
    }

    const raster_descriptor_t& processed_;
    std::map<Region, Products> products_;
};

// True when an image of descriptor `result` holds the same bytes as `image`
// in the same places.
bool SameLayout(const raster_descriptor_t& image, const raster_descriptor_t& result)
{
    return image.size.x == result.size.x && image.size.y == result.size.y && image.channels == result.channels &&
           image.bits_per_sample == result.bits_per_sample && image.sample_encoding == result.sample_encoding &&
           image.channel_org == result.channel_org && image.resolution.x == result.resolution.x &&
           image.resolution.y == result.resolution.y && image.pixel_pitch == result.pixel_pitch &&
           image.channel_pitch == result.channel_pitch && image.line_pitch == result.line_pitch && !image.use_source;
}

// Type 2: the region's samples as 32-bit float; `handed` (when not null) is
// registered itself when it is the whole region in the result's layout, and
// is then reset.
unsigned MultichannelResult(const raster_descriptor_t& processed, const raster_descriptor_t& section,
                            JobRequest& request, std::shared_ptr<image_t>* handed)
{
    const auto d = make_packed_descriptor(section.size, processed.channels, 32, encoding_float, org_multichannel,
                                          processed.resolution);
    // Float rows beyond a 32-bit pitch: refused as the store refuses any
    // size it cannot allocate.
    if (!d)
        throw std::bad_array_new_length();
    if (handed && *handed && section.data == processed.data && SameLayout(processed, *d)) {
        const unsigned handle = ImageManager().AddSharedImage(std::move(*handed));
        request.TakeResult(handle);
        return handle;
    }
    const unsigned handle = ImageManager().AddImage(*d);
    request.TakeResult(handle);
    const raster_descriptor_t& result = ImageManager().GetDescriptor(handle);
    if (!ConvertSampleData(section, result)) {
        zero_pixel_data(result);
        LogLine("job evaluation: sample format of the image cannot be converted, multichannel result left at 0\n");
    }
    return handle;
}

} // namespace

void EvaluateJob(JobDescriptor& job, const std::shared_ptr<image_t>& processed, ProcessedImage use)
{
    const raster_descriptor_t& image = processed->get_descriptor();
    // Only an image no one else holds is handed out as a result.
    std::shared_ptr<image_t> handed;
    if (use == ProcessedImage::HandedOver && processed.use_count() == 1)
        handed = processed;
    RegionProducts products(image);
    for (const JobRequest& request : job.requests) {
        Region region{};
        if (!ClampRegion(request, image.size.x, image.size.y, region))
            break;
        if (static_cast<unsigned>(request.type) <= RequestSpectral)
            products.Plan(region, request);
    }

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
            MultichannelResult(image, products.Section(region), request, &handed);
            break;
        case RequestSpectral:
            request.TakeResult(products.Spectral(region).Register());
            break;
        case RequestXYZ:
            request.TakeResult(products.XYZ(region).Register());
            break;
        default:
            request.TakeResult(ImageManager().AddSharedImage(products.Colour(region, request)));
            break;
        }
        request.status = Ok;
    }
}

} // namespace qxapi
