// The dense warp: a grid of offset vectors (warp2_field_t) and the engine
// that resamples 8-bit single-channel rasters through it (warp2_t).
//
// A field of gw x gh nodes is spread over an area (ax, ay): node (c, r) lies
// at (c (ax - 1) / (gw - 1), r (ay - 1) / (gh - 1)), and offsets between the
// nodes are bilinear. The engine turns the field once (prepare) into per-row
// segments in 32-bit fixed point with 17 fractional bits; resampling then
// costs integer work only. A destination pixel (j, i) takes the bilinear
// value of the source at (j + dx, i + dy), weights normalised exactly to
// 65025, and is written only where its 2 x 2 source block lies inside the
// source.
//
// Field bytes (get_data / set_data), little-endian, doubles unaligned:
// magic 0x3DA07F69 (u32), gw, gh (i32), gw x gh offsets (x, y as double),
// gw x gh factors (double), all row-major.
#pragma once

#include <cstddef>

#include <lattix/data_buffer.h>
#include <lattix/export.h>
#include <lattix/raster_descriptor.h>
#include <lattix/value_types.h>

struct impl_warp2_field_t;
struct impl_warp2_t;

// Polymorphic: the class is visible so that its typeinfo is exported too.
class LATTIX_API warp2_field_t {
public:
    // gw x gh nodes, offsets (0, 0), factors 0. A negative size throws
    // std::bad_array_new_length.
    LATTIX_API explicit warp2_field_t(const libutil::vector2t_t<int>& size = {1, 1});

    // The same field as the size constructor: the point pairs and the third
    // argument do not change it.
    LATTIX_API warp2_field_t(const libutil::vector2t_t<double>* from, const libutil::vector2t_t<double>* to,
                             unsigned count, const libutil::vector2t_t<int>& unused,
                             const libutil::vector2t_t<int>& size);

    // Deep copies of size, offsets and factors.
    LATTIX_API warp2_field_t(const warp2_field_t& other);
    LATTIX_API warp2_field_t& operator=(const warp2_field_t& other);

    LATTIX_API virtual ~warp2_field_t();

    // (gw, gh).
    LATTIX_API const libutil::vector2t_t<int>& get_size() const;

    // The node's offset or factor. Out of range (column >= gw or row >= gh)
    // a per-thread spare value, reset to 0 at every out-of-range access, so
    // nothing written through it reaches a later read.
    LATTIX_API libutil::vector2t_t<double>& get_offset_at(unsigned column, unsigned row);
    LATTIX_API const libutil::vector2t_t<double>& get_offset_at(unsigned column, unsigned row) const;
    LATTIX_API double& get_factor_at(unsigned column, unsigned row);
    LATTIX_API const double& get_factor_at(unsigned column, unsigned row) const;

    // The offset at `position` with the nodes spread over `area` (position
    // clamped to 0..area). In the last node column and row the nodes enter as
    // whole numbers (truncated toward zero). 0, or -1 as unsigned without
    // writing when the field has no nodes or the area is not wider than gw or
    // not higher than gh. The factor is not written.
    LATTIX_API unsigned get_interpolated_values_at(const libutil::vector2t_t<int>& area,
                                                   const libutil::vector2t_t<int>& position,
                                                   libutil::vector2t_t<double>& offset, double& factor) const;

    // Adds d to every offset. Returns 0.
    LATTIX_API int add_offset(const libutil::vector2t_t<double>& d);

    // Adds the linear ramp (a - b) / (g - 1) per node column and row; nothing
    // on a field of one column or row. Returns 1 in every case.
    LATTIX_API int add_scaling_factor(const libutil::vector2t_t<int>& a, const libutil::vector2t_t<int>& b);

    // Replaces every offset by the displacement that rotates the node about
    // `centre`; nodes at (c area.x / (gw - 1), r area.y / (gh - 1)), spacing 0
    // on a field of one column or row. Returns 0.
    LATTIX_API int add_rotation(const libutil::vector2t_t<int>& area, const libutil::vector2t_t<int>& centre,
                                double degrees);

    // The field serialised into the field's own buffer, valid until the next
    // get_data of this field or its destruction.
    LATTIX_API const data_buffer_t& get_data() const;

    // Replaces size, offsets and factors from serialised bytes. 0, or -1 with
    // the field unchanged when the buffer has no data, has another magic, a
    // gw or gh below 1, or is shorter than its header implies.
    LATTIX_API int set_data(const data_buffer_t& buffer);

    LATTIX_API static void* operator new(std::size_t size);
    LATTIX_API static void operator delete(void* p);

private:
    friend class warp2_t;
    impl_warp2_field_t* impl_;
};

// Result codes of the engage family: 0 resampled; 1 sizes differ from the
// engine's, a source with other than one channel, an unprepared engine or a
// raster without pixel memory; 2 source not 8 bits; 3 source samples not
// unsigned; 4 source with neither 1 nor 3 channels; 5 destination differs
// from the source in bits, encoding or channels.
class LATTIX_API warp2_t {
public:
    // Default descriptors of the two sizes, area = destination size; prepared.
    LATTIX_API warp2_t(const warp2_field_t& field, const libutil::vector2t_t<int>& src_size,
                       const libutil::vector2t_t<int>& dst_size, bool scaled);

    // Copies of the descriptors (used by engage without arguments), scaled,
    // area = destination size; prepared. The bool has no effect.
    LATTIX_API warp2_t(const warp2_field_t& field, const raster_descriptor_t& src, const raster_descriptor_t& dst,
                       bool unused);

    // The field read over `area` at positions moved by `src_offset`; with
    // `scaled`, destination positions are scaled into the source by 1 / scale
    // (scale.x > 0) or by the size ratio. Prepared only when asked.
    LATTIX_API warp2_t(const warp2_field_t& field, const libutil::vector2t_t<int>& area,
                       const libutil::vector2t_t<int>& src_offset, const libutil::vector2t_t<int>& src_size,
                       const libutil::vector2t_t<int>& dst_size, bool scaled, bool prepare_now, bool unused,
                       const libutil::vector2t_t<double>& scale);

    // A deep copy: field, geometry and prepared rows.
    LATTIX_API warp2_t(const warp2_t& other);
    warp2_t& operator=(const warp2_t&) = delete;

    LATTIX_API virtual ~warp2_t();

    // Builds the per-row segments, column ranges and source row ranges. 0, or
    // 1 with the engine unprepared for an unusable geometry (destination
    // empty or narrower than gw - 1, a field of fewer than 2 columns or rows,
    // an area not wider than gw or not higher than gh, an explicit scale that
    // is zero or not finite, a displacement not finite or of 16384 or more,
    // also once rounded to the fixed point).
    LATTIX_API int prepare();

    // Whole destination: grey path for 8-bit pixel pitches, 3-byte path for
    // 24-bit ones (a channel view of interleaved RGB), general otherwise.
    LATTIX_API unsigned engage(const raster_descriptor_t& src, const raster_descriptor_t& dst);

    // Rows first..last (clamped) through the general path; with a line
    // buffer every row is written into it (it holds one destination row).
    LATTIX_API unsigned engage(const raster_descriptor_t& src, const raster_descriptor_t& dst, int first_row,
                               int last_row, unsigned char* line_buffer);

    // engage with the engine's own source and destination descriptors.
    LATTIX_API unsigned engage();

    // As the row-range engage, with source row r read from ring line
    // r & row_mask (the ring holds row_mask + 1 lines and covers each row's
    // get_src_input_range), weights shaped by the selected weight table.
    LATTIX_API unsigned engage_modulo(const raster_descriptor_t& src, const raster_descriptor_t& dst, int first_row,
                                      int last_row, unsigned row_mask, unsigned char* line_buffer);

    // -1 in every case; for a row below the destination height of a prepared
    // engine, min and max receive the lowest and highest source row it reads.
    LATTIX_API int get_src_input_range(unsigned row, int& min, int& max) const;

    // Stored for the next prepare; only the vertical mirror has an effect.
    // Returns 0.
    LATTIX_API int set_mirror(bool horizontal, bool vertical);

    // Selects weight table 0..5 for every engage_modulo of the process;
    // -1 with the selection kept for another number. Set before resampling.
    LATTIX_API static int set_warp_lut(unsigned table);

    LATTIX_API static void* operator new(std::size_t size);
    LATTIX_API static void operator delete(void* p);

private:
    impl_warp2_t* impl_;
};
