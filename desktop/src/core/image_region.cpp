#include "core/image_region.h"

#include <algorithm>

namespace vistaro {

std::optional<libutil::rectt_t<int>> ClipToImage(const libutil::rectt_t<int>& r, int width, int height)
{
    if (width <= 0 || height <= 0 || std::max(r.x0, r.x1) < 0 || std::min(r.x0, r.x1) >= width ||
        std::max(r.y0, r.y1) < 0 || std::min(r.y0, r.y1) >= height)
        return std::nullopt;
    return libutil::rectt_t<int>{std::clamp(r.x0, 0, width - 1), std::clamp(r.y0, 0, height - 1),
                                 std::clamp(r.x1, 0, width - 1), std::clamp(r.y1, 0, height - 1)};
}

} // namespace vistaro
