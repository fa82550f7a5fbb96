#include "files/image_file_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

#include "base/image_limits.h"
#include "raster_core/packed_layout.h"

namespace qxapi {

bool ReadableImageSize(std::int64_t width, std::int64_t height, std::int64_t channels, int bits)
{
    if (width < 1 || height < 1 || channels < 1)
        return false;
    if (bits != 8 && bits != 16 && bits != 32)
        return false;
    // Each factor is below 2^32 here, so the products below cannot overflow
    // before the limits stop them.
    if (width > std::numeric_limits<std::int32_t>::max() || height > std::numeric_limits<std::int32_t>::max() ||
        channels > std::numeric_limits<std::int32_t>::max())
        return false;
    const std::uint64_t rowBits = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(channels) * bits;
    if (rowBits > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    const std::uint64_t rowBytes = rowBits / 8;
    return rowBytes * static_cast<std::uint64_t>(height) <= MaxImageBytes;
}

bool WritableImage(const raster_descriptor_t& image)
{
    const int bits = image.bits_per_sample;
    return image.data != nullptr && image.size.x >= 1 && image.size.y >= 1 && image.channels >= 1 &&
           (bits == 8 || bits == 16 || bits == 32 || bits == 64) &&
           packed_row_bits(image.size.x, image.channels, bits) >= 0;
}

std::size_t PackedRowBytes(const raster_descriptor_t& image)
{
    return static_cast<std::size_t>(image.size.x) * static_cast<std::size_t>(image.channels) *
           static_cast<std::size_t>(image.bits_per_sample / 8);
}

void GatherRow(const raster_descriptor_t& image, int y, unsigned char* row)
{
    if (is_packed(image)) {
        std::memcpy(row, get_sl_pointer(image, y), PackedRowBytes(image));
        return;
    }
    // A writable image's packed row fits the pitch.
    raster_descriptor_t packed = make_packed_descriptor({image.size.x, 1}, image.channels, image.bits_per_sample,
                                                        image.sample_encoding, image.channel_org, image.resolution)
                                     .value();
    packed.data = row;
    copy_pixel_data(packed, image.get_section_descriptor({0, y}, {image.size.x, 1}));
}

namespace {

// A sibling of target: same folder, short hidden random name.
std::string TemporarySibling(const std::string& target, std::mt19937_64& random)
{
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    char name[40];
    std::snprintf(name, sizeof name, ".qxsave-%016llx.tmp", static_cast<unsigned long long>(random()));
    return folder + name;
}

} // namespace

ReplacementFile::ReplacementFile(std::string target) : target_(std::move(target))
{
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = TemporarySibling(target_, random);
        // The mode goes through the umask like any new file's.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            error_ = 0;
            temporary_ = std::move(candidate);
            return;
        }
        error_ = errno;
        if (error_ != EEXIST)
            return;
    }
}

ReplacementFile::~ReplacementFile()
{
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

void ReplacementFile::Vacate()
{
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

bool ReplacementFile::Commit()
{
    if (temporary_.empty())
        return false;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    committed_ = true;
    return true;
}

} // namespace qxapi
