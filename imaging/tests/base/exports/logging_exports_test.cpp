#include <qxapi/qxapi.h>

#include <gtest/gtest.h>

namespace {

void Sink(unsigned, const char*) {}
void OtherSink(unsigned, const char*) {}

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

} // namespace
