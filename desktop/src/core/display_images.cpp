#include "core/display_images.h"

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <lcms2.h>

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/qxapi_binding.h"
#include "raster_core/kernel_forms.h"

namespace vistaro {

namespace {

#define GRID_AVX2 __attribute__((target("avx2"), always_inline)) inline

// floor(v / 65535) for 0 <= v < 2^31 + 2^16 (v unsigned).
GRID_AVX2 __m256i DivideBy65535(__m256i v)
{
    const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(v, _mm256_srli_epi32(v, 16)), _mm256_set1_epi32(1));
    return _mm256_srli_epi32(sum, 16);
}

// The low 32 bits of v + (v + 0x7FFF) / 0xFFFF for any 32-bit v, the sum
// and the division (truncating toward zero) taken in 64 bits as Little CMS
// takes them: v + 0x7FFF may pass 2^31, so the sign is v's.
GRID_AVX2 __m256i ToFixedDomain(__m256i v)
{
    const __m256i rounded = _mm256_add_epi32(v, _mm256_set1_epi32(0x7FFF));
    const __m256i negative = _mm256_cmpgt_epi32(_mm256_set1_epi32(-0x7FFF), v);
    const __m256i magnitude = _mm256_sub_epi32(_mm256_xor_si256(rounded, negative), negative);
    const __m256i quotient = DivideBy65535(magnitude);
    return _mm256_add_epi32(v, _mm256_sub_epi32(_mm256_xor_si256(quotient, negative), negative));
}

// Byte shuffles taking each channel's samples out of the three thirds of
// eight packed 16-bit triples.
struct ChannelMasks {
    alignas(16) std::int8_t bytes[3][3][16]; // [channel][third][byte]
    constexpr ChannelMasks() : bytes{}
    {
        for (int c = 0; c < 3; ++c)
            for (int third = 0; third < 3; ++third)
                for (int i = 0; i < 8; ++i) {
                    const int element = 3 * i + c;
                    const bool here = element / 8 == third;
                    bytes[c][third][2 * i] = static_cast<std::int8_t>(here ? 2 * (element % 8) : -1);
                    bytes[c][third][2 * i + 1] = static_cast<std::int8_t>(here ? 2 * (element % 8) + 1 : -1);
                }
    }
};
constexpr ChannelMasks Masks;

// The samples of `channel` of eight packed 16-bit triples (a, b, c their
// three 16-byte thirds), widened to 32 bits.
GRID_AVX2 __m256i Channel(__m128i a, __m128i b, __m128i c, int channel)
{
    const auto* masks = reinterpret_cast<const __m128i*>(Masks.bytes[channel]);
    const __m128i samples =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(masks)), _mm_shuffle_epi8(b, _mm_load_si128(masks + 1))),
                     _mm_shuffle_epi8(c, _mm_load_si128(masks + 2)));
    return _mm256_cvtepu16_epi32(samples);
}

// The larger fraction (and its step) first; ties keep their order.
GRID_AVX2 void OrderLanes(__m256i& ra, __m256i& sa, __m256i& rb, __m256i& sb)
{
    const __m256i swap = _mm256_cmpgt_epi32(rb, ra);
    const __m256i r = _mm256_max_epi32(ra, rb), s = _mm256_blendv_epi8(sa, sb, swap);
    rb = _mm256_min_epi32(ra, rb);
    sb = _mm256_blendv_epi8(sb, sa, swap);
    ra = r;
    sa = s;
}

// Interpolates one output channel from its node values v0 .. v3 and
// rounds it to 8 bits. The products and their sum wrap at 32 bits, as Little
// CMS's do.
GRID_AVX2 __m256i Interpolate(__m256i v0, __m256i v1, __m256i v2, __m256i v3, __m256i r1, __m256i r2, __m256i r3)
{
    const __m256i rest = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(v1, v0), r1),
                                                           _mm256_mullo_epi32(_mm256_sub_epi32(v2, v1), r2)),
                                          _mm256_mullo_epi32(_mm256_sub_epi32(v3, v2), r3));
    // Bits 16-31 of the 64-bit sum: all the 16-bit result keeps.
    const __m256i step = _mm256_srli_epi32(_mm256_add_epi32(ToFixedDomain(rest), _mm256_set1_epi32(0x8000)), 16);
    const __m256i value = _mm256_and_si256(_mm256_add_epi32(v0, step), _mm256_set1_epi32(0xFFFF));
    return _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(value, _mm256_set1_epi32(65281)), _mm256_set1_epi32(8388608)), 24);
}

// LabGrid::Convert of the packed row's pixels, eight at a time, a* and b*
// as stored (signed); returns how many it converted. `table` is the grid
// with two readable samples after its last node.
__attribute__((target("avx2"))) int ConvertRowAVX2(const std::uint16_t* table, const std::uint16_t* lab,
                                                   std::uint8_t* rgb, int count)
{
    constexpr int Nodes = 33, StepX = 3 * Nodes * Nodes, StepY = 3 * Nodes, StepZ = 3;
    const __m256i last = _mm256_set1_epi32(0xFFFF), low = _mm256_set1_epi32(0xFFFF);
    const __m256i offset = _mm256_set1_epi32(0x8000);
    // Bytes 0-2 of each pixel's 32 bits to the lane's first 12 bytes.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const int* const nodes = reinterpret_cast<const int*>(table);
    int done = 0;
    for (; done + 8 <= count; done += 8, lab += 24, rgb += 24) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lab));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lab + 8));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lab + 16));
        __m256i in[3] = {Channel(a, b, c, 0), _mm256_xor_si256(Channel(a, b, c, 1), offset),
                         _mm256_xor_si256(Channel(a, b, c, 2), offset)};
        __m256i r[3], s[3];
        __m256i base = _mm256_setzero_si256();
        const int steps[3] = {StepX, StepY, StepZ};
        for (int k = 0; k < 3; ++k) {
            const __m256i fixed = ToFixedDomain(_mm256_slli_epi32(in[k], 5)); // v (Nodes - 1)
            r[k] = _mm256_and_si256(fixed, low);
            s[k] = _mm256_andnot_si256(_mm256_cmpeq_epi32(in[k], last), _mm256_set1_epi32(steps[k]));
            base = _mm256_add_epi32(base, _mm256_mullo_epi32(_mm256_srli_epi32(fixed, 16), _mm256_set1_epi32(steps[k])));
        }
        OrderLanes(r[0], s[0], r[1], s[1]);
        OrderLanes(r[1], s[1], r[2], s[2]);
        OrderLanes(r[0], s[0], r[1], s[1]);
        // Channels 0 and 1 of each node in one gather, channel 2 in another.
        __m256i first[4], second[4];
        __m256i node = base;
        for (int v = 0; v < 4; ++v) {
            if (v > 0)
                node = _mm256_add_epi32(node, s[v - 1]);
            first[v] = _mm256_i32gather_epi32(nodes, node, 2);
            second[v] = _mm256_i32gather_epi32(nodes, _mm256_add_epi32(node, _mm256_set1_epi32(2)), 2);
        }
        __m256i samples[3][4];
        for (int v = 0; v < 4; ++v) {
            samples[0][v] = _mm256_and_si256(first[v], low);
            samples[1][v] = _mm256_srli_epi32(first[v], 16);
            samples[2][v] = _mm256_and_si256(second[v], low);
        }
        __m256i out = _mm256_setzero_si256();
        for (int channel = 0; channel < 3; ++channel) {
            const __m256i* v = samples[channel];
            const __m256i value = Interpolate(v[0], v[1], v[2], v[3], r[0], r[1], r[2]);
            out = _mm256_or_si256(out, _mm256_slli_epi32(value, 8 * channel));
        }
        out = _mm256_shuffle_epi8(out, pack);
        alignas(32) std::uint8_t bytes[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(bytes), out);
        std::memcpy(rgb, bytes, 12);
        std::memcpy(rgb + 12, bytes + 16, 12);
    }
    return done;
}

#undef GRID_AVX2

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
        // Two samples after the last node, for the vector kernel's 32-bit reads.
        m_table.assign(nodes.size() + 2, 0);
        cmsDoTransform(exact, nodes.data(), m_table.data(), Nodes * Nodes * Nodes);
        cmsDeleteTransform(exact);
        return true;
    }

    // Converts `count` packed pixels with a* and b* as stored (signed), in
    // the form `forms` names.
    void ConvertRow(const std::uint16_t* lab, std::uint8_t* rgb, int count, const kernel_forms_t& forms) const
    {
        const int done = forms.avx2 ? ConvertRowAVX2(m_table.data(), lab, rgb, count) : 0;
        for (int x = done; x < count; ++x) {
            const std::uint16_t pixel[3] = {lab[3 * x], static_cast<std::uint16_t>(lab[3 * x + 1] + 32768u),
                                            static_cast<std::uint16_t>(lab[3 * x + 2] + 32768u)};
            Convert(pixel, rgb + 3 * x);
        }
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

// 32-bit integer L*a*b* samples can be read as the 16-bit samples they
// were widened from (with their sign, as Convert sample type widens a 16-bit
// L*a*b* image) only when they are signed and each lies within 16 bits;
// anything else would show another colour. Throws the reason.
void RequireWidenedSixteenBitLab(const raster_descriptor_t& lab)
{
    const std::string readable = "only 32-bit L*a*b* samples that are signed and lie within 16 bits (a 16-bit "
                                 "L*a*b* image converted to 32-bit signed) can be read";
    if (lab.sample_encoding != encoding_signed)
        throw VistaroException("its 32-bit L*a*b* samples are unsigned; " + readable, false);
    const std::size_t pixelBytes = static_cast<std::size_t>(lab.pixel_pitch) / 8;
    const std::size_t channelBytes = static_cast<std::size_t>(lab.channel_pitch) / 8;
    for (int y = 0; y < lab.size.y; ++y) {
        const unsigned char* pixel = get_sl_pointer(lab, y);
        for (int x = 0; x < lab.size.x; ++x, pixel += pixelBytes)
            for (int c = 0; c < 3; ++c) {
                std::int32_t sample;
                std::memcpy(&sample, pixel + c * channelBytes, sizeof sample);
                if (!WidenedLabSample(sample))
                    throw VistaroException("its sample of channel " + std::to_string(c) + " at (" +
                                               std::to_string(x) + ", " + std::to_string(y) + ") is " +
                                               std::to_string(sample) + "; " + readable,
                                           false);
            }
    }
}

} // namespace

std::optional<std::uint16_t> WidenedLabSample(std::int32_t sample)
{
    if (sample < INT16_MIN || sample > INT16_MAX)
        return std::nullopt;
    return static_cast<std::uint16_t>(sample);
}

void ConvertLabToRgb(const raster_descriptor_t& lab, const raster_descriptor_t& rgb)
{
    const bool supported =
        lab.channels >= 3 && (lab.bits_per_sample == 8 || lab.bits_per_sample == 16 || lab.bits_per_sample == 32);
    if (!supported)
        throw VistaroException(WithOrigin("unsupported L*a*b* sample format: " + std::to_string(lab.channels) +
                                              (lab.channels == 1 ? " channel of " : " channels of ") +
                                              std::to_string(lab.bits_per_sample) + " bits",
                                          "display_images", 110),
                               false);
    if (lab.size.x <= 0 || lab.size.y <= 0)
        return;
    const bool integers32 = lab.bits_per_sample == 32 && lab.sample_encoding != encoding_float;
    if (integers32)
        RequireWidenedSixteenBitLab(lab);
    const LabTransforms& transforms = Transforms();
    switch (integers32 ? 16 : lab.bits_per_sample) {
    case 16: {
        // a* and b* are signed; the grid takes them offset by 32768.
        const LabGrid& grid = transforms.Lab16();
        const kernel_forms_t& forms = kernel_forms();
        const bool packed = !integers32 && lab.pixel_pitch == 48 && lab.channel_pitch == 16;
        std::vector<std::uint16_t> buffer(static_cast<std::size_t>(lab.size.x) * 3);
        for (int y = 0; y < lab.size.y; ++y) {
            const unsigned char* row = get_sl_pointer(lab, y);
            const std::uint16_t* samples = buffer.data();
            if (packed && reinterpret_cast<std::uintptr_t>(row) % alignof(std::uint16_t) == 0)
                samples = reinterpret_cast<const std::uint16_t*>(row);
            else if (integers32)
                GatherRow<std::uint32_t>(lab, y, buffer.data(),
                                         [](int, std::uint32_t v) { return static_cast<std::uint16_t>(v); });
            else
                GatherRow<std::uint16_t>(lab, y, buffer.data(), [](int, std::uint16_t v) { return v; });
            grid.ConvertRow(samples, get_sl_pointer(rgb, y), lab.size.x, forms);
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
