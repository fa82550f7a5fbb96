// From markers to displacement fits: chart recognition by marker ids, the
// correspondences between a channel and the reference channel, and their
// polynomial fits over the column.
#pragma once

#include <map>

#include "aruco/marker_set.h"
#include "rectify/rig.h"

namespace qxapi {

// Reference centre x -> (channel centre - reference centre).
using CorrespondenceMap = std::map<double, libutil::vector2t_t<double>>;

// The reference channel of `channels` channels, min(7, channels - 1);
// channels - 1 on unsigned numbers (4294967295) when there are none.
unsigned ReferenceChannel(std::size_t channels);

// The log line of a list without a reference channel.
void LogInvalidReference(std::ostream& log, unsigned reference);

// Ids the charts show in channel 0; each chart has two sets, either of which
// recognises it.
inline constexpr int Chart3SetA[] = {34, 146, 210, 290, 402, 466, 546, 658, 722, 802, 850, 914, 978, -1};
inline constexpr int Chart3SetB[] = {535, 536, 537, 538, 539, 540, 541, 542, 543, 544, 545, 546, 547, -1};
inline constexpr int Chart5SetA[] = {500, 501, 502, 503, 504, 505, 506, 507, 508, 509, -1};
inline constexpr int Chart5SetB[] = {125, 189, 253, 381, 445, 509, 637, 701, 893, 957, -1};

// For every id in both sets (ascending), keyed by the reference marker's
// centre x (the mean of its corners); a later id with the same key
// overwrites.
CorrespondenceMap MarkerCorrespondences(const CMarkerSet& reference, const CMarkerSet& channel);

// dx and dy fitted over the keys in ascending order, up to `maxDegree`.
ChannelFit FitChannelOffsets(const CorrespondenceMap& map, int maxDegree);

// One marker with zero corners per id, read up to the first negative id.
CMarkerSet MakeMarkerIdSet(const int* ids);

// The share of the expected ids that were found; 1.0 for an empty set.
double FoundMarkerRatio(const CMarkerSet& found, const CMarkerSet& expected);

} // namespace qxapi
