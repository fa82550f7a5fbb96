#include <qxapi/qxapi.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>

namespace {

TEST(TranslateError, NamesKnownCodesAndNothingElse)
{
    const struct {
        unsigned code;
        const char* name;
    } cases[] = {
        {0, "Ok"},
        {1, "BugCheck"},
        {2, "OperationNotSupported"},
        {7, "UnknownParameter"},
        {11, "InvalidROI"},
        {13, "FileNotFound"},
        {17, "ImageProcessingError"},
        {18, "unknown error"},
        {21, "unknown error"},
        {static_cast<unsigned>(-1), "unknown error"},
        {UINT_MAX, "unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(QVEX_TranslateError(c.code), c.name) << c.code;
}

TEST(TranslateError, NextCallOverwritesTheText)
{
    const char* first = QVEX_TranslateError(0);
    const std::string copy = first;
    QVEX_TranslateError(17);
    EXPECT_EQ(copy, "Ok");
    EXPECT_STREQ(first, "ImageProcessingError");
}

void LogSink(unsigned, const char*) {}

// An exported call, its result and what it does to the last error:
// `writes` false means the last error stays as it was.
struct LastErrorCase {
    const char* name;
    std::function<long long()> call;
    long long result;
    bool writes;
    int last_error;
};

void PrintTo(const LastErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class LastErrorRule : public ::testing::TestWithParam<LastErrorCase> {};

TEST_P(LastErrorRule, WrittenOnlyWhereTheFunctionDoes)
{
    const LastErrorCase& c = GetParam();
    // Two different prior values tell "writes x" from "leaves x".
    const std::function<void()> primers[] = {
        [] { QVEX_GetNumCaptureSources(); },                    // 0
        [] { int v; QVEX_GetConfigurationInt("absent", &v); }, // 7
    };
    for (const auto& prime : primers) {
        prime();
        const int before = QVEX_GetLastError();
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(QVEX_GetLastError(), c.writes ? c.last_error : before) << "last error before: " << before;
    }
}

long long IsNull(const void* p)
{
    return p == nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Exports, LastErrorRule,
    ::testing::Values(
        LastErrorCase{"GetLastError", [] { return QVEX_GetLastError() >= 0; }, 1, false, 0},
        LastErrorCase{"TranslateError", [] { return IsNull(QVEX_TranslateError(3)); }, 0, false, 0},
        LastErrorCase{"LoadConfiguration", [] { return QVEX_LoadConfiguration(); }, 0, true, 0},
        LastErrorCase{"SaveConfiguration", [] { return QVEX_SaveConfiguration(); }, 0, true, 0},
        LastErrorCase{"SetConfigurationString", [] { return QVEX_SetConfigurationString("k", "v"); }, 0, true, 0},
        LastErrorCase{"GetConfigurationString",
                      [] { const char* v; return QVEX_GetConfigurationString("absent", &v); }, 7, true, 7},
        LastErrorCase{"AddLogSinkFunction", [] { QVEX_AddLogSinkFunction(&LogSink); return 0; }, 0, false, 0},
        LastErrorCase{"GetLogLevel", [] { return QVEX_GetLogLevel(&LogSink); }, 0, false, 0},
        LastErrorCase{"GetNumCaptureSources", [] { return QVEX_GetNumCaptureSources(); }, 1, true, 0},
        LastErrorCase{"GetCaptureSourceName", [] { return IsNull(QVEX_GetCaptureSourceName(0)); }, 1, true, 2},
        LastErrorCase{"GetCaptureSourceConfiguration",
                      [] { const char* v = nullptr; return QVEX_GetCaptureSourceConfiguration(1, &v); }, 0, true, 2},
        LastErrorCase{"QueryCaptureSourceProperty",
                      [] { const char* v = nullptr; return QVEX_QueryCaptureSourceProperty(1, "p", &v); }, 0, true, 2},
        LastErrorCase{"CreateCaptureSource", [] { return QVEX_CreateCaptureSource("cam"); }, 2, false, 0},
        LastErrorCase{"CreateCaptureSourceByIndex", [] { return QVEX_CreateCaptureSourceByIndex(0); }, 2, false, 0},
        LastErrorCase{"BeginCapture", [] { return QVEX_BeginCapture(1); }, 2, false, 0},
        LastErrorCase{"ConfigureCaptureSource", [] { return QVEX_ConfigureCaptureSource(1, "c"); }, 2, true, 2},
        LastErrorCase{"SetCaptureSourceProperty", [] { return QVEX_SetCaptureSourceProperty(1, "p", "v"); }, 2, true, 2},
        LastErrorCase{"SetCaptureCallback", [] { return QVEX_SetCaptureCallback(1, nullptr, nullptr); }, 2, true, 2},
        LastErrorCase{"GetSourceWorkImage", [] { unsigned h = 0; return QVEX_GetSourceWorkImage(1, &h); }, 2, true, 2},
        LastErrorCase{"StopCapture", [] { return QVEX_StopCapture(1); }, 2, true, 2},
        LastErrorCase{"GetCaptureStatus", [] { return QVEX_GetCaptureStatus(1); }, 0, false, 0},
        LastErrorCase{"MultiMeasurementResultEx", [] { return QVEX_MultiMeasurementResultEx(1, 0, nullptr, 0); }, 0,
                      false, 0}),
    [](const ::testing::TestParamInfo<LastErrorCase>& info) { return std::string(info.param.name); });

TEST(LastError, IsZeroAtLoad)
{
    EXPECT_EQ(QVEX_GetLastError(), 0);
}

} // namespace
