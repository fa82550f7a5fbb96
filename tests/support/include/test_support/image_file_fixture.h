// TIFF and FITS files written with libtiff and CFITSIO, tag by tag and card
// by card, for the image readers' tests. Every function throws
// std::runtime_error when the library refuses the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace test_support {

// Tags left empty are not written (libtiff adds PlanarConfiguration 1 on
// reading when it is missing).
struct tiff_spec {
    std::uint32_t width = 4;
    std::uint32_t height = 3;
    std::uint16_t samples = 1;
    std::uint16_t bits = 8;
    std::optional<std::uint16_t> photometric = 1;
    std::optional<std::uint16_t> sample_format;
    std::optional<std::uint16_t> planar;
    std::optional<std::uint16_t> compression;
    std::optional<std::uint32_t> rows_per_strip;
    std::optional<float> x_resolution;
    std::optional<float> y_resolution;
    std::optional<std::uint16_t> resolution_unit;
    std::optional<std::uint16_t> ink_set;
    std::optional<std::uint16_t> fill_order;
    // The file's byte order, else the machine's (libtiff swaps the samples).
    bool big_endian = false;
};

// Writes the TIFF with `pixels` as its rows (packed, height x scanline
// bytes); zeros when pixels is empty. A palette TIFF gets a grey colour map.
void write_tiff(const std::filesystem::path& path, const tiff_spec& spec,
                const std::vector<unsigned char>& pixels = {});

// A TIFF whose tags claim the given size but whose one strip holds
// `strip_bytes` zeros (16: an absurd header that libtiff still opens),
// marked with the given compression scheme (1: none).
void write_tiff_header_only(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                            std::uint16_t samples, std::uint16_t bits, std::uint16_t compression = 1,
                            std::uint32_t strip_bytes = 16);

// Likewise tiled in tiles of 4096 x 4096 pixels, the first holding 16 bytes.
void write_tiled_tiff_header_only(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                  std::uint16_t samples, std::uint16_t bits);

// Overwrites the offset of one strip of a little-endian classic TIFF whose
// strip offsets are 32-bit values (as libtiff writes them here).
void patch_tiff_strip_offset(const std::filesystem::path& path, std::uint32_t strip, std::uint32_t offset);

// One header card: an integer or a double value.
struct fits_card {
    std::string keyword;
    std::variant<long, double> value;
    std::string comment;
};

// A primary image. image_type is CFITSIO's (BYTE_IMG, SHORT_IMG, USHORT_IMG,
// ... ), datatype the type of `pixels` (TBYTE, TFLOAT, ...), which hold
// every value in FITS order; zeros when null. Cards follow the image's own.
struct fits_spec {
    int image_type;
    std::vector<long> axes;
    std::vector<fits_card> cards;
    int datatype;
    const void* pixels = nullptr;
};

void write_fits(const std::filesystem::path& path, const fits_spec& spec);

// Overwrites the value of an integer card in place, without CFITSIO (for
// headers no writer would produce: CFITSIO pads the data it declares).
void patch_fits_card(const std::filesystem::path& path, const std::string& keyword, long value);

} // namespace test_support
