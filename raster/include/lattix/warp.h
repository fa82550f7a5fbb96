// The grid warp: a coarse grid of displacements, prepared once per image
// geometry into per-row line supports, then resampled bilinearly in fixed
// point; and the conversions between interleaved 3-byte pixels and six
// half-width planes.
//
// All pixel buffers hold 8-bit samples. Results are codes: 0 success, -1 a
// failed precondition (bad format, unprepared warp, refused line), -2 a
// refused size or line. Serialised grids are little-endian:
//   offset 0  magic 0x4801EDDA (uint32)
//   offset 4  total size (gw * gh + 1) * 16 (uint32)
//   offset 8  gw, offset 12 gh (int32)
//   offset 16 the nodes in row-major order, dx then dy as IEEE doubles.
#pragma once

#include <lattix/data_buffer.h>
#include <lattix/export.h>
#include <lattix/value_types.h>

// Geometry of an image: width, height and bytes_per_pixel size buffers;
// line_width (pixels per line and the line stride) and line_count address
// lines in the warp and the plane conversions.
struct image_desc_t {
    int width;
    int height;
    int bytes_per_pixel;
    int line_width;
    int line_count;

    // line_width = width, line_count = height.
    LATTIX_API image_desc_t(int width, int height, int bytes_per_pixel);
    LATTIX_API image_desc_t(const image_desc_t& other);
    LATTIX_API image_desc_t& operator=(const image_desc_t& other);

    // width * height * bytes_per_pixel.
    LATTIX_API int get_size() const;
};

// A grid of gw x gh displacement vectors (dx, dy), node (c, r) at r * gw + c.
class warp_field_t {
public:
    // All nodes (0, 0). A negative size throws std::bad_array_new_length.
    LATTIX_API warp_field_t(int gw, int gh);
    LATTIX_API warp_field_t(const warp_field_t& other);
    LATTIX_API warp_field_t& operator=(const warp_field_t& other);
    LATTIX_API ~warp_field_t();

    // (gw, gh).
    LATTIX_API libutil::vector2t_t<int> get_size() const;

    // No bounds check: the caller keeps within the grid.
    LATTIX_API libutil::vector2t_t<double>& get_at(unsigned column, unsigned row);
    LATTIX_API const libutil::vector2t_t<double>& get_at(unsigned column, unsigned row) const;
    LATTIX_API libutil::vector2t_t<double>* operator[](int row);
    LATTIX_API const libutil::vector2t_t<double>* operator[](int row) const;

    // Serialises the grid into a buffer of the calling thread and stores its
    // address in out. The buffer stays valid until the next get_data on the
    // same thread or that thread's end. Returns 0.
    LATTIX_API int get_data(const data_buffer_t** out) const;

    // Replaces size and nodes from a serialised grid. Returns 0, or -1 with
    // the grid unchanged when the magic differs, gw or gh is below 1, the
    // size field is not (gw * gh + 1) * 16 or the buffer holds less.
    LATTIX_API int set_data(const data_buffer_t& data);

    // Changes nothing; returns 0.
    LATTIX_API int add_scaling_factor(int, int, int, int);

private:
    libutil::vector2t_t<int> size_;
    libutil::vector2t_t<double>* nodes_;
};

// One output row's displacement: entry s holds the displacement at node
// column s (start) and its change per pixel towards column s + 1 (step).
struct line_support_d_t {
    libutil::vector2t_t<double>* start;
    libutil::vector2t_t<double>* step;
    int segments;

    // Both arrays of `segments` (0, 0) entries.
    LATTIX_API explicit line_support_d_t(int segments);
    line_support_d_t(const line_support_d_t&) = delete;
    LATTIX_API ~line_support_d_t();
    // A deep copy.
    LATTIX_API line_support_d_t& operator=(const line_support_d_t& other);
};

// The same in fixed point: value * 131071 truncated toward zero. A
// coordinate v reads back as integer part v >> 17 and fraction
// (v >> 9) & 255.
struct line_support_i_t {
    libutil::vector2t_t<int>* start;
    libutil::vector2t_t<int>* step;
    int segments;

    LATTIX_API explicit line_support_i_t(const line_support_d_t& d);
    line_support_i_t(const line_support_i_t&) = delete;
    LATTIX_API ~line_support_i_t();
    // A deep copy.
    LATTIX_API line_support_i_t& operator=(const line_support_i_t& other);
};

struct warp_rows_t;

// A grid warp prepared for one image geometry. Node (c, r) belongs to the
// image position (c * cell_width, r * cell_height); cell_width =
// line_width / (gw - 2), cell_height = line_count / (gh - 2).
//
// The resamplers write a destination pixel only where it lies in the valid
// region and the 2 x 2 source block it samples lies inside the image; other
// destination bytes are left as they are. A sample is
//   ((P00 (255 - fx) + P10 fx) (255 - fy) + (P01 (255 - fx) + P11 fx) fy) >> 16,
// so every value is scaled by 65025 / 65536 (255 becomes 253).
// The class is polymorphic, so its type information is exported too.
class LATTIX_API warp_desc_t {
public:
    int max_dy;
    int min_dy;
    warp_field_t grid;
    image_desc_t image;
    int cell_width;
    int cell_height;
    line_support_d_t** supports_d;
    line_support_i_t** supports_i;
    // Resampling runs from column first_col + 1 and row first_row + 1 while
    // below last_col - 1 and last_row - 1.
    int first_col;
    int first_row;
    int last_col;
    int last_row;

    // Copies both; unprepared.
    LATTIX_API warp_desc_t(const warp_field_t& grid, const image_desc_t& image);
    // Deep copies, supports included.
    LATTIX_API warp_desc_t(const warp_desc_t& other);
    LATTIX_API warp_desc_t& operator=(const warp_desc_t& other);
    LATTIX_API virtual ~warp_desc_t();

    // Builds the supports and the valid region. Returns 0, or -1 (and leaves
    // the warp unprepared) when gw or gh is below 3, a cell is smaller than
    // one pixel, the image reaches beyond the grid's last node row or column,
    // or a node is not finite or of magnitude 16384 or more.
    LATTIX_API int prepare();
    // Releases the supports; returns 0.
    LATTIX_API int cleanup();

    // Whole images of line_width x line_count pixels, grey and 3-byte colour.
    // 0, or -1 when not prepared.
    LATTIX_API int warp_g(const unsigned char* source, unsigned char* destination);
    LATTIX_API int warp_colour(const unsigned char* source, unsigned char* destination);

    // One line of a band of consecutive image rows starting at band_start:
    // support row band_start + line, source row base `line`, output byte
    // line * output_width + t with t = j - (first_col + 1). A column is
    // written when its source row is above 0 and t < output_width. 0, or -1
    // when not prepared or unless first_row < line + band_start <
    // last_row - 3. The g3 form reads and writes every third byte (the caller
    // offsets both pointers to the channel).
    LATTIX_API int warp_a_line_g(const unsigned char* source, unsigned char* destination, unsigned line,
                                 unsigned, unsigned band_start, unsigned, unsigned output_width);
    LATTIX_API int warp_a_line_g3(const unsigned char* source, unsigned char* destination, unsigned line,
                                  unsigned, unsigned band_start, unsigned, unsigned output_width);

    // One line from a ring of ring_size lines (row r at (r mod ring_size) *
    // line_width), from column max(first_column, first_col + 1) into byte j of
    // the destination line. 0, -1 when not prepared, -2 when line is not
    // inside first_row < line < last_row - 1 or ring_size is below 1.
    LATTIX_API int warp_g_single_line(const unsigned char* ring, int ring_size, int line, int first_column,
                                      unsigned char* destination);

private:
    void release_supports();
    void copy_supports(const warp_desc_t& other);

    warp_rows_t* rows_;
};

// Six planes of half width: for each pair of neighbouring pixels, plane k
// holds byte k of the pair's six bytes (red, green, blue of the even pixel,
// then of the odd one). An odd last pixel of a line is not converted.
// Results: 0; -1 when bytes_per_pixel is not 3; -2 when a buffer is too small
// for the loop (planes also at least bytes_per_pixel * height * width / 6).
//
// rgb2plane6: `height` rows of line_width pixels, row i at i * line_width * 3,
// planes at (i * line_width) / 2 + j.
LATTIX_API int rgb2plane6(const image_desc_t& desc, const data_buffer_t& source, data_buffer_t& p0,
                          data_buffer_t& p1, data_buffer_t& p2, data_buffer_t& p3, data_buffer_t& p4,
                          data_buffer_t& p5);
// plane62rgb: `line_count` rows, planes at (i * line_width) / 2 + j,
// destination row i at i * width * 3.
LATTIX_API int plane62rgb(const image_desc_t& desc, const data_buffer_t& p0, const data_buffer_t& p1,
                          const data_buffer_t& p2, const data_buffer_t& p3, const data_buffer_t& p4,
                          const data_buffer_t& p5, data_buffer_t& destination);
// One line of line_width pixels; -2 when height is not 1.
LATTIX_API int rgb2plane6_single(const image_desc_t& desc, const unsigned char* source, unsigned char* p0,
                                 unsigned char* p1, unsigned char* p2, unsigned char* p3, unsigned char* p4,
                                 unsigned char* p5);
LATTIX_API int plane62rgb_single(const image_desc_t& desc, const unsigned char* p0, const unsigned char* p1,
                                 const unsigned char* p2, const unsigned char* p3, const unsigned char* p4,
                                 const unsigned char* p5, unsigned char* destination);
