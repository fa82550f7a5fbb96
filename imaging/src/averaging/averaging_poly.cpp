// Polygon averaging: a scan-line fill and its summing kernels.
#include "averaging/averaging.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/api_error.h"
#include "averaging/averaging_samples.h"
#include "base/sample_types.h"

namespace qxapi {

namespace {

// Calls span(y, x0, x1) for the covered pixels x0 <= x < x1 of every row y.
// The bounding values start inside the image (minX = width - 1, maxX = 0,
// ...) and grow with the vertices; rows run from minY to maxY - 1 and spans
// are clipped to minX..maxX. Rows and spans are also clipped to the image,
// which changes nothing for polygons inside it. An edge crosses row y when
// y lies in (yi, yj] or (yj, yi]; its crossing is truncated toward zero.
template <typename Span>
void FillPolygon(const int* xy, int n, int width, int height, std::vector<int>& crossings, Span span)
{
    int minX = width - 1, maxX = 0, minY = height - 1, maxY = 0;
    for (int k = 0; k < n; ++k) {
        minX = std::min(minX, xy[2 * k]);
        maxX = std::max(maxX, xy[2 * k]);
        minY = std::min(minY, xy[2 * k + 1]);
        maxY = std::max(maxY, xy[2 * k + 1]);
    }
    const int lo = std::max(minX, 0);
    const int hi = std::min(maxX, width);
    const int firstRow = std::max(minY, 0);
    const int lastRow = std::min(maxY - 1, height - 1);
    // Crossings beyond -1 or width are held there: the truncation and the
    // clipping below give the same spans.
    const double leftmost = -1.0, rightmost = width;

    for (int y = firstRow; y <= lastRow; ++y) {
        const double row = y;
        crossings.clear();
        for (int i = 0, j = n - 1; i < n; j = i++) {
            const double xi = xy[2 * i], yi = xy[2 * i + 1];
            const double xj = xy[2 * j], yj = xy[2 * j + 1];
            if ((yi < row && row <= yj) || (yj < row && row <= yi)) {
                const double x = std::clamp(xi + (row - yi) * (xj - xi) / (yj - yi), leftmost, rightmost);
                crossings.push_back(static_cast<int>(x));
            }
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const int left = crossings[k], right = crossings[k + 1];
            if (left >= hi)
                break;
            if (right <= lo)
                continue;
            span(y, std::max(left, lo), std::min(right, hi));
        }
    }
}

using PolyKernel = std::vector<double> (*)(const raster_descriptor_t&, const int*, int, std::vector<int>&);

template <typename T>
std::vector<double> AveragePolyKernel(const raster_descriptor_t& d, const int* xy, int n, std::vector<int>& crossings)
{
    const int channels = d.channels;
    const std::ptrdiff_t pixel = d.pixel_pitch / 8;
    const std::ptrdiff_t channel = d.channel_pitch / 8;
    std::vector<double> sums(static_cast<std::size_t>(channels), 0.0);
    double* const s = sums.data();
    double count = 0.0;

    FillPolygon(xy, n, d.size.x, d.size.y, crossings, [&](int y, int x0, int x1) {
        const unsigned char* p = get_sl_pointer(d, y) + x0 * pixel;
        for (int x = x0; x < x1; ++x, p += pixel)
            for (int c = 0; c < channels; ++c)
                s[c] += LoadSample<T>(p + c * channel);
        count += x1 - x0;
    });

    if (count == 0.0)
        return {};
    for (double& sum : sums)
        sum /= count;
    return sums;
}

// Null for a sample format without a kernel.
PolyKernel ChoosePolyKernel(const raster_descriptor_t& d)
{
    return DispatchLenientSampleType<float, std::int16_t, std::uint16_t, std::uint8_t>(
        d, []<typename T>(SampleType<T>) -> PolyKernel { return &AveragePolyKernel<T>; },
        []() -> PolyKernel { return nullptr; });
}

} // namespace

std::vector<double> AveragePolygon(const raster_descriptor_t& d, const int* xy, int count, int* status)
{
    *status = Ok;
    if (count < 0 || count % 2 != 0 || (!xy && count > 0)) {
        *status = InvalidParameter;
        return {};
    }
    const PolyKernel kernel = ChoosePolyKernel(d);
    if (!kernel || !d.data || d.channels < 1) {
        *status = -1;
        return {};
    }
    const int n = count / 2;
    std::vector<int> crossings;
    crossings.reserve(static_cast<std::size_t>(n));
    std::vector<double> means = kernel(d, xy, n, crossings);
    if (means.empty())
        *status = InvalidROI;
    return means;
}

} // namespace qxapi
