// LoadTIFFImage through the store. Every directory's declared size is
// capped before the reader sees the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <tiffio.h>

#include "image_fuzz.h"

namespace {

// Gives the largest decoded size among all directories, rounding bits up to whole bytes per
// sample: 100 x 50 pixels, 3 samples of 12 bits gives 100 * 50 * 3 * 2 = 30000. Gives 0 when
// libtiff cannot open the file.
std::uint64_t DeclaredBytes(const std::string& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        return 0;
    std::uint64_t largest = 0;
    do {
        std::uint32_t width = 0, height = 0;
        std::uint16_t samples = 1, bits = 1;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        // Widening width to 64 bits before multiplying keeps the 32-bit width times height from
        // wrapping.
        const std::uint64_t bytes = std::uint64_t(width) * height * std::max<std::uint16_t>(samples, 1) *
                                    ((std::max<std::uint16_t>(bits, 1) + 7u) / 8u);
        largest = std::max(largest, bytes);
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return largest;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Null handlers keep libtiff from reporting each malformed input.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::LoadThroughStore<IImageManager::Exception>("input.tif", data, size, DeclaredBytes);
}
