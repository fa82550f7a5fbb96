// The chart-5 dots of a channel matched to the reference channel's: for
// every dot, the first reference dot (in the reference's order) inside a
// square window around it.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "calibration/grid_blobs.h"

namespace qxapi {

inline constexpr std::size_t NoGridMatch = std::numeric_limits<std::size_t>::max();

// For every query q, the smallest index i with q.x - window <= r[i].x <=
// q.x + window and q.y - window <= r[i].y <= q.y + window (the bounds
// computed in double as written), or NoGridMatch. A query or reference
// point that is not finite matches nothing. window > 0.
//
// O((n + m) log n) for n reference points and m queries, whatever their
// layout: the reference is cut into horizontal strips of height `window`,
// so a window covers its strips whole except for one bound in its first
// and last strip; each strip answers those queries by a sweep over y with
// a minimum tree over its points in x order.
std::vector<std::size_t> FirstGridPointsWithin(const std::vector<GridPoint>& reference,
                                               const std::vector<GridPoint>& queries, double window);

} // namespace qxapi
