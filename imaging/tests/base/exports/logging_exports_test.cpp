// The log's sinks and the delivery of lines, through the exported boundary.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <qxapi/qxapi.h>

#include "qxapi_exports_test/log_lines.h"
#include "test_support/scratch_dir.h"

namespace {

using exports_test::LogLines;

void Sink(unsigned, const char*) {}
void OtherSink(unsigned, const char*) {}

// The logging thread takes one queued line per 5 ms pass: the few lines
// queued here are taken within a fraction of this.
constexpr auto QueueDrainTime = std::chrono::seconds(1);

const std::string InitComplete = "QxApi init complete";

// What QVEX_InitWhiteRefCache logs for a handle that names no image.
const std::vector<std::string> RefCacheLines = {
    "This function is deprecated.", "Please use QVEX_CreateWhiteReference",
    "All parameters except the image handle will be ignored.", "error creating white reference from image"};

TEST(LogSinkExports, RegistrationAndLevels)
{
    EXPECT_EQ(QVEX_GetLogLevel(&Sink), 0u);
    QVEX_SetLogLevel(&Sink, 3);
    EXPECT_EQ(QVEX_GetLogLevel(&Sink), 0u) << "setting a level does not register";

    QVEX_AddLogSinkFunction(&Sink);
    QVEX_AddLogSinkFunction(&OtherSink);
    EXPECT_EQ(QVEX_GetLogLevel(&Sink), 4u);
    QVEX_SetLogLevel(&Sink, 3);
    EXPECT_EQ(QVEX_GetLogLevel(&Sink), 3u);
    EXPECT_EQ(QVEX_GetLogLevel(&OtherSink), 4u);
    QVEX_AddLogSinkFunction(&Sink);
    EXPECT_EQ(QVEX_GetLogLevel(&Sink), 4u) << "adding again resets the level";

    QVEX_RemoveLogSinkFunction(&Sink);
    EXPECT_EQ(QVEX_GetLogLevel(&Sink), 0u);
    QVEX_RemoveLogSinkFunction(&Sink);
    EXPECT_EQ(QVEX_GetLogLevel(&OtherSink), 4u);
}

TEST(LogSinkExports, NullSinkIsIgnored)
{
    QVEX_AddLogSinkFunction(nullptr);
    QVEX_SetLogLevel(nullptr, 1);
    QVEX_RemoveLogSinkFunction(nullptr);
    EXPECT_EQ(QVEX_GetLogLevel(nullptr), 0u);
}

class LogDelivery : public ::testing::Test {
protected:
    ~LogDelivery() override { QVEX_DeInitialize(); }

    test_support::scratch_dir dir_;
    test_support::scoped_env data_dir_{"QUORVEX_DATA_DIR", dir_.path().c_str()};
};

TEST_F(LogDelivery, WithoutASinkLinesAreConsumedAndLost)
{
    ASSERT_EQ(QVEX_Initialize(), 0);
    QVEX_InitWhiteRefCache(0);
    std::this_thread::sleep_for(QueueDrainTime);

    LogLines log;
    QVEX_InitWhiteRefCache(0);
    ASSERT_TRUE(log.WaitFor(RefCacheLines.back()));
    EXPECT_EQ(log.Lines(), RefCacheLines) << "lines queued before the sink came are gone";
}

TEST_F(LogDelivery, LinesLoggedWhileDeinitialisedArriveAfterTheNextInitialisation)
{
    LogLines log;
    ASSERT_EQ(QVEX_Initialize(), 0);
    ASSERT_TRUE(log.WaitFor(InitComplete));
    ASSERT_EQ(QVEX_DeInitialize(), 0);

    QVEX_InitWhiteRefCache(0);
    std::this_thread::sleep_for(QueueDrainTime);
    EXPECT_EQ(log.Count(RefCacheLines.front()), 0) << "delivered without a logging thread";

    ASSERT_EQ(QVEX_Initialize(), 0);
    ASSERT_TRUE(log.WaitFor(InitComplete, 2));
    // The held lines come right after the first initialisation's last line,
    // before every line of the second.
    const std::vector<std::string> lines = log.Lines();
    std::size_t first_end = 0;
    while (lines[first_end] != InitComplete)
        ++first_end;
    ASSERT_GE(lines.size(), first_end + 1 + RefCacheLines.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(first_end) + 1,
                                       lines.begin() + static_cast<std::ptrdiff_t>(first_end + 1 + RefCacheLines.size())),
              RefCacheLines);
}

} // namespace
