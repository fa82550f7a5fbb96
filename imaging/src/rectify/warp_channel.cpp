// Bilinear resampling of one channel through a per-column warp table.
#include "rectify/warp_channel.h"

#include <cmath>
#include <type_traits>
#include <vector>

#include <qxapi/qxapi_exception.h>

namespace qxapi {

namespace {

// A row displacement beyond this never lands in an image.
constexpr double MaxRowShift = 1 << 30;

// Float passes through unchanged. Other types go through int, truncating toward zero and keeping
// the low bits on narrowing: 300.7 stores 44 in 8 bits (300 - 256).
template <typename T>
T StoreSample(float v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return static_cast<T>(static_cast<int>(v)); // toward zero, low 8 bits
}

// Checks both descriptors and the table length before any write, then warps every row in one call
// that plans the columns itself.
template <typename T>
void WarpChannel(const raster_descriptor_t& source, const raster_descriptor_t& destination, const WarpTable& table,
                 double rowScale, const char* name)
{
    if (!DescribesSamples<T>(source) || !DescribesSamples<T>(destination))
        QXAPI_THROW(std::string(name) + ": unsupported source or destination");
    if (table.size() < static_cast<std::size_t>(destination.size.x))
        QXAPI_THROW(std::string(name) + ": warp table shorter than the destination");
    const SampleGrid<T> out = GridOf<T>(destination);
    const SampleGrid<const T> in = GridOf<const T>(source);
    WarpRows<T>(in, table, rowScale, out, 0, out.height);
}

} // namespace

template <typename T>
bool DescribesSamples(const raster_descriptor_t& d)
{
    using Sample = std::remove_const_t<T>;
    constexpr int bits = 8 * sizeof(Sample);
    const std::uint32_t encoding = std::is_floating_point_v<Sample> ? encoding_float : encoding_unsigned;
    // The sample width and encoding must match T: floating point for float, unsigned for uint8.
    if (d.bits_per_sample != bits || d.sample_encoding != encoding || d.channels < 1 || d.use_source)
        return false;
    if (d.size.x < 0 || d.size.y < 0)
        return false;
    // Pitches are in bits and must be whole samples. An interleaved 3-channel float image has
    // pixel pitch 96, which gives a step of 3.
    if (d.pixel_pitch <= 0 || d.line_pitch <= 0 || d.pixel_pitch % bits != 0 || d.line_pitch % bits != 0)
        return false;
    // An empty image passes without memory.
    return d.data != nullptr || d.size.x == 0 || d.size.y == 0;
}

template <typename T>
SampleGrid<T> GridOf(const raster_descriptor_t& d)
{
    using Sample = std::remove_const_t<T>;
    constexpr int bits = 8 * sizeof(Sample);
    SampleGrid<T> grid;
    grid.origin = reinterpret_cast<T*>(d.data);
    // Steps count samples: an 8-bit 4-channel image with pixel pitch 32 steps 4 samples per pixel.
    grid.pixelStep = d.pixel_pitch / bits;
    grid.lineStep = d.line_pitch / bits;
    grid.width = d.size.x;
    grid.height = d.size.y;
    return grid;
}

// sx = j + dx is range-tested in double before it becomes an int: for a
// source at least 2 wide, g = trunc(sx) >= 0 and g + 1 < width <=>
// -1 < sx < width - 1; NaN fails.
template <typename T>
std::vector<ColumnPlan> PlanColumns(const SampleGrid<const T>& source, const WarpTable& table, int width)
{
    // Column g + 1 must exist, so sx must stay below width - 1. In a 1024-wide source, sx 1022.5
    // gives g 1022 and reads column 1023.
    const double limit = source.width - 1.0;
    std::vector<ColumnPlan> plan(static_cast<std::size_t>(width));
    for (int j = 0; j < width; ++j) {
        const auto& entry = table[static_cast<std::size_t>(j)];
        ColumnPlan& c = plan[static_cast<std::size_t>(j)];
        const double sx = j + entry.x;
        c.dy = entry.y;
        // The dy bound also limits rowBase. NaN fails every comparison and leaves the column
        // invalid.
        c.valid = sx > -1.0 && sx < limit && c.dy > -MaxRowShift && c.dy < MaxRowShift;
        if (!c.valid) {
            // Invalid columns are reset to a value-initialised plan with valid false, and nothing
            // else in them is read.
            c = ColumnPlan{};
            continue;
        }
        // This is trunc, not floor: sx -0.25 gives g 0 and fx -0.25, so columns 0 and 1 get
        // horizontal weights 1.25 and -0.25.
        const int g = static_cast<int>(sx);
        c.fx = sx - g;
        c.column = g * source.pixelStep;
        // Rows use floor so that one weight set serves every row with sy >= 0. For example, dy
        // -2.3 gives rowBase -3 and fy 0.7, and row 5 reads h 2, which equals trunc(2.7).
        const double floor_dy = std::floor(c.dy);
        const double fy = c.dy - floor_dy;
        c.rowBase = static_cast<std::ptrdiff_t>(floor_dy);
        // This is precomputed so the unscaled loop adds only the row offset per sample.
        c.offset = c.rowBase * source.lineStep + c.column;
        c.w00 = static_cast<float>((1.0 - c.fx) * (1.0 - fy));
        c.w01 = static_cast<float>((1.0 - c.fx) * fy);
        c.w10 = static_cast<float>((1.0 - fy) * c.fx);
        c.w11 = static_cast<float>(fy * c.fx);
    }
    return plan;
}

template <typename T>
void WarpRows(const SampleGrid<const T>& source, const WarpTable& table, double rowScale, const SampleGrid<T>& rows,
              int firstRow, int endRow)
{
    // Plans the columns once for all rows, then delegates.
    WarpRows<T>(source, PlanColumns<T>(source, table, rows.width), rowScale, rows, firstRow, endRow);
}

template <typename T>
void WarpRows(const SampleGrid<const T>& source, const std::vector<ColumnPlan>& plan, double rowScale,
              const SampleGrid<T>& rows, int firstRow, int endRow)
{
    // Every sample needs two source columns and two source rows.
    if (source.width < 2 || source.height < 2)
        return;
    const std::ptrdiff_t down = source.lineStep;
    const std::ptrdiff_t right = source.pixelStep;
    const ColumnPlan* columns = plan.data();
    const double y_limit = source.height - 1.0;

    // The sample at (c.fx, sy) from the weights computed here.
    auto interpolate = [&](const ColumnPlan& c, double sy, T* out) {
        // Positions outside (-1, height - 1), NaN included, leave the output sample untouched.
        if (!(sy > -1.0 && sy < y_limit))
            return;
        const int h = static_cast<int>(sy);
        const double fx = c.fx;
        const double fy = sy - h;
        const float w00 = static_cast<float>((1.0 - fx) * (1.0 - fy));
        const float w01 = static_cast<float>((1.0 - fx) * fy);
        const float w10 = static_cast<float>((1.0 - fy) * fx);
        const float w11 = static_cast<float>(fy * fx);
        const T* p = source.origin + h * down + c.column;
        *out = StoreSample<T>(w00 * static_cast<float>(p[0]) + w01 * static_cast<float>(p[down]) +
                              w10 * static_cast<float>(p[right]) + w11 * static_cast<float>(p[down + right]));
    };

    // With a scale, the row fraction changes from row to row. So every valid sample is
    // interpolated here, and the plan's weights are not used.
    if (rowScale != 1.0) {
        for (int i = firstRow; i < endRow; ++i) {
            // rows addresses destination row firstRow, so output row i lies (i - firstRow) lines
            // from its origin.
            T* out = rows.origin + static_cast<std::ptrdiff_t>(i - firstRow) * rows.lineStep;
            for (int j = 0; j < rows.width; ++j)
                if (columns[j].valid)
                    interpolate(columns[j], (i + columns[j].dy) * rowScale, out + j * rows.pixelStep);
        }
        return;
    }

    const std::ptrdiff_t last_top = source.height - 2; // h + 1 < height
    for (int i = firstRow; i < endRow; ++i) {
        T* out = rows.origin + static_cast<std::ptrdiff_t>(i - firstRow) * rows.lineStep;
        // With a row scale of 1, row i's offset plus the column's precomputed offset addresses (g,
        // h) directly.
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(i) * down;
        for (int j = 0; j < rows.width; ++j) {
            const ColumnPlan& c = columns[j];
            const std::ptrdiff_t h = i + c.rowBase;
            // Rows whose top neighbour lies in [0, height - 2] use the column's weights and
            // offset.
            if (c.valid && h >= 0 && h <= last_top) {
                const T* p = source.origin + (row + c.offset);
                out[j * rows.pixelStep] = StoreSample<T>(c.w00 * static_cast<float>(p[0]) +
                                                         c.w01 * static_cast<float>(p[down]) +
                                                         c.w10 * static_cast<float>(p[right]) +
                                                         c.w11 * static_cast<float>(p[down + right]));
            } else if (c.valid && h == -1) {
                // h -1 means sy is in [-1, 0). interpolate takes sy in (-1, 0) with h 0 and a
                // negative fy: for example, dy -5.4 at row 5 gives sy -0.4. Rows with sy exactly
                // -1, h below -1 or h above last_top are not written.
                interpolate(c, i + c.dy, out + j * rows.pixelStep);
            }
        }
    }
}

void WarpChannelFloat(const raster_descriptor_t& source, const raster_descriptor_t& destination,
                      const WarpTable& table, const double& rowScale)
{
    WarpChannel<float>(source, destination, table, rowScale, "WarpChannelFloat");
}

void WarpChannel8(const raster_descriptor_t& source, const raster_descriptor_t& destination, const WarpTable& table,
                  const double& rowScale)
{
    WarpChannel<std::uint8_t>(source, destination, table, rowScale, "WarpChannel8");
}

// The templates are defined only in this file, so these lines instantiate the float and uint8
// versions that other files link against.
template bool DescribesSamples<float>(const raster_descriptor_t&);
template bool DescribesSamples<std::uint8_t>(const raster_descriptor_t&);
template SampleGrid<float> GridOf<float>(const raster_descriptor_t&);
template SampleGrid<std::uint8_t> GridOf<std::uint8_t>(const raster_descriptor_t&);
template SampleGrid<const float> GridOf<const float>(const raster_descriptor_t&);
template SampleGrid<const std::uint8_t> GridOf<const std::uint8_t>(const raster_descriptor_t&);
template std::vector<ColumnPlan> PlanColumns<float>(const SampleGrid<const float>&, const WarpTable&, int);
template std::vector<ColumnPlan> PlanColumns<std::uint8_t>(const SampleGrid<const std::uint8_t>&, const WarpTable&,
                                                           int);
template void WarpRows<float>(const SampleGrid<const float>&, const WarpTable&, double, const SampleGrid<float>&, int,
                              int);
template void WarpRows<std::uint8_t>(const SampleGrid<const std::uint8_t>&, const WarpTable&, double,
                                     const SampleGrid<std::uint8_t>&, int, int);
template void WarpRows<float>(const SampleGrid<const float>&, const std::vector<ColumnPlan>&, double,
                              const SampleGrid<float>&, int, int);
template void WarpRows<std::uint8_t>(const SampleGrid<const std::uint8_t>&, const std::vector<ColumnPlan>&, double,
                                     const SampleGrid<std::uint8_t>&, int, int);

} // namespace qxapi
