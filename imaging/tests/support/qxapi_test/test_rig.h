// A rig with given warp tables, for tests that need a transformation before
// any calibration exists. White box: include from tests that link
// qxapi_core.
#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "rectify/rig.h"
#include "rectify/transformation_registry.h"

namespace test_rig {

class TestRig final : public qxapi::CRig {
public:
    // `size`: the channel image size the tables were "calibrated" on.
    TestRig(std::vector<qxapi::WarpTable> tables, libutil::vector2t_t<int> size) : size_(size)
    {
        warp_tables_ = std::move(tables);
    }

    bool RecognizeChart(const qxapi::CMarkerSet&) override { return false; }
    std::string GetName() override { return "test rig"; }
    bool Calibrate(const qxapi::ChannelImages&, const std::vector<qxapi::CMarkerSet>&, std::ostream&) override
    {
        return false;
    }
    void Serialize(tinyxml2::XMLPrinter&) override {}
    void DeSerialize(const char*) override { throw std::runtime_error("test rig has no XML"); }
    std::vector<qxapi::ChannelFit>& GetChannelFits() override { return fits_; }
    libutil::vector2t_t<int> GetImageSize() override { return size_; }

private:
    libutil::vector2t_t<int> size_;
    std::vector<qxapi::ChannelFit> fits_;
};

// One table of `width` entries, all (dx, dy).
inline qxapi::WarpTable ConstantTable(int width, double dx, double dy)
{
    return qxapi::WarpTable(static_cast<std::size_t>(width), libutil::vector2t_t<double>{dx, dy});
}

// `channels` tables of constant (dx, dy); the reference channel
// min(7, channels - 1) keeps zero.
inline std::vector<qxapi::WarpTable> ConstantTables(int channels, int width, double dx, double dy)
{
    std::vector<qxapi::WarpTable> tables;
    const int reference = channels - 1 < 7 ? channels - 1 : 7;
    for (int k = 0; k < channels; ++k)
        tables.push_back(k == reference ? ConstantTable(width, 0.0, 0.0) : ConstantTable(width, dx, dy));
    return tables;
}

// The table of a fixture's (dx, dy) per column.
inline qxapi::WarpTable ToWarpTable(const std::vector<cv::Point2d>& entries)
{
    qxapi::WarpTable table;
    for (const cv::Point2d& d : entries)
        table.push_back({d.x, d.y});
    return table;
}

inline std::shared_ptr<TestRig> MakeTestRig(std::vector<qxapi::WarpTable> tables, libutil::vector2t_t<int> size)
{
    return std::make_shared<TestRig>(std::move(tables), size);
}

// Registers a test rig under the next handle.
inline unsigned RegisterTestRig(std::vector<qxapi::WarpTable> tables, libutil::vector2t_t<int> size)
{
    return qxapi::RegisterTransformation(MakeTestRig(std::move(tables), size));
}

} // namespace test_rig
