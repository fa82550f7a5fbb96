#include "calibration/grid_match.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace qxapi {

namespace {

// Smallest reference index per position, over position ranges.
class MinimumTree {
public:
    void Reset(std::size_t size)
    {
        size_ = size;
        nodes_.assign(2 * size, NoGridMatch);
    }
    void Lower(std::size_t at, std::size_t value)
    {
        for (at += size_; at > 0; at /= 2)
            nodes_[at] = std::min(nodes_[at], value);
    }
    // Over positions [a, b).
    std::size_t Minimum(std::size_t a, std::size_t b) const
    {
        std::size_t result = NoGridMatch;
        for (a += size_, b += size_; a < b; a /= 2, b /= 2) {
            if (a & 1)
                result = std::min(result, nodes_[a++]);
            if (b & 1)
                result = std::min(result, nodes_[--b]);
        }
        return result;
    }

private:
    std::size_t size_ = 0;
    std::vector<std::size_t> nodes_;
};

struct StripPoint {
    double x;
    double y;
    std::size_t index;
};

// A query's part in one strip: positions [a, b) of the strip's x order,
// and the one y bound the strip does not settle (y >= bound for a lower
// task, y <= bound for an upper one).
struct StripTask {
    double bound;
    std::size_t a;
    std::size_t b;
    std::size_t query;
};

struct Strip {
    double key;
    std::vector<StripPoint> points; // in x order
    std::vector<StripTask> lower;
    std::vector<StripTask> upper;
};

// Answers the strip's tasks of one kind: points enter the tree in y order
// (descending for lower bounds, ascending for upper ones) as far as the
// task's bound admits them.
void Sweep(Strip& strip, std::vector<StripTask>& tasks, bool lower, MinimumTree& tree,
           std::vector<std::size_t>& best)
{
    if (tasks.empty())
        return;
    std::vector<std::size_t> order(strip.points.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto& p = strip.points;
    if (lower) {
        std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return p[i].y > p[j].y; });
        std::sort(tasks.begin(), tasks.end(), [](const StripTask& s, const StripTask& t) { return s.bound > t.bound; });
    } else {
        std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return p[i].y < p[j].y; });
        std::sort(tasks.begin(), tasks.end(), [](const StripTask& s, const StripTask& t) { return s.bound < t.bound; });
    }
    tree.Reset(p.size());
    std::size_t next = 0;
    for (const StripTask& task : tasks) {
        while (next < order.size() && (lower ? p[order[next]].y >= task.bound : p[order[next]].y <= task.bound)) {
            tree.Lower(order[next], p[order[next]].index);
            ++next;
        }
        best[task.query] = std::min(best[task.query], tree.Minimum(task.a, task.b));
    }
}

} // namespace

std::vector<std::size_t> FirstGridPointsWithin(const std::vector<GridPoint>& reference,
                                               const std::vector<GridPoint>& queries, double window)
{
    std::vector<std::size_t> best(queries.size(), NoGridMatch);
    const auto stripKey = [window](double y) { return std::floor(y / window); };

    // Strips in key order, each with its points in x order.
    std::vector<StripPoint> points;
    points.reserve(reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i)
        if (std::isfinite(reference[i].x) && std::isfinite(reference[i].y))
            points.push_back({reference[i].x, reference[i].y, i});
    std::sort(points.begin(), points.end(), [&](const StripPoint& a, const StripPoint& b) {
        const double ka = stripKey(a.y);
        const double kb = stripKey(b.y);
        return ka != kb ? ka < kb : a.x < b.x;
    });
    std::vector<Strip> strips;
    for (const StripPoint& point : points) {
        const double key = stripKey(point.y);
        if (strips.empty() || strips.back().key != key)
            strips.push_back({key, {}, {}, {}});
        strips.back().points.push_back(point);
    }

    // The division and the floor are monotonic, so a point inside a window
    // lies in a strip between the keys of the window's bounds; a strip
    // strictly between them settles that bound for all its points.
    for (std::size_t q = 0; q < queries.size(); ++q) {
        const double px = queries[q].x;
        const double py = queries[q].y;
        if (!std::isfinite(px) || !std::isfinite(py))
            continue;
        const double left = px - window;
        const double right = px + window;
        const double top = py - window;
        const double bottom = py + window;
        const double firstKey = stripKey(top);
        const double lastKey = stripKey(bottom);
        auto strip = std::lower_bound(strips.begin(), strips.end(), firstKey,
                                      [](const Strip& s, double key) { return s.key < key; });
        for (; strip != strips.end() && strip->key <= lastKey; ++strip) {
            const auto& p = strip->points;
            const std::size_t a = static_cast<std::size_t>(
                std::lower_bound(p.begin(), p.end(), left, [](const StripPoint& s, double x) { return s.x < x; }) -
                p.begin());
            const std::size_t b = static_cast<std::size_t>(
                std::upper_bound(p.begin(), p.end(), right, [](double x, const StripPoint& s) { return x < s.x; }) -
                p.begin());
            if (a >= b)
                continue;
            const bool first = strip->key == firstKey;
            const bool last = strip->key == lastKey;
            if (first && last) {
                // Both bounds in one strip (only at coordinates far beyond
                // any image): checked point by point.
                for (std::size_t k = a; k < b; ++k)
                    if (top <= p[k].y && p[k].y <= bottom)
                        best[q] = std::min(best[q], p[k].index);
            } else if (last) {
                strip->upper.push_back({bottom, a, b, q});
            } else {
                strip->lower.push_back({first ? top : -HUGE_VAL, a, b, q});
            }
        }
    }

    MinimumTree tree;
    for (Strip& strip : strips) {
        Sweep(strip, strip.lower, true, tree, best);
        Sweep(strip, strip.upper, false, tree, best);
    }
    return best;
}

} // namespace qxapi
