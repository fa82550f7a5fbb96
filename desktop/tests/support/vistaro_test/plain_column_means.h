// A packed test image of any sample type filled with scrambled values, and
// the plain column mean the column-means and profile kernels must equal bit
// for bit: the sum over the rows in row order, in double, divided by the
// row count.
#pragma once

#include <test_support/raster_fixture.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vistaro_test {

template <typename T>
test_support::test_raster ScrambledImage(int width, int height, int channels, int bits, std::uint32_t encoding)
{
    test_support::test_raster image(width, height, channels, bits, test_support::layout::interleaved, encoding);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                const std::uint64_t code = test_support::sample_code(x, y, c) * 2654435761u;
                const T v = std::is_floating_point_v<T> ? T(double(code % 100003) / 7.0) : T(code);
                std::memcpy(image.at(x, y, c), &v, sizeof v);
            }
    return image;
}

template <typename T>
double PlainColumnMean(const test_support::test_raster& image, int x, int c)
{
    double sum = 0;
    for (int y = 0; y < image.desc.size.y; ++y) {
        T v;
        std::memcpy(&v, image.at(x, y, c), sizeof v);
        sum += v;
    }
    return sum / image.desc.size.y;
}

} // namespace vistaro_test
