// The grey-level histogram of a one-channel 8-bit raster.
//
// A histogram has no levels until create succeeds; then it holds exactly 256
// levels, level k counting the pixels whose first byte is k. A later create
// replaces every count, the average and the total; a failed one keeps them.
// The getters answer -1 (or -1.0) for a level outside 0..255, or for any
// level before the first successful create.
#pragma once

#include <lattix/export.h>
#include <lattix/raster_descriptor.h>

class impl_histogram_t;

class LATTIX_API histogram_t {
public:
    // No levels; average and total 0.
    histogram_t();

    // No levels, then create(raster); its result is not reported.
    explicit histogram_t(const raster_descriptor_t& raster);

    // A deep copy: the copy keeps its own counts.
    histogram_t(const histogram_t& other);
    histogram_t& operator=(const histogram_t&) = delete;

    virtual ~histogram_t();

    // Counts the first byte of every pixel. 0 on success; -1, with the
    // previous counts kept, unless the raster has exactly one channel of 8
    // bits per sample (any encoding) and pixel memory.
    virtual int create(const raster_descriptor_t& raster);

    // Count of the level divided by the number of pixels counted (NaN for a
    // raster without pixels).
    virtual double get_rel_freq(int level) const;
    virtual int get_abs_freq(int level) const;

    // Mean pixel value of the last successful create (NaN without pixels).
    virtual double get_average() const;

    // Not computed: always -1.0.
    virtual double get_stdev() const;

    // The level whose count is the median count: the level at position
    // 256 / 2 of the levels ordered by ascending count, equal counts in
    // ascending level order. -1.0 without levels.
    virtual double get_median() const;

    // Not computed: always -1.0.
    virtual double get_global_mode() const;

    // The level in from..to (both included, clipped to 0..255) with the
    // largest count, the lowest such level on ties; -1.0 when from is greater
    // than to, when no level is left after clipping, or without levels.
    double get_local_mode(int from, int to) const;

private:
    impl_histogram_t* impl;
};
