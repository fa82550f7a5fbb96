#include "calibration/grid_blobs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>

#include <qxapi/qxapi_exception.h>

#include "base/config_store.h"
#include "base/sample_types.h"
#include "processing/chart_kernels.h"

namespace qxapi {

namespace {

constexpr double NoMinimum = 1073741824.0; // 2^30
constexpr double NoMaximum = -1.0;

struct Position {
    int row;
    int column;
};

// Fills the zero region at the seed with 255 and returns its blob.
template <typename T>
GridBlob FillBlob(const SampleView<T>& view, int seedRow, int seedColumn, std::vector<Position>& stack)
{
    GridBlob blob{0.0, 0.0, NoMinimum, NoMinimum, NoMaximum, NoMaximum, 0.0};
    double sumX = 0.0;
    double sumY = 0.0;
    stack.clear();
    stack.push_back({seedRow, seedColumn});
    while (!stack.empty()) {
        const Position p = stack.back();
        stack.pop_back();
        const int x = p.column;
        int y = p.row;
        while (y > 0 && view.Load(x, y - 1) == T(0))
            --y;
        bool leftRun = false;
        bool rightRun = false;
        for (; y < view.height && view.Load(x, y) == T(0); ++y) {
            view.Store(x, y, T(255));
            sumX += x;
            sumY += y;
            blob.count += 1.0;
            blob.minX = std::min(blob.minX, double(x));
            blob.maxX = std::max(blob.maxX, double(x));
            blob.minY = std::min(blob.minY, double(y));
            blob.maxY = std::max(blob.maxY, double(y));
            if (x > 0) {
                const bool zero = view.Load(x - 1, y) == T(0);
                if (zero && !leftRun)
                    stack.push_back({y, x - 1});
                leftRun = zero;
            }
            if (x + 1 < view.width) {
                const bool zero = view.Load(x + 1, y) == T(0);
                if (zero && !rightRun)
                    stack.push_back({y, x + 1});
                rightRun = zero;
            }
        }
    }
    blob.centreX = sumX / blob.count;
    blob.centreY = sumY / blob.count;
    return blob;
}

template <typename T>
void CollectBlobs(BlobList& blobs, const raster_descriptor_t& d)
{
    blobs.clear();
    const SampleView<T> view{d.data, d.pixel_pitch / 8, d.line_pitch / 8, d.size.x, d.size.y};
    if (!view.data)
        return;
    std::vector<Position> stack;
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x)
            if (view.Load(x, y) == T(0))
                blobs.push_back(FillBlob(view, y, x, stack));
}

} // namespace

void CollectBlobs8(BlobList& blobs, const raster_descriptor_t& d)
{
    CollectBlobs<std::uint8_t>(blobs, d);
}

void CollectBlobsFloat(BlobList& blobs, const raster_descriptor_t& d)
{
    CollectBlobs<float>(blobs, d);
}

int ExtractBlobs(BlobList& blobs, const raster_descriptor_t& d)
{
    if (d.channels > 1)
        return -1;
    DispatchSampleType<std::uint8_t, float>(
        d,
        [&]<typename T>(SampleType<T>) {
            if constexpr (std::is_same_v<T, float>)
                CollectBlobsFloat(blobs, d);
            else
                CollectBlobs8(blobs, d);
        },
        [] { throw Exception("depth not supported"); });
    return 0;
}

namespace {

// The area (10 x class) of the most frequent class (pixel count / 10,
// rounded) among the blobs that pass; ties go to the smaller class. Fewer
// than two classes throw "not enough points for grid" at `line`.
template <typename Pass>
double DominantArea(const BlobList& blobs, Pass pass, int line)
{
    std::map<int, int> members; // area class -> blobs
    for (const GridBlob& blob : blobs)
        if (pass(blob))
            ++members[static_cast<int>(blob.count / 10.0 + 0.5)];
    std::vector<std::pair<int, int>> classes(members.begin(), members.end()); // ascending class
    if (classes.size() < 2)
        throw Exception(OriginMessage("not enough points for grid", "src\\rig5", line));
    std::stable_sort(classes.begin(), classes.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return classes.front().first * 10.0;
}

std::vector<GridPoint> CentresWithin(const BlobList& blobs, double low, double high)
{
    std::vector<GridPoint> points;
    for (const GridBlob& blob : blobs)
        if (blob.count >= low && blob.count <= high)
            points.push_back({blob.centreX, blob.centreY});
    return points;
}

} // namespace

std::vector<GridPoint> SelectGridPoints(const BlobList& blobs)
{
    const double minimum = GetConfigDouble("rig5_griddetect_min_area", 50.0);
    const double area = DominantArea(blobs, [&](const GridBlob& blob) { return blob.count >= minimum; }, 287);
    return CentresWithin(blobs, area * 0.8, area * 1.2);
}

std::vector<GridPoint> DetectRingGrid(const BlobList& blobs, double& dominantArea)
{
    const double minimum = GetConfigDouble("rig5_ring_min_area", 20.0);
    const double maxError = GetConfigDouble("max_ratio_error", 30.0);
    const auto square = [&](const GridBlob& blob) {
        const double width = blob.maxX - blob.minX;
        const double height = blob.maxY - blob.minY;
        // A blob one row high fails the box test (its error is not finite).
        return blob.count >= minimum && height != 0.0 && std::fabs((width - height) * 100.0 / height) <= maxError;
    };
    dominantArea = DominantArea(blobs, square, 1011);
    return CentresWithin(blobs, 0.5 * dominantArea, 2.0 * dominantArea);
}

} // namespace qxapi
