// Exported image creation and accessors.
#include <qxapi/qxapi_images.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "base/api_error.h"
#include "base/api_state.h"
#include "raster_core/packed_layout.h"
#include "base/sample_types.h"
#include "store/image_kinds.h"
#include "store/image_store.h"
#include "store/registered_image.h"

namespace {

// The largest bit count that the descriptor's 32-bit pitch holds.
constexpr std::int64_t kMaxPitchBits = std::numeric_limits<std::int32_t>::max();

// Throws the store's exception with a bare text, without the origin suffix that ThrowStoreError
// adds.
[[noreturn]] void Refuse(const char* text, int code)
{
    throw IImageManager::Exception(text, code);
}

// The descriptor QVEX_CreateNewImage registers; arguments checked first.
raster_descriptor_t NewImageDescriptor(int width, int height, int strideBytes, unsigned sampleFormat, int channels,
                                       int imageType, float resolutionX, float resolutionY, void* data)
{
    // The checks run in order: sample format, then image type, then sizes. The first failure
    // decides the message.
    const auto layout = qxapi::SampleLayoutOf(sampleFormat);
    if (!layout)
        Refuse("unknown sample format encountered", InvalidParameter);
    const auto channelOrg = qxapi::ChannelOrgOf(imageType);
    if (!channelOrg)
        Refuse("unknown image type encountered", InvalidParameter);
    if (width < 1 || height < 1 || channels < 1)
        Refuse("invalid image size", InvalidParameter);

    // Pitches are 32-bit bit counts in the descriptor. data_size stays the
    // packed size also when a stride is given.
    auto d = make_packed_descriptor({width, height}, channels, layout->bits_per_sample, layout->sample_encoding,
                                    *channelOrg, {resolutionX, resolutionY});
    // An empty result means make_packed_descriptor could not lay out the row.
    if (!d)
        Refuse("image row too large", InvalidParameter);
    const std::int64_t rowBytes = d->line_pitch / 8;
    // A caller buffer needs a stride of at least the packed row, and a bit count that fits 32
    // bits. The stride is widened before the multiply, so 268435456 bytes gives 2147483648 bits
    // and is refused rather than wrapping. Without data the stride is ignored.
    if (data && (strideBytes < rowBytes || std::int64_t{strideBytes} * 8 > kMaxPitchBits))
        Refuse("invalid stride", InvalidParameter);
    // With a buffer, the descriptor points at the caller's memory, and its pitch becomes the
    // caller's stride.
    if (data) {
        d->line_pitch = strideBytes * 8;
        d->data = static_cast<unsigned char*>(data);
    }
    return *d;
}

// Swaps samples 0 and 2 of every pixel in place.
template <std::size_t N>
void SwapSamples02(const raster_descriptor_t& d)
{
    // The pixel pitch in bytes. Sample 2 starts 2 * N bytes into the pixel, so for 16-bit RGB,
    // bytes 0-1 trade places with bytes 4-5.
    const std::ptrdiff_t pixel = d.pixel_pitch / 8;
    const std::ptrdiff_t second = 2 * static_cast<std::ptrdiff_t>(N);
    for (int y = 0; y < d.size.y; ++y) {
        unsigned char* p = get_sl_pointer(d, y);
        for (int x = 0; x < d.size.x; ++x, p += pixel) {
            // A byte buffer and memcpy move samples of any width without alignment or aliasing
            // concerns.
            unsigned char a[N];
            std::memcpy(a, p, N);
            std::memcpy(p, p + second, N);
            std::memcpy(p + second, a, N);
        }
    }
}

// Picks N from the image's sample type; any type not listed is refused with InvalidParameter.
void SwapSamples02(const raster_descriptor_t& d)
{
    qxapi::DispatchSampleType<std::uint8_t, std::int8_t, std::uint16_t, std::int16_t, std::uint32_t, std::int32_t,
                              float>(
        d, [&d]<typename T>(qxapi::SampleType<T>) { SwapSamples02<sizeof(T)>(d); },
        [] { Refuse("unknown sample format encountered", InvalidParameter); });
}

// Writes value(descriptor) of the image to out; store failures give their code.
template <typename T, typename Value>
int ReadImage(unsigned handle, T* out, Value value)
{
    // A null out is refused before the handle is looked up.
    if (!out)
        return InvalidParameter;
    try {
        const auto image = qxapi::ImageManager().ImageFromHandle(handle);
        // The value is computed into a local first, so a lookup or a value that throws leaves *out
        // untouched.
        const T v = value(image->get_descriptor());
        *out = v;
        return Ok;
    } catch (...) {
        // Every exception, an unknown handle included, ends here, and FailureCode(BugCheck) gives
        // the code returned.
        return qxapi::FailureCode(BugCheck);
    }
}

} // namespace

// The store's refusals keep their code; memory the sizes ask for that cannot
// be had answers 9 (InvalidParameter), as a size the library refuses.

extern "C" {

// Failure returns 0 and sets LastError; success leaves LastError as it was.
QVEX_API unsigned QVEX_CreateNewImage(int width, int height, int strideBytes, unsigned sampleFormat, int channels,
                             int imageType, float resolutionX, float resolutionY, void* data)
{
    try {
        const raster_descriptor_t d = NewImageDescriptor(width, height, strideBytes, sampleFormat, channels,
                                                         imageType, resolutionX, resolutionY, data);
        return qxapi::ImageManager().AddImage(d);
    } catch (...) {
        qxapi::LastError = qxapi::FailureCode(InvalidParameter);
        return 0;
    }
}

QVEX_API unsigned QVEX_CreateNewImageEx(int width, int height, int strideBytes, unsigned sampleFormat, int byteOrder,
                               int channels, int imageType, float resolutionX, float resolutionY, void* data)
{
    // Held in a RegisteredImage so that a throw after registration, during the swap, removes the
    // new image again.
    qxapi::RegisteredImage image;
    try {
        const raster_descriptor_t d = NewImageDescriptor(width, height, strideBytes, sampleFormat, channels,
                                                         imageType, resolutionX, resolutionY, data);
        // Samples 0 and 2 exist only from three channels on.
        if (byteOrder == 1 && channels < 3)
            Refuse("byte order needs three channels", InvalidData);
        image = qxapi::RegisteredImage(d);
        // Descriptor() is the store's live descriptor, so the swap rewrites the stored pixels.
        if (byteOrder == 1)
            SwapSamples02(image.Descriptor());
    } catch (...) {
        qxapi::LastError = qxapi::FailureCode(InvalidParameter);
        return 0;
    }

    // Any byteOrder other than 0 or 1 is rejected only after the image is built. Returning here
    // lets image's destructor remove it.
    if (byteOrder != 0 && byteOrder != 1) {
        qxapi::LastError = InvalidData;
        return 0;
    }
    qxapi::LastError = Ok;
    // Keep hands the handle to the caller, so the image stays registered.
    return image.Keep();
}

QVEX_API int QVEX_GetImageWidth(unsigned handle, int* width)
{
    return ReadImage(handle, width, [](const raster_descriptor_t& d) { return d.size.x; });
}

QVEX_API int QVEX_GetImageHeight(unsigned handle, int* height)
{
    return ReadImage(handle, height, [](const raster_descriptor_t& d) { return d.size.y; });
}

QVEX_API int QVEX_GetImageStride(unsigned handle, int* strideBytes)
{
    // The pitch is held in bits, and the stride is reported in bytes.
    return ReadImage(handle, strideBytes, [](const raster_descriptor_t& d) { return d.line_pitch / 8; });
}

QVEX_API int QVEX_GetImageSampleFormat(unsigned handle, int* sampleFormat)
{
    // A depth and encoding pair with no ApiSampleFormat throws with code -1, which ReadImage
    // catches.
    return ReadImage(handle, sampleFormat, [](const raster_descriptor_t& d) {
        const auto format = qxapi::SampleFormatOf(d.bits_per_sample, d.sample_encoding);
        if (!format)
            Refuse("fixme:bogus sample_encoding", -1);
        return *format;
    });
}

QVEX_API int QVEX_GetImageChannelNumber(unsigned handle, int* channels)
{
    return ReadImage(handle, channels, [](const raster_descriptor_t& d) { return d.channels; });
}

QVEX_API int QVEX_GetImageType(unsigned handle, int* imageType)
{
    return ReadImage(handle, imageType, [](const raster_descriptor_t& d) {
        // A channel_org outside the image-type table throws with code -1, which ReadImage catches.
        const auto type = qxapi::ImageTypeOf(d.channel_org);
        if (!type)
            Refuse("fixme:bogus channel_org", -1);
        return *type;
    });
}

QVEX_API int QVEX_GetImageDataPointer(unsigned handle, void** data)
{
    // The pointer points into the stored image's pixels, not into a copy.
    return ReadImage(handle, data, [](const raster_descriptor_t& d) { return static_cast<void*>(d.data); });
}

QVEX_API int QVEX_GetImageResolutionX(unsigned handle, float* resolution)
{
    // The descriptor's resolution is narrowed to float.
    return ReadImage(handle, resolution,
                     [](const raster_descriptor_t& d) { return static_cast<float>(d.resolution.x); });
}

QVEX_API int QVEX_GetImageResolutionY(unsigned handle, float* resolution)
{
    return ReadImage(handle, resolution,
                     [](const raster_descriptor_t& d) { return static_cast<float>(d.resolution.y); });
}

} // extern "C"
