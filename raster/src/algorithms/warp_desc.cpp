// The grid warp: line supports, preparation, valid region and the
// fixed-point bilinear resamplers.
#include <lattix/warp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "algorithms/warp_simd.h"

namespace {

using node_t = libutil::vector2t_t<double>;
using fixed_t = libutil::vector2t_t<int>;

// value * 131071 truncated toward zero, in the 32-bit wrapping arithmetic the
// resamplers follow a row with.
int to_fixed(double v)
{
    // Example: 2.5 becomes 327677; x >> 17 gives 2 and (x >> 9) & 255 gives 127. For -0.5 the
    // result is -65535, read as -1 plus 128/256.
    const double t = std::trunc(v * 131071.0);
    // NaN, infinities and magnitudes beyond the int64 range give 0 instead of an undefined
    // conversion.
    if (!(std::fabs(t) < 9.2e18))
        return 0;
    // Going through int64 and then uint32 keeps the low 32 bits, so large values wrap as in the
    // resamplers' row arithmetic.
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(t)));
}

// Nodes beyond this magnitude would not fit the 32-bit fixed point.
constexpr double node_limit = 16384.0;

// Columns j in [begin, end) of one row.
struct span_t {
    int begin;
    int end;
};

// A deep copy of a line support's arrays; the target is unchanged if an
// allocation fails.
template <typename S>
void copy_support(S& to, const S& from)
{
    using value_t = std::remove_pointer_t<decltype(to.start)>;
    // A negative segment count copies as two empty arrays.
    const auto n = static_cast<std::size_t>(std::max(from.segments, 0));
    // Both new arrays are allocated before the old ones are freed, so a throwing new leaves the
    // target intact.
    std::unique_ptr<value_t[]> start(new value_t[n]);
    std::unique_ptr<value_t[]> step(new value_t[n]);
    std::copy_n(from.start, n, start.get());
    std::copy_n(from.step, n, step.get());
    delete[] to.start;
    delete[] to.step;
    to.start = start.release();
    to.step = step.release();
    to.segments = from.segments;
}

// The part of a row's segment from column j on: columns [j, end), the
// first at (x, y), each next one step (sx, sy) further.
struct segment_run_t {
    int end;
    std::uint32_t x, y, sx, sy;
};

// Column j lies in segment j / cell_width at start + (j mod cell_width) *
// step, in 32-bit wrapping arithmetic.
inline segment_run_t segment_run(const line_support_i_t& s, int cell_width, int j, int j1)
{
    // Example: cell_width 8, j 19 and j1 30 give segment 2 and k 3. The run ends at column 24,
    // starting at start[2] + 3 * step[2].
    const int segment = j / cell_width;
    const int k = j - segment * cell_width;
    segment_run_t r;
    // The bound is computed in int64 so that (segment + 1) * cell_width cannot overflow near
    // INT_MAX.
    r.end = static_cast<int>(std::min<std::int64_t>(j1, static_cast<std::int64_t>(segment + 1) * cell_width));
    // The unsigned copies make the per-column adds wrap instead of overflowing a signed int.
    r.sx = static_cast<std::uint32_t>(s.step[segment].x);
    r.sy = static_cast<std::uint32_t>(s.step[segment].y);
    r.x = static_cast<std::uint32_t>(s.start[segment].x) + static_cast<std::uint32_t>(k) * r.sx;
    r.y = static_cast<std::uint32_t>(s.start[segment].y) + static_cast<std::uint32_t>(k) * r.sy;
    return r;
}

// Follows a row's fixed-point support over columns [j0, j1), calling
// f(j, x, y) with the position of each column.
template <typename F>
inline void follow_row(const line_support_i_t& s, int cell_width, int j0, int j1, F&& f)
{
    // Each outer pass finishes one segment. Adding the step per column reproduces segment_run's
    // start + k * step.
    int j = j0;
    while (j < j1) {
        segment_run_t r = segment_run(s, cell_width, j, j1);
        for (; j < r.end; ++j) {
            // Each caller reads the integer source offset as value >> 17 and an 8-bit fraction as
            // (value >> 9) & 255.
            f(j, static_cast<int>(r.x), static_cast<int>(r.y));
            r.x += r.sx;
            r.y += r.sy;
        }
    }
}

// The bilinear sum of a 2x2 block with 8-bit weights (scaled by 65025/65536).
inline unsigned char blend(unsigned p00, unsigned p10, unsigned p01, unsigned p11, unsigned fx, unsigned fy)
{
    // Example: with every corner at 255 the sum is 255 * 65025, and >> 16 gives 253. No
    // intermediate value exceeds 32 bits.
    const unsigned top = p00 * (255 - fx) + p10 * fx;
    const unsigned bottom = p01 * (255 - fx) + p11 * fx;
    return static_cast<unsigned char>((top * (255 - fy) + bottom * fy) >> 16);
}

// One colour pixel: the 2x2 block of 3-byte pixels at p, rows stride apart.
inline void blend_colour(const unsigned char* p, std::ptrdiff_t stride, unsigned fx, unsigned fy, unsigned char* o)
{
    // The three channels are consecutive bytes, and the right-hand pixel begins 3 bytes on.
    o[0] = blend(p[0], p[3], p[stride], p[stride + 3], fx, fy);
    o[1] = blend(p[1], p[4], p[stride + 1], p[stride + 4], fx, fy);
    o[2] = blend(p[2], p[5], p[stride + 2], p[stride + 5], fx, fy);
}

// The colour resampler over columns [j0, j1) of a row, eight columns at a
// time. base is the row's first source byte, out the row's first output
// byte; every block lies inside the image, and the image's byte offsets fit
// 32 bits. The four weights (255 - fx)(255 - fy), fx(255 - fy),
// (255 - fx)fy and fx fy give blend's sum exactly.
__attribute__((target("avx2"))) void colour_columns_avx2(const line_support_i_t& s, int cell_width, int j0, int j1,
                                                         const unsigned char* base, unsigned char* out,
                                                         std::ptrdiff_t stride)
{
    const __m256i lane = warp_lane_index();
    const __m256i byte = _mm256_set1_epi32(255);
    const __m256i stride_v = _mm256_set1_epi32(static_cast<int>(stride));
    // Each pixel's three result bytes to the front of its 128-bit half.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6,
                                          8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // p[0..3] of the top row; p[2..5] (so p[3..5] a byte up) of both rows.
    const int* top = reinterpret_cast<const int*>(base);
    const int* top_right = reinterpret_cast<const int*>(base + 2);
    const int* bottom = reinterpret_cast<const int*>(base + stride);
    const int* bottom_right = reinterpret_cast<const int*>(base + stride + 2);
    int j = j0;
    while (j < j1) {
        segment_run_t r = segment_run(s, cell_width, j, j1);
        __m256i vx = warp_lane_positions(r.x, r.sx);
        __m256i vy = warp_lane_positions(r.y, r.sy);
        const __m256i step_x = _mm256_set1_epi32(static_cast<int>(r.sx * 8));
        const __m256i step_y = _mm256_set1_epi32(static_cast<int>(r.sy * 8));
        for (; j + 8 <= r.end; j += 8) {
            const __m256i column = _mm256_add_epi32(_mm256_set1_epi32(j), lane);
            // c is the source column: the output column plus the integer part of the x offset.
            // offset is the byte distance from base, (vy >> 17) * stride + 3c.
            const __m256i c = _mm256_add_epi32(column, _mm256_srai_epi32(vx, 17));
            const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vy, 17), stride_v),
                                                    _mm256_add_epi32(c, _mm256_add_epi32(c, c)));
            // These are the same 8-bit fractions the scalar path takes.
            const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(vx, 9), byte);
            const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(vy, 9), byte);
            const __m256i gx = _mm256_sub_epi32(byte, fx);
            const __m256i gy = _mm256_sub_epi32(byte, fy);
            // Products below 65536 in the low 16 bits of each lane.
            const __m256i w00 = _mm256_mullo_epi16(gx, gy);
            const __m256i w10 = _mm256_mullo_epi16(fx, gy);
            const __m256i w01 = _mm256_mullo_epi16(gx, fy);
            const __m256i w11 = _mm256_mullo_epi16(fx, fy);
            // Each gather reads 4 bytes per lane at a byte offset. The right-hand gathers start 2
            // bytes on and drop their low byte, so their low 3 bytes are the right pixel's
            // channels. Every read stays within the block's 6 bytes per row.
            const __m256i p00 = _mm256_i32gather_epi32(top, offset, 1);
            const __m256i p10 = _mm256_srli_epi32(_mm256_i32gather_epi32(top_right, offset, 1), 8);
            const __m256i p01 = _mm256_i32gather_epi32(bottom, offset, 1);
            const __m256i p11 = _mm256_srli_epi32(_mm256_i32gather_epi32(bottom_right, offset, 1), 8);
            __m256i result = _mm256_setzero_si256();
            // The four weights total 65025, so each sum stays below 2^24 and sum >> 16 equals
            // blend's result; that byte is placed back at position k.
            for (int k = 0; k < 3; ++k) {
                const __m256i q00 = _mm256_and_si256(_mm256_srli_epi32(p00, 8 * k), byte);
                const __m256i q10 = _mm256_and_si256(_mm256_srli_epi32(p10, 8 * k), byte);
                const __m256i q01 = _mm256_and_si256(_mm256_srli_epi32(p01, 8 * k), byte);
                const __m256i q11 = _mm256_and_si256(_mm256_srli_epi32(p11, 8 * k), byte);
                const __m256i sum =
                    _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(q00, w00), _mm256_mullo_epi32(q10, w10)),
                                     _mm256_add_epi32(_mm256_mullo_epi32(q01, w01), _mm256_mullo_epi32(q11, w11)));
                result = _mm256_or_si256(result, _mm256_slli_epi32(_mm256_srli_epi32(sum, 16), 8 * k));
            }
            const __m256i packed = _mm256_shuffle_epi8(result, pack);
            unsigned char* o = out + static_cast<std::ptrdiff_t>(j) * 3;
            // The first half's 16 bytes reach 4 into the second's, written next.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(packed));
            const __m128i second = _mm256_extracti128_si256(packed, 1);
            // Bytes 12 to 19 of the block are pixels 4 and 5 plus two bytes of pixel 6.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 12), second);
            const int last = _mm_extract_epi32(second, 2);
            // The last four bytes land at 20 to 23, so each block writes exactly 24 bytes and
            // nothing past column j + 7.
            std::memcpy(o + 20, &last, 4);
            vx = _mm256_add_epi32(vx, step_x);
            vy = _mm256_add_epi32(vy, step_y);
        }
        // Fewer than eight columns remain in the segment. Lane 0 holds the next column's position,
        // and each permute moves the lanes down by one.
        for (; j < r.end; ++j) {
            const int x = _mm256_cvtsi256_si32(vx);
            const int y = _mm256_cvtsi256_si32(vy);
            blend_colour(base + (y >> 17) * stride + (j + (x >> 17)) * 3, stride, (x >> 9) & 255, (y >> 9) & 255,
                         out + static_cast<std::ptrdiff_t>(j) * 3);
            // The repeated lane 7 is never read, because the tail handles at most seven columns.
            vx = _mm256_permutevar8x32_epi32(vx, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7));
            vy = _mm256_permutevar8x32_epi32(vy, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7));
        }
    }
}

} // namespace

// Per output row, the processed columns whose source block lies inside the
// image: spans[offsets[i]] to spans[offsets[i + 1]].
struct warp_rows_t {
    // This is also the length of both support arrays, and release_supports reads it to know how
    // many entries to free.
    int line_count = 0;
    // Has line_count + 1 entries, so row i's spans run from offsets[i] to offsets[i + 1].
    std::vector<std::size_t> offsets;
    std::vector<span_t> spans;
};

// The arrays are zero-initialised. A negative n gives empty arrays but keeps segments negative,
// which copy_support and the fixed-point conversion treat as empty.
line_support_d_t::line_support_d_t(int n)
    : start(new node_t[static_cast<std::size_t>(std::max(n, 0))]()),
      step(new node_t[static_cast<std::size_t>(std::max(n, 0))]()), segments(n)
{
}

line_support_d_t::~line_support_d_t()
{
    delete[] start;
    delete[] step;
}

line_support_d_t& line_support_d_t::operator=(const line_support_d_t& other)
{
    if (this != &other)
        copy_support(*this, other);
    return *this;
}

// The arrays are left uninitialised, and the loop fills every entry up to segments.
line_support_i_t::line_support_i_t(const line_support_d_t& d)
    : start(new fixed_t[static_cast<std::size_t>(std::max(d.segments, 0))]),
      step(new fixed_t[static_cast<std::size_t>(std::max(d.segments, 0))]), segments(d.segments)
{
    for (int s = 0; s < segments; ++s) {
        start[s] = {to_fixed(d.start[s].x), to_fixed(d.start[s].y)};
        step[s] = {to_fixed(d.step[s].x), to_fixed(d.step[s].y)};
    }
}

line_support_i_t::~line_support_i_t()
{
    delete[] start;
    delete[] step;
}

line_support_i_t& line_support_i_t::operator=(const line_support_i_t& other)
{
    if (this != &other)
        copy_support(*this, other);
    return *this;
}

// Nothing is prepared yet: rows_ is null, so every warp_* call returns -1 until prepare succeeds.
warp_desc_t::warp_desc_t(const warp_field_t& g, const image_desc_t& im)
    : max_dy(0), min_dy(0), grid(g), image(im), cell_width(0), cell_height(0), supports_d(nullptr),
      supports_i(nullptr), first_col(0), first_row(0), last_col(0), last_row(0), rows_(nullptr)
{
}

// When other is unprepared, copy_supports returns at once and the copy stays unprepared too.
warp_desc_t::warp_desc_t(const warp_desc_t& other)
    : max_dy(other.max_dy), min_dy(other.min_dy), grid(other.grid), image(other.image),
      cell_width(other.cell_width), cell_height(other.cell_height), supports_d(nullptr), supports_i(nullptr),
      first_col(other.first_col), first_row(other.first_row), last_col(other.last_col),
      last_row(other.last_row), rows_(nullptr)
{
    copy_supports(other);
}

warp_desc_t& warp_desc_t::operator=(const warp_desc_t& other)
{
    if (this != &other) {
        // Copying first means a throw leaves this object unchanged. After release_supports this
        // object's pointers are null, so the swaps hand nulls to copy and its destructor frees
        // nothing twice.
        warp_desc_t copy(other);
        release_supports();
        max_dy = copy.max_dy;
        min_dy = copy.min_dy;
        grid = copy.grid;
        image = copy.image;
        cell_width = copy.cell_width;
        cell_height = copy.cell_height;
        first_col = copy.first_col;
        first_row = copy.first_row;
        last_col = copy.last_col;
        last_row = copy.last_row;
        std::swap(supports_d, copy.supports_d);
        std::swap(supports_i, copy.supports_i);
        std::swap(rows_, copy.rows_);
    }
    return *this;
}

warp_desc_t::~warp_desc_t()
{
    cleanup();
}

void warp_desc_t::copy_supports(const warp_desc_t& other)
{
    if (other.rows_ == nullptr)
        return;
    const int n = other.rows_->line_count;
    try {
        // rows_ comes first because release_supports takes the row count from it. The
        // zero-initialised arrays let a partly filled copy be released.
        rows_ = new warp_rows_t(*other.rows_);
        supports_d = new line_support_d_t*[static_cast<std::size_t>(n)]();
        supports_i = new line_support_i_t*[static_cast<std::size_t>(n)]();
        for (int i = 0; i < n; ++i) {
            // Each entry is built and then overwritten by assignment from the matching support of
            // other, so both arrays end up deep copies.
            supports_d[i] = new line_support_d_t(0);
            *supports_d[i] = *other.supports_d[i];
            supports_i[i] = new line_support_i_t(*supports_d[i]);
            *supports_i[i] = *other.supports_i[i];
        }
    } catch (...) {
        release_supports();
        throw;
    }
}

void warp_desc_t::release_supports()
{
    // The count is read before rows_ is deleted, which is why rows_ is freed last.
    const int n = rows_ != nullptr ? rows_->line_count : 0;
    if (supports_d != nullptr)
        for (int i = 0; i < n; ++i)
            delete supports_d[i];
    if (supports_i != nullptr)
        for (int i = 0; i < n; ++i)
            delete supports_i[i];
    delete[] supports_d;
    delete[] supports_i;
    delete rows_;
    supports_d = nullptr;
    supports_i = nullptr;
    rows_ = nullptr;
}

int warp_desc_t::cleanup()
{
    release_supports();
    return 0;
}

int warp_desc_t::prepare()
{
    // The old preparation is dropped first, so every -1 return below leaves the object unprepared.
    release_supports();

    const int gw = grid.get_size().x;
    const int gh = grid.get_size().y;
    const int lw = image.line_width;
    const int lc = image.line_count;
    // Cell sizes divide by gw - 2 and gh - 2, so at least 3 x 3 nodes are needed.
    if (gw < 3 || gh < 3)
        return -1;
    // Example: lw 640 and gw 10 give cw 80. lc 480 and gh 8 give ch 80, and the range check then
    // needs 479 / 80 + 1 = 6 <= 7 and 639 / 80 = 7 <= 9.
    const int cw = lw / (gw - 2);
    const int ch = lc / (gh - 2);
    if (cw < 1 || ch < 1)
        return -1;
    // Every row's node row r + 1 and every column's segment must lie in the grid.
    if ((lc - 1) / ch + 1 > gh - 1 || (lw - 1) / cw > gw - 1)
        return -1;
    // Each node must be below node_limit in magnitude; the negated comparisons also reject NaN.
    for (int r = 0; r < gh; ++r)
        for (int c = 0; c < gw; ++c) {
            const node_t& n = grid.get_at(static_cast<unsigned>(c), static_cast<unsigned>(r));
            if (!(std::fabs(n.x) < node_limit) || !(std::fabs(n.y) < node_limit))
                return -1;
        }
    cell_width = cw;
    cell_height = ch;

    try {
        rows_ = new warp_rows_t;
        rows_->line_count = lc;
        // Zero-initialised, so release_supports can delete a half-filled array after a throw.
        supports_d = new line_support_d_t*[static_cast<std::size_t>(lc)]();
        supports_i = new line_support_i_t*[static_cast<std::size_t>(lc)]();
        for (int i = 0; i < lc; ++i) {
            // Example: ch 80 and i 100 give r 1 and f 0.25, so the row blends three quarters of
            // node row 1 with one quarter of node row 2.
            const int r = i / ch;
            const double q = static_cast<double>(i) / ch;
            const double f = q - std::floor(q);
            // gw segments are allocated but the loop fills only gw - 1, so the last segment keeps
            // its zero start and step.
            auto* d = new line_support_d_t(gw);
            supports_d[i] = d;
            const node_t* upper = grid[r];
            const node_t* lower = grid[r + 1];
            auto a = [&](int c) {
                return node_t{f * lower[c].x + (1.0 - f) * upper[c].x, f * lower[c].y + (1.0 - f) * upper[c].y};
            };
            for (int s = 0; s < gw - 1; ++s) {
                const node_t here = a(s);
                const node_t next = a(s + 1);
                d->start[s] = here;
                // step is the change per column, so after cw columns the position reaches the next
                // node's value.
                d->step[s] = {(next.x - here.x) / cw, (next.y - here.y) / cw};
            }
            supports_i[i] = new line_support_i_t(*d);
        }

        // Valid region and vertical range, following each row as the
        // resamplers do, in double.
        first_col = 0;
        first_row = 0;
        last_col = lw - 1;
        last_row = lc - 1;
        // These are sentinels. max_dy and min_dy end as the truncated extremes of the vertical
        // offset, and max_d and min_d mirror those truncated values.
        double max_d = -100000.0;
        double min_d = 100000.0;
        max_dy = -100000;
        min_dy = 100000;
        // py is not reset per row, so each row test compares a column with the previously followed
        // column, even across rows.
        double py = -1.0;
        for (int i = 0; i < lc; ++i) {
            const line_support_d_t& d = *supports_d[i];
            // px restarts at -1 each row, but first_col cannot move at j = 0 because the test
            // requires j > first_col.
            double px = -1.0;
            node_t v{0.0, 0.0};
            node_t step{0.0, 0.0};
            for (int j = 0; j < lw; ++j) {
                // At each segment boundary the position restarts from that segment's start, as
                // segment_run does.
                if (j % cw == 0) {
                    v = d.start[j / cw];
                    step = d.step[j / cw];
                }
                if (v.y > max_d) {
                    max_dy = static_cast<int>(v.y);
                    max_d = max_dy;
                }
                if (v.y < min_d) {
                    min_dy = static_cast<int>(v.y);
                    min_d = min_dy;
                }
                const double sx = j + v.x;
                const double sy = i + v.y;
                // first_col only moves right and last_col only moves left. Each moves to the
                // column beside the first place where source x crosses into the image or out past
                // its width.
                if (sx >= 0 && px < 0 && j > first_col)
                    first_col = j + 1;
                if (sx >= lw && px < lw && j < last_col)
                    last_col = j - 1;
                if (sy >= 0 && py < 0 && i > first_row)
                    first_row = i + 1;
                if (sy >= lc && py < lc && i < last_row)
                    last_row = i - 1;
                px = sx;
                py = sy;
                v.x += step.x;
                v.y += step.y;
            }
        }

        // Per row, the processed columns whose 2x2 source block lies inside
        // the image, so the resamplers' inner loops need no tests.
        rows_->offsets.assign(static_cast<std::size_t>(lc) + 1, 0);
        const int j0 = first_col + 1;
        const int j1 = last_col - 1;
        for (int i = 0; i < lc; ++i) {
            rows_->offsets[static_cast<std::size_t>(i)] = rows_->spans.size();
            // Rows outside (first_row, last_row - 1) get no spans, matching the rows warp_g and
            // warp_colour skip; their offsets are still recorded so indexing stays valid.
            if (i <= first_row || i >= last_row - 1 || j0 >= j1)
                continue;
            int open = -1;
            follow_row(*supports_i[i], cw, j0, j1, [&](int j, int x, int y) {
                // Computed in int64 so that adding the integer offset to j or i cannot overflow.
                const std::int64_t c = static_cast<std::int64_t>(j) + (x >> 17);
                const std::int64_t r = static_cast<std::int64_t>(i) + (y >> 17);
                // Example: with lw 640 a block at column 639 is outside, because its right column
                // would be 640.
                const bool inside = c >= 0 && c + 1 < lw && r >= 0 && r + 1 < lc;
                // A span opens at the first inside column and closes at the next outside one, so a
                // row can hold several spans.
                if (inside && open < 0)
                    open = j;
                else if (!inside && open >= 0) {
                    rows_->spans.push_back({open, j});
                    open = -1;
                }
            });
            // A span still open at the end of the row closes at j1.
            if (open >= 0)
                rows_->spans.push_back({open, j1});
        }
        // This final entry bounds the last row's spans.
        rows_->offsets[static_cast<std::size_t>(lc)] = rows_->spans.size();
    } catch (...) {
        release_supports();
        throw;
    }
    return 0;
}

// Grey images use one byte per pixel and rows lw bytes apart. Only span columns are written; the
// rest of destination is left as it was.
int warp_desc_t::warp_g(const unsigned char* source, unsigned char* destination)
{
    if (rows_ == nullptr)
        return -1;
    const std::ptrdiff_t lw = image.line_width;
    // These are exactly the rows prepare gave spans, so every block read lies inside the image
    // without further tests.
    for (int i = first_row + 1; i < last_row - 1; ++i) {
        const unsigned char* base = source + i * lw;
        unsigned char* out = destination + i * lw;
        for (std::size_t k = rows_->offsets[i]; k < rows_->offsets[i + 1]; ++k) {
            const span_t span = rows_->spans[k];
            follow_row(*supports_i[i], cell_width, span.begin, span.end, [&](int j, int x, int y) {
                const unsigned char* p = base + (y >> 17) * lw + j + (x >> 17);
                const unsigned fx = (x >> 9) & 255;
                const unsigned fy = (y >> 9) & 255;
                out[j] = blend(p[0], p[1], p[lw], p[lw + 1], fx, fy);
            });
        }
    }
    return 0;
}

int warp_desc_t::warp_colour(const unsigned char* source, unsigned char* destination)
{
    if (rows_ == nullptr)
        return -1;
    const std::ptrdiff_t lw = image.line_width;
    const std::ptrdiff_t stride = lw * 3;
    const bool avx2 = warp_has_avx2();
    // The vector form addresses the image with 32-bit byte offsets.
    const bool vector = avx2 && stride * image.line_count <= INT32_MAX;
    for (int i = first_row + 1; i < last_row - 1; ++i) {
        const unsigned char* base = source + i * stride;
        unsigned char* out = destination + i * stride;
        for (std::size_t k = rows_->offsets[i]; k < rows_->offsets[i + 1]; ++k) {
            const span_t span = rows_->spans[k];
            if (vector) {
                colour_columns_avx2(*supports_i[i], cell_width, span.begin, span.end, base, out, stride);
                continue;
            }
            follow_row(*supports_i[i], cell_width, span.begin, span.end, [&](int j, int x, int y) {
                blend_colour(base + (y >> 17) * stride + (j + (x >> 17)) * 3, stride, (x >> 9) & 255,
                             (y >> 9) & 255, out + j * 3);
            });
        }
    }
    return 0;
}

namespace {

// One line of a band; `pixel` is 1 for grey and 3 for one channel of 3-byte
// pixels. Columns are checked one by one: the band's height is not known.
int warp_band_line(const warp_desc_t& w, const line_support_i_t& support, const unsigned char* source,
                   unsigned char* destination, int line, unsigned output_width, std::ptrdiff_t pixel)
{
    // Source rows are counted from line, while the support comes from the absolute row the caller
    // picks. Output row line is output_width pixels wide.
    const std::ptrdiff_t lw = w.image.line_width;
    const int j0 = w.first_col + 1;
    // Columns run from first_col + 1 to last_col - 1, at most output_width of them; the bound is
    // taken in int64 to avoid overflow.
    const int j1 = static_cast<int>(std::min<std::int64_t>(w.last_col - 1, std::int64_t{j0} + output_width));
    unsigned char* out = destination + static_cast<std::ptrdiff_t>(line) * output_width * pixel;
    follow_row(support, w.cell_width, j0, j1, [&](int j, int x, int y) {
        const std::int64_t c = static_cast<std::int64_t>(j) + (x >> 17);
        const std::int64_t r = static_cast<std::int64_t>(line) + (y >> 17);
        // r <= 0 skips row 0 as well as negative rows. Skipped columns leave their output byte as
        // it was.
        if (r <= 0 || c < 0 || c + 1 >= lw)
            return;
        // With pixel 3, p[0], p[3], p[below] and p[below + 3] are the same channel of the four
        // pixels, and the result lands at (j - j0) * pixel.
        const unsigned char* p = source + (r * lw + c) * pixel;
        const std::ptrdiff_t below = lw * pixel;
        out[(j - j0) * pixel] = blend(p[0], p[pixel], p[below], p[below + pixel], (x >> 9) & 255, (y >> 9) & 255);
    });
    return 0;
}

} // namespace

int warp_desc_t::warp_a_line_g(const unsigned char* source, unsigned char* destination, unsigned line, unsigned,
                               unsigned band_start, unsigned, unsigned output_width)
{
    // The sum is taken in int64 so a large line plus band_start cannot wrap. The row must lie
    // strictly between first_row and last_row - 3, and the unnamed arguments are unused.
    const std::int64_t row = std::int64_t{line} + band_start;
    if (rows_ == nullptr || !(first_row < row && row < last_row - 3))
        return -1;
    return warp_band_line(*this, *supports_i[row], source, destination, static_cast<int>(line), output_width, 1);
}

int warp_desc_t::warp_a_line_g3(const unsigned char* source, unsigned char* destination, unsigned line, unsigned,
                                unsigned band_start, unsigned, unsigned output_width)
{
    const std::int64_t row = std::int64_t{line} + band_start;
    if (rows_ == nullptr || !(first_row < row && row < last_row - 3))
        return -1;
    // Same checks as warp_a_line_g, but treating the source as 3-byte pixels.
    return warp_band_line(*this, *supports_i[row], source, destination, static_cast<int>(line), output_width, 3);
}

int warp_desc_t::warp_g_single_line(const unsigned char* ring, int ring_size, int line, int first_column,
                                    unsigned char* destination)
{
    // The ring holds ring_size source rows, with row r at slot r % ring_size. Returns -1 when
    // unprepared, and -2 for rows without spans or an empty ring.
    if (rows_ == nullptr)
        return -1;
    if (line <= first_row || line >= last_row - 1 || ring_size < 1)
        return -2;
    const std::ptrdiff_t lw = image.line_width;
    for (std::size_t k = rows_->offsets[line]; k < rows_->offsets[line + 1]; ++k) {
        const span_t span = rows_->spans[k];
        // first_column trims the start of each span; a span ending at or before it yields no
        // columns.
        follow_row(*supports_i[line], cell_width, std::max(span.begin, first_column), span.end,
                   [&](int j, int x, int y) {
                       // Source rows lie inside the image, so never negative.
                       const int r = line + (y >> 17);
                       // Example: ring_size 4 and r 10 read slots 2 and 3, while r 11 reads slots
                       // 3 and 0.
                       const unsigned char* p0 = ring + (r % ring_size) * lw + j + (x >> 17);
                       const unsigned char* p1 = ring + ((r + 1) % ring_size) * lw + j + (x >> 17);
                       destination[j] = blend(p0[0], p0[1], p1[0], p1[1], (x >> 9) & 255, (y >> 9) & 255);
                   });
    }
    return 0;
}
