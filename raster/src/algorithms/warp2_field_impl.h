// The dense warp field's record, shared by the field and the engine (which
// keeps its own deep copy).
#pragma once

#include <vector>

#include <lattix/data_buffer.h>
#include <lattix/value_types.h>

struct impl_warp2_field_t {
    libutil::vector2t_t<int> size{1, 1};
    std::vector<libutil::vector2t_t<double>> offsets; // row-major, node (c, r) at r * gw + c
    std::vector<double> factors;                      // row-major; kept, never used by the engine
    data_buffer_t serial_buffer;                      // what get_data returns

    // gw x gh nodes, offsets (0, 0), factors 0; a negative size throws
    // std::bad_array_new_length.
    explicit impl_warp2_field_t(const libutil::vector2t_t<int>& grid);
    impl_warp2_field_t(const impl_warp2_field_t& other);
    impl_warp2_field_t& operator=(const impl_warp2_field_t& other);
    virtual ~impl_warp2_field_t() = default;

    // The bilinear offset at `position` over `area`; false without writing
    // when there are no nodes or the area is not wider than gw or not higher
    // than gh.
    bool interpolate(const libutil::vector2t_t<int>& area, const libutil::vector2t_t<int>& position,
                     libutil::vector2t_t<double>& offset) const;
};
