// The transformation registry, the net image rectangle and the channel
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "qxapi_test/test_rig.h"
#include "base/api_state.h"
#include "base/channel_threads.h"
#include "rectify/transformation_registry.h"

namespace {

TEST(TransformationRegistry, HandlesComeFromTheLibraryCounter)
{
    // Handles come from the library-wide counter: the two registrations take before + 1 and before
    // + 2.
    const unsigned before = qxapi::HandleCounter;
    const unsigned a = test_rig::RegisterTestRig(test_rig::ConstantTables(12, 10, 0, 0), {10, 5});
    const unsigned b = test_rig::RegisterTestRig(test_rig::ConstantTables(12, 10, 0, 0), {10, 5});
    EXPECT_EQ(a, before + 1);
    EXPECT_EQ(b, before + 2);
    // A null rig returns 0 and leaves the counter where it was.
    EXPECT_EQ(qxapi::RegisterTransformation(nullptr), 0u);
    EXPECT_EQ(qxapi::HandleCounter, before + 2); // a null rig takes no handle

    ASSERT_NE(qxapi::TransformationFromHandle(a), nullptr);
    EXPECT_EQ(qxapi::TransformationFromHandle(a)->GetName(), "test rig");
    EXPECT_EQ(qxapi::TransformationFromHandle(0), nullptr);
    EXPECT_EQ(qxapi::TransformationFromHandle(b + 1), nullptr);

    // The first deletion returns 0 and removes the handle. Deleting it again, or deleting 0,
    // returns 4. Deleting a leaves b registered.
    EXPECT_EQ(qxapi::DeleteTransformation(a), 0);
    EXPECT_EQ(qxapi::TransformationFromHandle(a), nullptr);
    EXPECT_EQ(qxapi::DeleteTransformation(a), 4);
    EXPECT_EQ(qxapi::DeleteTransformation(0), 4);
    EXPECT_NE(qxapi::TransformationFromHandle(b), nullptr);
}

TEST(TransformationRegistry, ApplyTransformationRunsTheRig)
{
    const unsigned h = test_rig::RegisterTestRig(test_rig::ConstantTables(3, 4, 0, 0), {4, 2});
    qxapi::ChannelImages channels;
    for (int k = 0; k < 3; ++k) {
        raster_descriptor_t d({4, 2}, 1);
        d.bits_per_sample = 32;
        d.sample_encoding = encoding_float;
        // Pitches are in bits: 32 per sample and pixel, 128 per four-sample line.
        d.channel_pitch = d.pixel_pitch = 32;
        d.line_pitch = 32 * 4;
        channels.emplace_back(new image_t(d));
    }
    std::shared_ptr<image_t> result;
    const auto returned = qxapi::ApplyTransformation(result, qxapi::TransformationFromHandle(h), channels, nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(returned, result);
    EXPECT_EQ(result->get_descriptor().channels, 3);

    // Two channels against three tables are refused, and the call clears the result it had filled
    // before.
    channels.pop_back();
    qxapi::ApplyTransformation(result, qxapi::TransformationFromHandle(h), channels, nullptr);
    EXPECT_FALSE(result);
}

struct NetCase {
    const char* name;
    std::vector<qxapi::WarpTable> tables;
    int x0;
    int x1;
};

void PrintTo(const NetCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<NetCase> NetCases()
{
    using test_rig::ConstantTable;
    // NaN and -infinity displacements check what the net rectangle reports for non-finite tables.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    qxapi::WarpTable ramp; // dx = -j / 10: column j reads 0.9 j
    for (int j = 0; j < 50; ++j)
        ramp.push_back({-j / 10.0, 0.0});
    // x0 and x1 are the values GetNetImageRect returns for 50 columns; y0 and y1 stay 0 in every
    // case. Tables that leave no column inside, or hold NaN or -infinity, and an empty table list
    // give x0 -1 with x1 values such as 0, -31, INT_MIN or -1.
    return {
        {"ZeroTables", {ConstantTable(50, 0, 0), ConstantTable(50, 0, 0)}, 0, 49},
        {"LeftAndRightShifts", {ConstantTable(50, -2.5, 0), ConstantTable(50, 1.5, 0)}, 3, 46},
        {"OnlyFirstTableSetsX0", {ConstantTable(50, 0, 0), ConstantTable(50, -7, 0)}, 0, 42},
        {"Ramp", {ramp}, 0, 44},
        {"NothingInside", {ConstantTable(50, 60, 0)}, 0, 0},
        {"AllNegative", {ConstantTable(50, -80, 0)}, -1, -31},
        {"NaN", {ConstantTable(50, nan, 0)}, -1, 0},
        {"MinusInfinity", {ConstantTable(50, -inf, 0)}, -1, std::numeric_limits<int>::min()},
        {"NoTables", {}, -1, -1},
    };
}

class NetImageRect : public ::testing::TestWithParam<NetCase> {};

TEST_P(NetImageRect, CoversTheColumnsEveryChannelFills)
{
    const NetCase& c = GetParam();
    auto rig = test_rig::MakeTestRig(c.tables, {50, 4});
    const libutil::rectt_t<int> net = rig->GetNetImageRect();
    EXPECT_EQ(net.x0, c.x0);
    EXPECT_EQ(net.x1, c.x1);
    EXPECT_EQ(net.y0, 0);
    EXPECT_EQ(net.y1, 0);
}

INSTANTIATE_TEST_SUITE_P(Rig, NetImageRect, ::testing::ValuesIn(NetCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelThreads, ExceptionReachesTheCallerAfterAllThreadsEnded)
{
    // The counter is atomic because the bodies may run on several threads at once.
    std::atomic<int> ran{0};
    try {
        qxapi::RunChannelThreads(12, [&](int k) {
            ++ran;
            if (k == 3)
                throw std::runtime_error("channel 3 failed");
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "channel 3 failed");
    }
    // Channel 3 throwing does not stop the others: all twelve bodies run, and then the
    // runtime_error reaches the caller with its message intact.
    EXPECT_EQ(ran.load(), 12);
}

} // namespace
