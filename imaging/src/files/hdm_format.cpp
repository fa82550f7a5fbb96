// HDM files: one text header line, then the pixels row after row, samples
// interleaved and little-endian. Written here, never read.
#include "files/image_files.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

#include <platform/replacement_file.h>

#include "base/logging.h"
#include "files/image_file_support.h"
#include "raster_core/packed_layout.h"

namespace qxapi {
namespace {

static_assert(std::endian::native == std::endian::little, "HDM samples are written as they lie in memory");

// HDM type of each channel_org; -1: none.
constexpr int HdmTypeMap[] = {0, 1, 2, -1, -1, -1, -1, 5, 10, 13, 2, -1, 36, 12};

// x / 255 x 32768 in single precision, saturated to 0..65535, truncated;
// NaN gives 0.
std::uint16_t FloatToHdm16Sample(float x)
{
    const float v = x / 255.0f * 32768.0f;
    if (!(v >= 0.0f))
        return 0;
    if (v > 65535.0f)
        return 65535;
    return static_cast<std::uint16_t>(v);
}

// Closes the file on every way out.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

int HdmType(std::uint32_t channelOrg)
{
    return channelOrg < std::size(HdmTypeMap) ? HdmTypeMap[channelOrg] : -1;
}

std::shared_ptr<image_t> FloatToHdm16(const raster_descriptor_t& floatImage)
{
    // Half the bits of the float rows, which fit as the image is writable.
    const raster_descriptor_t d = make_packed_descriptor(floatImage.size, floatImage.channels, 16, encoding_unsigned,
                                                         floatImage.channel_org, floatImage.resolution)
                                      .value();
    std::shared_ptr<image_t> image(new image_t(d));

    const raster_descriptor_t& out = image->get_descriptor();
    const std::size_t samples = static_cast<std::size_t>(d.size.x) * d.channels;
    std::vector<float> row(samples);
    for (int y = 0; y < d.size.y; ++y) {
        GatherRow(floatImage, y, reinterpret_cast<unsigned char*>(row.data()));
        auto* target = reinterpret_cast<std::uint16_t*>(get_sl_pointer(out, y));
        for (std::size_t i = 0; i < samples; ++i)
            target[i] = FloatToHdm16Sample(row[i]);
    }
    return image;
}

int SaveHDMImage(const raster_descriptor_t& image, const std::string& path, std::error_code* reason)
{
    // Checked before any file is touched. An image without pixels, or with
    // float samples other than 32 bits, has no HDM form either.
    const bool isFloat = image.sample_encoding == encoding_float;
    if (HdmType(image.channel_org) == -1 || !WritableImage(image) || (isFloat && image.bits_per_sample != 32))
        return -2;
    if (image.sample_encoding == encoding_signed)
        return -30;

    std::shared_ptr<image_t> converted;
    if (isFloat)
        converted = FloatToHdm16(image);
    const raster_descriptor_t& pixels = converted ? converted->get_descriptor() : image;

    // The system's reason of a failure, for the caller that asks.
    const auto failed = [reason](int code, std::error_code why) {
        if (reason)
            *reason = why;
        return code;
    };
    platform::ReplacementFile file(path, LogLeftoverFile);
    if (!file.Created())
        return failed(-4, file.Error());
    errno = 0;
    const int fd = file.Duplicate();
    std::unique_ptr<std::FILE, FileCloser> out(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
    if (!out) {
        const std::error_code why = LastSystemError();
        if (fd >= 0)
            ::close(fd);
        return failed(-4, why);
    }

    const int bytes = pixels.bits_per_sample / 8;
    const double maximum = pixels.bits_per_sample == 16 ? 65535.0 / 32768.0 : 1.0;
    char header[160];
    const int length = std::snprintf(header, sizeof header, "HDSP %d, %d, %d, %d, b, %.10g, %d\n", pixels.size.y,
                                     pixels.size.x, pixels.channels, bytes, maximum, HdmType(pixels.channel_org));
    errno = 0;
    if (std::fwrite(header, 1, static_cast<std::size_t>(length), out.get()) != static_cast<std::size_t>(length))
        return failed(-5, LastSystemError());

    // Row by row, so images whose rows are not packed are written right.
    const std::size_t rowBytes = PackedRowBytes(pixels);
    std::vector<unsigned char> row(rowBytes);
    for (int y = 0; y < pixels.size.y; ++y) {
        GatherRow(pixels, y, row.data());
        if (std::fwrite(row.data(), 1, rowBytes, out.get()) != rowBytes)
            return failed(-5, LastSystemError());
    }
    if (std::fclose(out.release()) != 0)
        return failed(-5, LastSystemError());
    return file.Commit() ? 0 : failed(-4, file.Error());
}

} // namespace qxapi
