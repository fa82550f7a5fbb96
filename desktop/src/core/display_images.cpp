#include "core/display_images.h"

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <lcms2.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/exceptions.h"
#include "core/qxapi_binding.h"

namespace vistaro {

namespace {

// Little CMS's 16-bit evaluation of the 16-bit L*a*b* -> 8-bit sRGB
// transform without its per-pixel calls: the grid of 33 nodes per axis it
// optimises the transform into (each node the unoptimised transform's
// 16-bit result), tetrahedral interpolation in 16.16 fixed point, and its
// rounding from 16 to 8 bits. The same pixels as cmsDoTransform.
class LabGrid {
public:
    static constexpr int Nodes = 33;

    // False when Little CMS cannot make the transform sampled.
    bool Make(cmsHPROFILE lab, cmsHPROFILE srgb)
    {
        cmsHTRANSFORM exact =
            cmsCreateTransform(lab, TYPE_Lab_16, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        if (!exact)
            return false;
        std::vector<std::uint16_t> nodes(static_cast<std::size_t>(Nodes) * Nodes * Nodes * 3);
        const auto at = [](int i) { return static_cast<std::uint16_t>(i * 65535.0 / (Nodes - 1) + 0.5); };
        for (int x = 0, n = 0; x < Nodes; ++x)
            for (int y = 0; y < Nodes; ++y)
                for (int z = 0; z < Nodes; ++z, n += 3) {
                    nodes[n] = at(x);
                    nodes[n + 1] = at(y);
                    nodes[n + 2] = at(z);
                }
        m_table.resize(nodes.size());
        cmsDoTransform(exact, nodes.data(), m_table.data(), Nodes * Nodes * Nodes);
        cmsDeleteTransform(exact);
        return true;
    }

    // L*, a* and b* in the transform's encoding (a*, b* offset by 32768).
    void Convert(const std::uint16_t lab[3], std::uint8_t rgb[3]) const
    {
        constexpr int StepX = 3 * Nodes * Nodes, StepY = 3 * Nodes, StepZ = 3;
        const int fx = ToFixedDomain(lab[0] * (Nodes - 1));
        const int fy = ToFixedDomain(lab[1] * (Nodes - 1));
        const int fz = ToFixedDomain(lab[2] * (Nodes - 1));
        // The tetrahedron's edges from the base node, longest fraction
        // first; the last node of an axis has no next one.
        int r1 = fx & 0xFFFF, r2 = fy & 0xFFFF, r3 = fz & 0xFFFF;
        int s1 = lab[0] == 0xFFFF ? 0 : StepX, s2 = lab[1] == 0xFFFF ? 0 : StepY, s3 = lab[2] == 0xFFFF ? 0 : StepZ;
        Order(r1, s1, r2, s2);
        Order(r2, s2, r3, s3);
        Order(r1, s1, r2, s2);
        const std::uint16_t* const v0 = m_table.data() + StepX * (fx >> 16) + StepY * (fy >> 16) + StepZ * (fz >> 16);
        const std::uint16_t* const v1 = v0 + s1;
        const std::uint16_t* const v2 = v1 + s2;
        const std::uint16_t* const v3 = v2 + s3;
        for (int c = 0; c < 3; ++c) {
            // 32-bit sums as Little CMS forms them (wrapping, where it would).
            const auto rest = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(v1[c] - v0[c]) * static_cast<std::uint32_t>(r1) +
                static_cast<std::uint32_t>(v2[c] - v1[c]) * static_cast<std::uint32_t>(r2) +
                static_cast<std::uint32_t>(v3[c] - v2[c]) * static_cast<std::uint32_t>(r3));
            const auto value = static_cast<std::uint16_t>(v0[c] + ((ToFixedDomain(std::int64_t{rest}) + 0x8000) >> 16));
            rgb[c] = static_cast<std::uint8_t>((value * 65281u + 8388608u) >> 24);
        }
    }

private:
    // v / 65535 in 16.16 fixed point, as Little CMS rounds it.
    template <typename Int>
    static Int ToFixedDomain(Int v)
    {
        return v + (v + 0x7FFF) / 0xFFFF;
    }

    // The pair with the larger fraction first (ties keep their order: an
    // equal fraction reaches the same node either way).
    static void Order(int& ra, int& sa, int& rb, int& sb)
    {
        const bool swap = rb > ra;
        const int r = swap ? rb : ra, s = swap ? sb : sa;
        rb = swap ? ra : rb;
        sb = swap ? sa : sb;
        ra = r;
        sa = s;
    }

    std::vector<std::uint16_t> m_table; // node (x, y, z) at 3 * ((x * 33 + y) * 33 + z)
};

// The profiles and the transforms from each L*a*b* layout to 8-bit sRGB,
// made once and kept for the life of the process.
class LabTransforms {
public:
    LabTransforms()
        : m_lab(cmsCreateLab4Profile(nullptr)), m_srgb(cmsCreate_sRGBProfile()), m_labFloat(Make(TYPE_Lab_FLT)),
          m_labDouble(Make(TYPE_Lab_DBL)), m_gridMade(m_lab && m_srgb && m_grid.Make(m_lab, m_srgb))
    {
    }
    ~LabTransforms()
    {
        for (cmsHTRANSFORM transform : {m_labFloat, m_labDouble})
            if (transform)
                cmsDeleteTransform(transform);
        for (cmsHPROFILE profile : {m_lab, m_srgb})
            if (profile)
                cmsCloseProfile(profile);
    }
    LabTransforms(const LabTransforms&) = delete;
    LabTransforms& operator=(const LabTransforms&) = delete;

    bool Complete() const { return m_labFloat && m_labDouble && m_gridMade; }
    const LabGrid& Lab16() const { return m_grid; }
    cmsHTRANSFORM LabFloat() const { return m_labFloat; }
    cmsHTRANSFORM LabDouble() const { return m_labDouble; }

private:
    cmsHTRANSFORM Make(cmsUInt32Number input)
    {
        if (!m_lab || !m_srgb)
            return nullptr;
        return cmsCreateTransform(m_lab, input, m_srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    }

    cmsHPROFILE m_lab;
    cmsHPROFILE m_srgb;
    cmsHTRANSFORM m_labFloat;
    cmsHTRANSFORM m_labDouble;
    LabGrid m_grid;
    bool m_gridMade;
};

const LabTransforms& Transforms()
{
    static std::once_flag made;
    static const LabTransforms* transforms = nullptr;
    std::call_once(made, [] { transforms = new LabTransforms; });
    if (!transforms->Complete())
        throw VistaroException(WithOrigin("the colour transforms of the display images could not be made",
                                          "display_images", 60),
                               false);
    return *transforms;
}

// Copies the three samples of every pixel of the row, converted by `value`,
// into the packed buffer.
template <typename Sample, typename Buffer, typename Convert>
void GatherRow(const raster_descriptor_t& lab, int y, Buffer* buffer, Convert value)
{
    const unsigned char* row = get_sl_pointer(lab, y);
    const std::size_t pixelBytes = static_cast<std::size_t>(lab.pixel_pitch) / 8;
    const std::size_t channelBytes = static_cast<std::size_t>(lab.channel_pitch) / 8;
    for (int x = 0; x < lab.size.x; ++x, row += pixelBytes, buffer += 3)
        for (int c = 0; c < 3; ++c) {
            Sample sample;
            std::memcpy(&sample, row + c * channelBytes, sizeof sample);
            buffer[c] = value(c, sample);
        }
}

template <typename Buffer, typename Fill>
void TransformRows(cmsHTRANSFORM transform, const raster_descriptor_t& lab, const raster_descriptor_t& rgb, Fill fill)
{
    std::vector<Buffer> buffer(static_cast<std::size_t>(lab.size.x) * 3);
    for (int y = 0; y < lab.size.y; ++y) {
        fill(y, buffer.data());
        cmsDoTransform(transform, buffer.data(), get_sl_pointer(rgb, y), static_cast<cmsUInt32Number>(lab.size.x));
    }
}

} // namespace

void ConvertLabToRgb(const raster_descriptor_t& lab, const raster_descriptor_t& rgb)
{
    const bool supported = lab.channels >= 3 && (lab.bits_per_sample == 8 || lab.bits_per_sample == 16 ||
                                                 (lab.bits_per_sample == 32 && lab.sample_encoding == encoding_float));
    if (!supported)
        throw VistaroException(WithOrigin("unsupported L*a*b* sample format", "display_images", 110), false);
    if (lab.size.x <= 0 || lab.size.y <= 0)
        return;
    const LabTransforms& transforms = Transforms();
    switch (lab.bits_per_sample) {
    case 16: {
        // a* and b* are signed; the grid takes them offset by 32768.
        const LabGrid& grid = transforms.Lab16();
        const bool packed = lab.pixel_pitch == 48 && lab.channel_pitch == 16;
        std::vector<std::uint16_t> buffer(packed ? 0 : static_cast<std::size_t>(lab.size.x) * 3);
        for (int y = 0; y < lab.size.y; ++y) {
            const unsigned char* samples = get_sl_pointer(lab, y);
            if (!packed) {
                GatherRow<std::uint16_t>(lab, y, buffer.data(), [](int, std::uint16_t v) { return v; });
                samples = reinterpret_cast<const unsigned char*>(buffer.data());
            }
            std::uint8_t* out = get_sl_pointer(rgb, y);
            for (int x = 0; x < lab.size.x; ++x, samples += 6, out += 3) {
                std::uint16_t pixel[3];
                std::memcpy(pixel, samples, sizeof pixel);
                pixel[1] = static_cast<std::uint16_t>(pixel[1] + 32768u);
                pixel[2] = static_cast<std::uint16_t>(pixel[2] + 32768u);
                grid.Convert(pixel, out);
            }
        }
        break;
    }
    case 32:
        TransformRows<float>(transforms.LabFloat(), lab, rgb, [&lab](int y, float* buffer) {
            GatherRow<float>(lab, y, buffer, [](int, float v) { return v; });
        });
        break;
    default:
        TransformRows<double>(transforms.LabDouble(), lab, rgb, [&lab](int y, double* buffer) {
            GatherRow<std::uint8_t>(lab, y, buffer, [](int c, std::uint8_t v) {
                return c == 0 ? v / 2.55 : static_cast<std::int8_t>(v) / 1.27;
            });
        });
        break;
    }
}

unsigned MakeLabDisplayImage(unsigned labImage)
{
    return MakeLabDisplayImage(ImageStore(), labImage);
}

unsigned MakeLabDisplayImage(IImageManager& store, unsigned labImage)
{
    const raster_descriptor_t lab = store.GetDescriptor(labImage);
    raster_descriptor_t display(lab.size, 3);
    display.resolution = lab.resolution;
    display.data_size = (24 * lab.size.x / 8) * lab.size.y;
    display.channel_org = org_rgb;
    const unsigned handle = store.AddImage(display);
    try {
        ConvertLabToRgb(lab, store.GetDescriptor(handle));
    } catch (...) {
        store.RemoveImage(handle);
        throw;
    }
    return handle;
}

unsigned MakeSpectralDisplayImage(unsigned spectralImage)
{
    return ImageStore().SpectralToRGB(spectralImage);
}

} // namespace vistaro
