// The operations every rig model shares, besides the rectification
// (rectification.cpp) and the preview (fast_rgb.cpp).
#include "rectify/rig.h"

#include <algorithm>
#include <climits>

namespace qxapi {

const std::vector<WarpTable>& CRig::GetWarpTables()
{
    return warp_tables_;
}

// x0: the first column, in the first table that has one, whose source column
// is not negative. x1: over all tables, the smallest truncated source column
// of the last column that still maps below the table length.
libutil::rectt_t<int> CRig::GetNetImageRect()
{
    libutil::rectt_t<int> rect{-1, 0, -1, 0};
    for (const WarpTable& table : GetWarpTables()) {
        const double length = static_cast<double>(table.size());
        int last = 0;
        for (std::size_t j = 0; j < table.size(); ++j) {
            const double sx = static_cast<double>(j) + table[j].x;
            if (sx >= 0.0 && rect.x0 == -1)
                rect.x0 = static_cast<int>(j);
            if (sx < length)
                last = sx > static_cast<double>(INT_MIN) ? static_cast<int>(sx) : INT_MIN;
        }
        rect.x1 = rect.x1 < 0 ? last : std::min(rect.x1, last);
    }
    return rect;
}

} // namespace qxapi
