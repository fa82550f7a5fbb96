#include <lattix/warp2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <platform/clock.h>
#include <platform/trace.h>

#include "algorithms/warp2_field_impl.h"
#include "algorithms/warp_lut.h"
#include "algorithms/warp_simd.h"

namespace {

// Fixed point with 17 fractional bits: v >> 17 is the whole part, (v >> 9) &
// 255 the 8-bit fraction.
constexpr double fixed_one = 131072.0;
// Displacements from here on would not fit the 32-bit fixed point.
constexpr double displacement_limit = 16384.0;

// Displacement and its change per column at a segment's first column.
struct warp2_segment_t {
    std::int32_t x0;
    std::int32_t y0;
    std::int32_t step_x;
    std::int32_t step_y;
};

// Destination columns resampled (both included) and source rows touched.
struct warp2_row_t {
    std::int32_t first_column;
    std::int32_t last_column;
    std::int32_t min_src_row;
    std::int32_t max_src_row;
};

bool to_fixed(double v, std::int32_t& out)
{
    // Rounding may still carry a value just below the limit out of 32 bits.
    const double fixed = v * fixed_one + 0.5;
    if (!(std::abs(v) < displacement_limit) || !(fixed < 2147483648.0))
        return false;
    out = static_cast<std::int32_t>(fixed);
    return true;
}

bool to_int(double v, int& out)
{
    if (!(std::abs(v) < 1073741824.0))
        return false;
    out = static_cast<int>(v);
    return true;
}

raster_descriptor_t sized_descriptor(const libutil::vector2t_t<int>& size)
{
    raster_descriptor_t d;
    d.size = size;
    return d;
}

} // namespace

struct impl_warp2_t {
    impl_warp2_field_t field_copy;
    raster_descriptor_t dst_raster;
    raster_descriptor_t src_raster;
    bool scaled = false;
    bool mirror_h = false;
    bool mirror_v = false;
    std::vector<warp2_row_t> rows;         // one per destination row; empty until prepared
    std::vector<warp2_segment_t> segments; // gw - 1 per row, row after row
    libutil::vector2t_t<double> scale{0.0, 0.0};
    libutil::vector2t_t<int> src_offset{0, 0};
    libutil::vector2t_t<int> area{0, 0};
    int cell = 0;         // columns per segment (the last one runs to the row's end)
    int row_segments = 0; // gw - 1

    explicit impl_warp2_t(const impl_warp2_field_t& field) : field_copy(field) {}
    impl_warp2_t(const impl_warp2_t&) = default;
    virtual ~impl_warp2_t() = default;

    bool prepared() const { return !rows.empty(); }
    int prepare();
    unsigned validate(const raster_descriptor_t& src, const raster_descriptor_t& dst, bool line_buffer) const;
    unsigned run(const raster_descriptor_t& src, const raster_descriptor_t& dst, int first_row, int last_row,
                 unsigned char* line_buffer, bool general, bool modulo, unsigned row_mask);

private:
    bool compute_row(int a, double ssx, double ssy);
    void interpolate_rows(int g, int f);
    void find_ranges();
};

bool impl_warp2_t::compute_row(int a, double ssx, double ssy)
{
    int y = 0;
    if (!to_int(std::trunc(ssy * a) + src_offset.y, y))
        return false;
    if (mirror_v)
        y = src_raster.size.y - y;
    const double first_term_y = ssy * a - a;

    auto displacement = [&](int c, double& dx, double& dy) {
        int x = 0;
        libutil::vector2t_t<double> o{0.0, 0.0};
        if (!to_int(std::trunc(ssx * c) + src_offset.x, x) || !field_copy.interpolate(area, {x, y}, o))
            return false;
        dx = (ssx * c - c) + o.x;
        dy = first_term_y + o.y;
        return true;
    };

    const int width = dst_raster.size.x;
    warp2_segment_t* seg = &segments[static_cast<std::size_t>(a) * row_segments];
    for (int s = 0; s < row_segments; ++s, ++seg) {
        const int c0 = s * cell;
        const int c1 = s == row_segments - 1 ? width - 1 : c0 + cell - 1;
        double dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0;
        if (!displacement(c0, dx0, dy0) || !displacement(c1, dx1, dy1))
            return false;
        // Divided by the segment's column count: its last column stops one
        // step short of dx(c1).
        const double k = 1.0 / (c1 - c0 + 1);
        if (!to_fixed(dx0, seg->x0) || !to_fixed(dy0, seg->y0) || !to_fixed(k * (dx1 - dx0), seg->step_x) ||
            !to_fixed(k * (dy1 - dy0), seg->step_y))
            return false;
    }
    return true;
}

void impl_warp2_t::interpolate_rows(int g, int f)
{
    const double dm = 1.0 / (f - g);
    const auto blend = [](std::int32_t vg, std::int32_t vf, double m) {
        return static_cast<std::int32_t>((vg * (1.0 / fixed_one) * (1.0 - m) + vf * (1.0 / fixed_one) * m) * fixed_one);
    };
    const warp2_segment_t* sg = &segments[static_cast<std::size_t>(g) * row_segments];
    const warp2_segment_t* sf = &segments[static_cast<std::size_t>(f) * row_segments];
    double m = dm;
    for (int r = g + 1; r < f; ++r, m += dm) {
        warp2_segment_t* out = &segments[static_cast<std::size_t>(r) * row_segments];
        for (int s = 0; s < row_segments; ++s)
            out[s] = {blend(sg[s].x0, sf[s].x0, m), blend(sg[s].y0, sf[s].y0, m),
                      blend(sg[s].step_x, sf[s].step_x, m), blend(sg[s].step_y, sf[s].step_y, m)};
    }
}

void impl_warp2_t::find_ranges()
{
    const int width = dst_raster.size.x;
    const int src_w = src_raster.size.x;
    const int src_h = src_raster.size.y;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        warp2_row_t& row = rows[static_cast<std::size_t>(i)];
        const warp2_segment_t* seg = &segments[static_cast<std::size_t>(i) * row_segments];
        bool inside = false;
        for (int s = 0; s < row_segments; ++s) {
            const int j_end = s == row_segments - 1 ? width : (s + 1) * cell;
            std::uint32_t x = static_cast<std::uint32_t>(seg[s].x0);
            std::uint32_t y = static_cast<std::uint32_t>(seg[s].y0);
            for (int j = s * cell; j < j_end; ++j) {
                const int c = j + (static_cast<std::int32_t>(x) >> 17);
                const int r = i + (static_cast<std::int32_t>(y) >> 17);
                row.min_src_row = std::min(row.min_src_row, r);
                row.max_src_row = std::max(row.max_src_row, r + 1);
                const bool now_inside = c >= 0 && r >= 0 && c + 1 < src_w && r + 1 < src_h;
                if (now_inside && !inside)
                    row.first_column = j;
                else if (!now_inside && inside)
                    row.last_column = j - 1;
                inside = now_inside;
                x += static_cast<std::uint32_t>(seg[s].step_x);
                y += static_cast<std::uint32_t>(seg[s].step_y);
            }
        }
    }
}

int impl_warp2_t::prepare()
{
    rows.clear();
    segments.clear();
    const int width = dst_raster.size.x;
    const int height = dst_raster.size.y;
    const int gw = field_copy.size.x;
    const int gh = field_copy.size.y;
    if (width <= 0 || height <= 0 || gw <= 1 || gh <= 1 || width < gw - 1 || area.x <= gw || area.y <= gh)
        return 1;

    double ssx = 1.0;
    double ssy = 1.0;
    if (scaled) {
        if (scale.x > 0) {
            if (!std::isfinite(scale.x) || !std::isfinite(scale.y) || scale.y == 0)
                return 1;
            ssx = 1.0 / scale.x;
            ssy = 1.0 / scale.y;
        } else {
            ssx = static_cast<double>(src_raster.size.x) / width;
            ssy = static_cast<double>(src_raster.size.y) / height;
        }
    }

    row_segments = gw - 1;
    cell = static_cast<int>(static_cast<unsigned>(width) / static_cast<unsigned>(gw - 1));
    std::vector<warp2_row_t> fresh(static_cast<std::size_t>(height), {width - 1, width - 1, 1000000, -1000000});
    segments.assign(static_cast<std::size_t>(height) * row_segments, {0, 0, 0, 0});

    int step = height / gh;
    if (step <= 3)
        step = 1;
    bool ok = true;
    for (int a = 0; ok && a < height; a += step)
        ok = compute_row(a, ssx, ssy);
    if (ok && step > 1) {
        ok = compute_row(height - 1, ssx, ssy);
        for (int g = 0; ok && g < height - 1; g += step)
            interpolate_rows(g, g + step < height ? g + step : height - 1);
    }
    if (!ok) {
        segments.clear();
        return 1;
    }

    rows.swap(fresh);
    const std::uint32_t start = platform::MillisecondClock();
    find_ranges();
    const std::uint32_t elapsed = platform::MillisecondClock() - start;
    if (platform::TraceEnabled()) {
        char line[32];
        std::snprintf(line, sizeof line, "t1: %u\n", elapsed);
        platform::Trace(line);
    }
    return 0;
}

// A destination without memory is only geometry: rows then go to the line
// buffer (a line-scan destination).
unsigned impl_warp2_t::validate(const raster_descriptor_t& src, const raster_descriptor_t& dst, bool line_buffer) const
{
    unsigned code = 0;
    if (src.size.x != src_raster.size.x || src.size.y != src_raster.size.y || dst.size.x != dst_raster.size.x ||
        dst.size.y != dst_raster.size.y)
        code = 1;
    if (src.bits_per_sample != 8)
        code = 2;
    if (src.sample_encoding != encoding_unsigned)
        code = 3;
    if (src.channels != 1 && src.channels != 3)
        code = 4;
    if (dst.bits_per_sample != src.bits_per_sample || dst.sample_encoding != src.sample_encoding ||
        dst.channels != src.channels)
        code = 5;
    if (code != 0)
        return code;
    if (!prepared() || !src.data || (!dst.data && !line_buffer) || src.channels != 1)
        return 1;
    return 0;
}

namespace {

// Source lines a wrapped ring row may look up in a table.
constexpr std::int64_t max_table_lines = 256;

// One destination row of a resampling kernel per pixel stepping (SrcPx /
// DstPx bytes, 0: taken from the descriptors), ring addressing and weight
// table. Without ring addressing source row r lies at line r + shift; with
// it at ring line r & row_mask, looked up in `lines` (lines[r - shift], up
// to the row's last source row) when given.
template <int SrcPx, int DstPx, bool Wrapped, bool Lut>
void resample_row(const warp2_row_t& row, const warp2_segment_t* segments, int row_segments, int cell, int i,
                  const raster_descriptor_t& src, const raster_descriptor_t& dst, unsigned char* out,
                  std::ptrdiff_t shift, unsigned row_mask, const std::uint16_t* lut,
                  const unsigned char* const* lines)
{
    const std::ptrdiff_t src_line = src.line_pitch / 8;
    const std::ptrdiff_t src_px = SrcPx ? SrcPx : src.pixel_pitch / 8;
    const std::ptrdiff_t dst_px = DstPx ? DstPx : dst.pixel_pitch / 8;
    const unsigned char* const base = src.data;

    int j = row.first_column;
    int s = std::min(j / cell, row_segments - 1);
    const warp2_segment_t* seg = segments + s;
    std::uint32_t x = static_cast<std::uint32_t>(seg->x0) +
                      static_cast<std::uint32_t>(j - s * cell) * static_cast<std::uint32_t>(seg->step_x);
    std::uint32_t y = static_cast<std::uint32_t>(seg->y0) +
                      static_cast<std::uint32_t>(j - s * cell) * static_cast<std::uint32_t>(seg->step_y);
    for (;;) {
        const int seg_last = s == row_segments - 1 ? row.last_column : std::min(row.last_column, s * cell + cell - 1);
        const std::uint32_t step_x = static_cast<std::uint32_t>(seg->step_x);
        const std::uint32_t step_y = static_cast<std::uint32_t>(seg->step_y);
        for (; j <= seg_last; ++j) {
            const std::int32_t xs = static_cast<std::int32_t>(x);
            const std::int32_t ys = static_cast<std::int32_t>(y);
            const int c = j + (xs >> 17);
            const int r = i + (ys >> 17);
            std::uint32_t fx = static_cast<std::uint32_t>(xs >> 9) & 255u;
            std::uint32_t fy = static_cast<std::uint32_t>(ys >> 9) & 255u;
            if constexpr (Lut) {
                fx = lut[fx];
                fy = lut[fy];
            }
            const unsigned char* p0;
            const unsigned char* p1;
            if constexpr (Wrapped) {
                if (lines) {
                    p0 = lines[r - shift];
                    p1 = lines[r - shift + 1];
                } else {
                    p0 = base + static_cast<std::ptrdiff_t>(static_cast<unsigned>(r) & row_mask) * src_line;
                    p1 = base + static_cast<std::ptrdiff_t>(static_cast<unsigned>(r + 1) & row_mask) * src_line;
                }
            } else {
                p0 = base + (r + shift) * src_line;
                p1 = p0 + src_line;
            }
            p0 += c * src_px;
            p1 += c * src_px;
            const std::uint32_t top = p0[0] * (255u - fx) + p0[src_px] * fx;
            const std::uint32_t bottom = p1[0] * (255u - fx) + p1[src_px] * fx;
            *out = static_cast<unsigned char>((top * (255u - fy) + bottom * fy) / 65025u);
            out += dst_px;
            x += step_x;
            y += step_y;
        }
        if (j > row.last_column)
            break;
        ++s;
        ++seg;
        x = static_cast<std::uint32_t>(seg->x0);
        y = static_cast<std::uint32_t>(seg->y0);
    }
}

// The constants of the grey AVX2 kernel for one destination row i. Source
// row r lies at line r + shift, or with wrapping at line r & row_mask.
struct grey_lanes_t {
    __m256i lane;
    __m256i byte;
    __m256i line;      // source line pitch in bytes
    __m256i row;       // i, plus shift without wrapping
    __m256i mask;      // row_mask
    __m256i last_word; // the last column whose four bytes lie inside a line
    __m256i widen;     // each lane's two low bytes to 16-bit halves
    __m256i order;     // the two dwords of packed bytes to the front
    __m256 divisor;
    const unsigned char* base; // the source
    std::ptrdiff_t line_bytes;
    unsigned row_mask;
    int last_run; // the last column from which 16 bytes lie inside a line
    const std::int32_t* lut;
};

// Eight values of columns j.. at fixed-point positions vx, vy, as the low
// 8 bytes; only the lanes of `valid` read the source (all of them unless
// Tail). The same integer arithmetic as resample_row's to the bit.
template <bool Wrapped, bool Lut, bool Tail>
__attribute__((target("avx2"), always_inline)) inline __m128i grey_eight(const grey_lanes_t& k, int j, __m256i vx,
                                                                         __m256i vy, __m256i valid)
{
    const __m256i c = _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(j), k.lane), _mm256_srai_epi32(vx, 17));
    const __m256i r = _mm256_add_epi32(k.row, _mm256_srai_epi32(vy, 17));
    __m256i fx = _mm256_and_si256(_mm256_srli_epi32(vx, 9), k.byte);
    __m256i fy = _mm256_and_si256(_mm256_srli_epi32(vy, 9), k.byte);
    if constexpr (Lut) {
        fx = _mm256_i32gather_epi32(k.lut, fx, 4);
        fy = _mm256_i32gather_epi32(k.lut, fy, 4);
    }
    // Each lane's pixel pairs of both rows as 16-bit halves.
    __m256i p0;
    __m256i p1;
    // Lanes on one source row whose pairs lie within 16 bytes from the
    // first lane's (a smooth field, mostly): two loads.
    const int c0 = _mm256_cvtsi256_si32(c);
    const int r0 = _mm256_cvtsi256_si32(r);
    const __m256i at = _mm256_sub_epi32(c, _mm256_set1_epi32(c0));
    const __m256i fourteen = _mm256_set1_epi32(14);
    const __m256i together = _mm256_and_si256(_mm256_cmpeq_epi32(r, _mm256_set1_epi32(r0)),
                                              _mm256_cmpeq_epi32(_mm256_max_epu32(at, fourteen), fourteen));
    if (!Tail && c0 <= k.last_run && _mm256_movemask_epi8(together) == -1) {
        const std::ptrdiff_t line0 = Wrapped ? static_cast<std::ptrdiff_t>(static_cast<unsigned>(r0) & k.row_mask) : r0;
        const std::ptrdiff_t line1 =
            Wrapped ? static_cast<std::ptrdiff_t>(static_cast<unsigned>(r0 + 1) & k.row_mask) : line0 + 1;
        const __m256i top = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.base + line0 * k.line_bytes + c0)));
        const __m256i bottom = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.base + line1 * k.line_bytes + c0)));
        // Bytes at, zero, at + 1, zero of each lane.
        const __m256i pick = _mm256_add_epi32(_mm256_or_si256(at, _mm256_slli_epi32(at, 16)),
                                              _mm256_set1_epi32(static_cast<int>(0x80018000u)));
        p0 = _mm256_shuffle_epi8(top, pick);
        p1 = _mm256_shuffle_epi8(bottom, pick);
    } else {
        // Four bytes from a column that keeps them inside the line, shifted
        // down to the pixel pair.
        const __m256i word = _mm256_min_epi32(c, k.last_word);
        const __m256i down = _mm256_slli_epi32(_mm256_sub_epi32(c, word), 3);
        __m256i top;
        __m256i bottom;
        if constexpr (Wrapped) {
            const __m256i next = _mm256_add_epi32(r, _mm256_set1_epi32(1));
            top = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(r, k.mask), k.line), word);
            bottom = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(next, k.mask), k.line), word);
        } else {
            top = _mm256_add_epi32(_mm256_mullo_epi32(r, k.line), word);
            bottom = _mm256_add_epi32(top, k.line);
        }
        const int* words = reinterpret_cast<const int*>(k.base);
        const __m256i zero = _mm256_setzero_si256();
        p0 = _mm256_shuffle_epi8(
            _mm256_srlv_epi32(_mm256_mask_i32gather_epi32(zero, words, top, valid, 1), down), k.widen);
        p1 = _mm256_shuffle_epi8(
            _mm256_srlv_epi32(_mm256_mask_i32gather_epi32(zero, words, bottom, valid, 1), down), k.widen);
    }
    // (255 - fx, fx) pairs: p[0] (255 - fx) + p[1] fx of each row.
    const __m256i wx = _mm256_or_si256(_mm256_sub_epi32(k.byte, fx), _mm256_slli_epi32(fx, 16));
    const __m256i t = _mm256_madd_epi16(p0, wx);
    const __m256i b = _mm256_madd_epi16(p1, wx);
    const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(t, _mm256_sub_epi32(k.byte, fy)), _mm256_mullo_epi32(b, fy));
    // The sum is below 2^24, so exact in float, and its correctly rounded
    // quotient truncates to sum / 65025: a remainder keeps the quotient at
    // least 1 / 65025 below the next whole number, more than half a float
    // step below 256.
    const __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sum), k.divisor));
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(q, q), _mm256_setzero_si256());
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, k.order));
}

// resample_row's grey form (one-byte pixels) eight columns at a time with
// AVX2 gathers. Source row r lies at line r + shift, or with Wrapped at line
// r & row_mask; line byte offsets plus a column fit 32 bits, the source is
// at least 4 columns wide and `lut` is the weight table widened to 32 bits.
template <bool Wrapped, bool Lut>
__attribute__((target("avx2"))) void grey_row_avx2(const warp2_row_t& row, const warp2_segment_t* segments,
                                                   int row_segments, int cell, int i, const unsigned char* base,
                                                   std::int32_t src_line, int src_width, unsigned char* out,
                                                   std::int32_t shift, unsigned row_mask, const std::int32_t* lut)
{
    const grey_lanes_t k{
        warp_lane_index(),
        _mm256_set1_epi32(255),
        _mm256_set1_epi32(src_line),
        _mm256_set1_epi32(Wrapped ? i : i + shift),
        _mm256_set1_epi32(static_cast<int>(row_mask)),
        _mm256_set1_epi32(src_width - 4),
        _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1, 1, -1, 4, -1, 5, -1, 8, -1,
                         9, -1, 12, -1, 13, -1),
        _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1),
        _mm256_set1_ps(65025.0f),
        base,
        src_line,
        row_mask,
        src_width - 16,
        lut,
    };
    const __m256i all = _mm256_set1_epi32(-1);
    int j = row.first_column;
    int s = std::min(j / cell, row_segments - 1);
    const warp2_segment_t* seg = segments + s;
    for (;;) {
        const int seg_last = s == row_segments - 1 ? row.last_column : std::min(row.last_column, s * cell + cell - 1);
        const std::uint32_t step_x = static_cast<std::uint32_t>(seg->step_x);
        const std::uint32_t step_y = static_cast<std::uint32_t>(seg->step_y);
        const std::uint32_t along = static_cast<std::uint32_t>(j - s * cell);
        __m256i vx = warp_lane_positions(static_cast<std::uint32_t>(seg->x0) + along * step_x, step_x);
        __m256i vy = warp_lane_positions(static_cast<std::uint32_t>(seg->y0) + along * step_y, step_y);
        const __m256i step8_x = _mm256_set1_epi32(static_cast<int>(step_x * 8));
        const __m256i step8_y = _mm256_set1_epi32(static_cast<int>(step_y * 8));
        for (; j + 8 <= seg_last + 1; j += 8, out += 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), grey_eight<Wrapped, Lut, false>(k, j, vx, vy, all));
            vx = _mm256_add_epi32(vx, step8_x);
            vy = _mm256_add_epi32(vy, step8_y);
        }
        if (j <= seg_last) {
            const int n = seg_last + 1 - j;
            const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), k.lane);
            const long long v = _mm_cvtsi128_si64(grey_eight<Wrapped, Lut, true>(k, j, vx, vy, valid));
            std::memcpy(out, &v, static_cast<std::size_t>(n));
            j += n;
            out += n;
        }
        if (j > row.last_column)
            break;
        ++s;
        ++seg;
    }
}

// Whether the ring lines of every source row a destination row reads follow
// each other without wrapping: then row r lies at ring line r + shift.
bool unwrapped_ring_rows(const warp2_row_t& row, unsigned row_mask, std::ptrdiff_t& shift)
{
    const std::int64_t lo = row.min_src_row;
    const std::int64_t hi = row.max_src_row;
    if ((row_mask & (row_mask + 1u)) != 0 || hi < lo)
        return false;
    const std::int64_t first = static_cast<unsigned>(row.min_src_row) & row_mask;
    if (first + (hi - lo) > static_cast<std::int64_t>(row_mask))
        return false;
    shift = static_cast<std::ptrdiff_t>(first - lo);
    return true;
}

// The resampling kernels over rows [first_row, last_row]; with ring
// addressing, rows whose ring lines do not wrap take the plain addressing.
template <int SrcPx, int DstPx, bool Modulo, bool Lut>
void resample(const std::vector<warp2_row_t>& rows, const std::vector<warp2_segment_t>& segments, int row_segments,
              int cell, const raster_descriptor_t& src, const raster_descriptor_t& dst, int first_row, int last_row,
              unsigned char* line_buffer, unsigned row_mask, const std::uint16_t* lut)
{
    const std::ptrdiff_t dst_line = dst.line_pitch / 8;
    const std::ptrdiff_t dst_px = DstPx ? DstPx : dst.pixel_pitch / 8;
    const unsigned char* lines[max_table_lines + 1];
    // The grey kernel's vector form addresses the source lines it may read
    // (ring lines r & row_mask lie at most row_mask apart) with 32-bit byte
    // offsets.
    bool vector = false;
    std::int32_t lut32[256];
    if constexpr (SrcPx == 1 && DstPx == 1) {
        const std::int64_t line_bytes = std::abs(static_cast<std::int64_t>(src.line_pitch / 8));
        const std::int64_t reach = Modulo ? std::min<std::int64_t>(src.size.y, std::int64_t{row_mask} + 1) : src.size.y;
        vector = warp_has_avx2() && src.size.x >= 4 && (reach + 1) * line_bytes + src.size.x <= INT32_MAX;
        if constexpr (Lut)
            std::copy_n(lut, 256, lut32);
    }
    for (int i = first_row; i <= last_row; ++i) {
        const warp2_row_t& row = rows[static_cast<std::size_t>(i)];
        if (row.last_column <= row.first_column)
            continue;
        unsigned char* out = (line_buffer ? line_buffer : dst.data + i * dst_line) + row.first_column * dst_px;
        const warp2_segment_t* row_segs = &segments[static_cast<std::size_t>(i) * row_segments];
        std::ptrdiff_t shift = 0;
        const bool unwrapped = !Modulo || unwrapped_ring_rows(row, row_mask, shift);
        if (vector) {
            const auto kernel = unwrapped ? grey_row_avx2<false, Lut> : grey_row_avx2<true, Lut>;
            kernel(row, row_segs, row_segments, cell, i, src.data, static_cast<std::int32_t>(src.line_pitch / 8),
                   src.size.x, out, static_cast<std::int32_t>(shift), row_mask, lut32);
            continue;
        }
        if (unwrapped) {
            resample_row<SrcPx, DstPx, false, Lut>(row, row_segs, row_segments, cell, i, src, dst, out, shift,
                                                   row_mask, lut, nullptr);
            continue;
        }
        // The ring line of every source row the row reads, when they are few.
        const std::int64_t count = static_cast<std::int64_t>(row.max_src_row) - row.min_src_row + 1;
        const bool table = count >= 1 && count <= max_table_lines;
        for (std::int64_t k = 0; table && k < count; ++k)
            lines[k] = src.data + static_cast<std::ptrdiff_t>(static_cast<unsigned>(row.min_src_row + k) & row_mask) *
                                      (src.line_pitch / 8);
        resample_row<SrcPx, DstPx, true, Lut>(row, row_segs, row_segments, cell, i, src, dst, out,
                                              table ? row.min_src_row : 0, row_mask, lut, table ? lines : nullptr);
    }
}

} // namespace

unsigned impl_warp2_t::run(const raster_descriptor_t& src, const raster_descriptor_t& dst, int first_row,
                           int last_row, unsigned char* line_buffer, bool general, bool modulo, unsigned row_mask)
{
    const unsigned code = validate(src, dst, line_buffer != nullptr);
    if (code != 0)
        return code;
    first_row = std::max(first_row, 0);
    last_row = std::min(last_row, dst_raster.size.y - 1);
    if (last_row < first_row)
        return 0;

    // Pitches of one byte are the general path's pitch / 8 as a constant.
    const bool grey = src.pixel_pitch == 8 && dst.pixel_pitch == 8;
    const bool three = src.pixel_pitch == 24 && dst.pixel_pitch == 24;
    const auto args = [&](auto kernel, const std::uint16_t* lut) {
        kernel(rows, segments, row_segments, cell, src, dst, first_row, last_row, line_buffer, row_mask, lut);
    };
    if (modulo) {
        const std::uint16_t* lut = selected_warp_lut();
        if (lut)
            grey ? args(resample<1, 1, true, true>, lut) : args(resample<0, 0, true, true>, lut);
        else
            grey ? args(resample<1, 1, true, false>, nullptr) : args(resample<0, 0, true, false>, nullptr);
    } else if (grey) {
        args(resample<1, 1, false, false>, nullptr);
    } else if (three && !general) {
        args(resample<3, 3, false, false>, nullptr);
    } else {
        args(resample<0, 0, false, false>, nullptr);
    }
    return 0;
}

warp2_t::warp2_t(const warp2_field_t& field, const libutil::vector2t_t<int>& src_size,
                 const libutil::vector2t_t<int>& dst_size, bool scaled)
    : impl_(new impl_warp2_t(*field.impl_))
{
    impl_->src_raster = sized_descriptor(src_size);
    impl_->dst_raster = sized_descriptor(dst_size);
    impl_->scaled = scaled;
    impl_->area = dst_size;
    impl_->prepare();
}

warp2_t::warp2_t(const warp2_field_t& field, const raster_descriptor_t& src, const raster_descriptor_t& dst, bool)
    : impl_(new impl_warp2_t(*field.impl_))
{
    impl_->src_raster = src;
    impl_->dst_raster = dst;
    impl_->scaled = true;
    impl_->area = dst.size;
    impl_->prepare();
}

warp2_t::warp2_t(const warp2_field_t& field, const libutil::vector2t_t<int>& area,
                 const libutil::vector2t_t<int>& src_offset, const libutil::vector2t_t<int>& src_size,
                 const libutil::vector2t_t<int>& dst_size, bool scaled, bool prepare_now, bool,
                 const libutil::vector2t_t<double>& scale)
    : impl_(new impl_warp2_t(*field.impl_))
{
    impl_->src_raster = sized_descriptor(src_size);
    impl_->dst_raster = sized_descriptor(dst_size);
    impl_->scaled = scaled;
    impl_->area = area;
    impl_->src_offset = src_offset;
    impl_->scale = scale;
    if (prepare_now)
        impl_->prepare();
}

warp2_t::warp2_t(const warp2_t& other) : impl_(new impl_warp2_t(*other.impl_)) {}

warp2_t::~warp2_t()
{
    delete impl_;
}

int warp2_t::prepare()
{
    return impl_->prepare();
}

unsigned warp2_t::engage(const raster_descriptor_t& src, const raster_descriptor_t& dst)
{
    return impl_->run(src, dst, 0, dst.size.y - 1, nullptr, false, false, 0);
}

unsigned warp2_t::engage(const raster_descriptor_t& src, const raster_descriptor_t& dst, int first_row,
                         int last_row, unsigned char* line_buffer)
{
    return impl_->run(src, dst, first_row, last_row, line_buffer, true, false, 0);
}

unsigned warp2_t::engage()
{
    return engage(impl_->src_raster, impl_->dst_raster);
}

unsigned warp2_t::engage_modulo(const raster_descriptor_t& src, const raster_descriptor_t& dst, int first_row,
                                int last_row, unsigned row_mask, unsigned char* line_buffer)
{
    return impl_->run(src, dst, first_row, last_row, line_buffer, true, true, row_mask);
}

int warp2_t::get_src_input_range(unsigned row, int& min, int& max) const
{
    if (impl_->prepared() && row < impl_->rows.size()) {
        min = impl_->rows[row].min_src_row;
        max = impl_->rows[row].max_src_row;
    }
    return -1;
}

int warp2_t::set_mirror(bool horizontal, bool vertical)
{
    impl_->mirror_h = horizontal;
    impl_->mirror_v = vertical;
    return 0;
}

void* warp2_t::operator new(std::size_t size)
{
    return ::operator new(size);
}

void warp2_t::operator delete(void* p)
{
    ::operator delete(p);
}
