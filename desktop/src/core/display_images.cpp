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

// The profiles and the transforms from each L*a*b* layout to 8-bit sRGB,
// made once and kept for the life of the process.
class LabTransforms {
public:
    LabTransforms()
        : m_lab(cmsCreateLab4Profile(nullptr)), m_srgb(cmsCreate_sRGBProfile()), m_lab16(Make(TYPE_Lab_16)),
          m_labFloat(Make(TYPE_Lab_FLT)), m_labDouble(Make(TYPE_Lab_DBL))
    {
    }
    ~LabTransforms()
    {
        for (cmsHTRANSFORM transform : {m_lab16, m_labFloat, m_labDouble})
            if (transform)
                cmsDeleteTransform(transform);
        for (cmsHPROFILE profile : {m_lab, m_srgb})
            if (profile)
                cmsCloseProfile(profile);
    }
    LabTransforms(const LabTransforms&) = delete;
    LabTransforms& operator=(const LabTransforms&) = delete;

    bool Complete() const { return m_lab16 && m_labFloat && m_labDouble; }
    cmsHTRANSFORM Lab16() const { return m_lab16; }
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
    cmsHTRANSFORM m_lab16;
    cmsHTRANSFORM m_labFloat;
    cmsHTRANSFORM m_labDouble;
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
    case 16:
        // a* and b* are signed; the transform takes them offset by 32768.
        TransformRows<std::uint16_t>(transforms.Lab16(), lab, rgb, [&lab](int y, std::uint16_t* buffer) {
            if (lab.pixel_pitch != 48 || lab.channel_pitch != 16) {
                GatherRow<std::uint16_t>(lab, y, buffer, [](int c, std::uint16_t v) {
                    return static_cast<std::uint16_t>(c == 0 ? v : v + 32768u);
                });
                return;
            }
            // Packed pixels: the row as it is, then the offsets.
            std::memcpy(buffer, get_sl_pointer(lab, y), static_cast<std::size_t>(lab.size.x) * 6);
            for (int x = 0; x < lab.size.x; ++x) {
                buffer[3 * x + 1] = static_cast<std::uint16_t>(buffer[3 * x + 1] + 32768u);
                buffer[3 * x + 2] = static_cast<std::uint16_t>(buffer[3 * x + 2] + 32768u);
            }
        });
        break;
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
