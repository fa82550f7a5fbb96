/*
 * Keeps a cursor over a raster behind a heap-allocated implementation. The constructor makes one
 * subpixel_t per channel, each pointing back at the iterator, and go_to clamps the requested
 * position into the raster and caches the pointer to that row's scan line. The descriptor is held
 * by address, so it must outlive the iterator.
 */
#include <lattix/raster_iterator.h>

#include <algorithm>
#include <vector>

struct impl_raster_iterator_t {
    const raster_descriptor_t* descriptor;
    libutil::vector2t_t<int> position{0, 0};
    std::uint64_t reserved = 0;
    std::vector<subpixel_t> elements;
    unsigned char* scan_line = nullptr;
    unsigned scan_line_bits = 0;
};

raster_iterator_t::raster_iterator_t(const raster_descriptor_t& d) : impl_(new impl_raster_iterator_t)
{
    impl_->descriptor = &d;
    impl_->scan_line_bits = get_sl_size(d);
    // At least one element, so operator[] always has one to give.
    impl_->elements.resize(static_cast<std::size_t>(std::max(d.channels, 1)));
    for (subpixel_t& e : impl_->elements)
        e.iterator = this;
    go_to({0, 0});
}

raster_iterator_t::~raster_iterator_t()
{
    delete impl_;
}

int raster_iterator_t::go_to(const libutil::vector2t_t<int>& p)
{
    const raster_descriptor_t& d = *impl_->descriptor;
    // Each axis is clamped to [0, size]: {10, -2} on a 4 × 3 raster becomes {4, 0}. Taking max
    // with 0 keeps the upper bound from falling below the lower one.
    impl_->position.x = std::clamp(p.x, 0, std::max(d.size.x, 0));
    impl_->position.y = std::clamp(p.y, 0, std::max(d.size.y, 0));
    impl_->scan_line = get_sl_pointer(d, impl_->position.y);
    return 0;
}

const libutil::vector2t_t<int>& raster_iterator_t::get_position() const
{
    return impl_->position;
}

subpixel_t& raster_iterator_t::operator[](unsigned channel)
{
    const std::size_t last = impl_->elements.size() - 1;
    // A channel past the end gives the last element.
    return impl_->elements[std::min<std::size_t>(channel, last)];
}

int raster_iterator_t::up()
{
    return 0;
}

int raster_iterator_t::down()
{
    return 0;
}

int raster_iterator_t::left()
{
    return 0;
}

int raster_iterator_t::right()
{
    return 0;
}
