#include <qxapi/qxapi.h>

#include <gtest/gtest.h>

#include <test_support/fresh_process.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>

namespace {

// The published codes: each constant's value and the name that
// QVEX_TranslateError gives it.
TEST(ApiErrorCode, PublishedValuesAndTheirNames)
{
    const struct {
        ApiErrorCode code;
        int value;
        const char* name;
    } codes[] = {
        {Ok, 0, "Ok"},
        {BugCheck, 1, "BugCheck"},
        {OperationNotSupported, 2, "OperationNotSupported"},
        {UnknownHandle, 3, "UnknownHandle"},
        {UnknownTransformationHandle, 4, "UnknownTransformationHandle"},
        {UnknownImageHandle, 5, "UnknownImageHandle"},
        {UnknownJobHandle, 6, "UnknownJobHandle"},
        {UnknownParameter, 7, "UnknownParameter"},
        {InvalidData, 8, "InvalidData"},
        {InvalidParameter, 9, "InvalidParameter"},
        {InvalidRequest, 10, "InvalidRequest"},
        {InvalidROI, 11, "InvalidROI"},
        {ImageNotComputed, 12, "ImageNotComputed"},
        {FileNotFound, 13, "FileNotFound"},
        {FileAccessError, 14, "FileAccessError"},
        {FileFormatError, 15, "FileFormatError"},
        {CalibrationError, 16, "CalibrationError"},
        {ImageProcessingError, 17, "ImageProcessingError"},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(static_cast<int>(c.code), c.value) << c.name;
        EXPECT_STREQ(QVEX_TranslateError(c.code), c.name) << c.name;
    }
}

TEST(TranslateError, ValuesWithoutANameAreUnknownErrors)
{
    for (const unsigned code : {18u, 21u, static_cast<unsigned>(-1), static_cast<unsigned>(INT_MAX), UINT_MAX})
        EXPECT_STREQ(QVEX_TranslateError(code), "unknown error") << code;
}

TEST(TranslateError, NextCallOverwritesTheText)
{
    const char* first = QVEX_TranslateError(Ok);
    const std::string copy = first;
    QVEX_TranslateError(ImageProcessingError);
    EXPECT_EQ(copy, "Ok");
    EXPECT_STREQ(first, "ImageProcessingError");
}

void LogSink(unsigned, const char*) {}
void UnregisteredSink(unsigned, const char*) {}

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
        [] { QVEX_GetNumCaptureSources(); },                    // Ok
        [] { int v; QVEX_GetConfigurationInt("absent", &v); }, // UnknownParameter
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
        LastErrorCase{"LoadConfiguration", [] { return QVEX_LoadConfiguration(); }, Ok, true, Ok},
        LastErrorCase{"SaveConfiguration", [] { return QVEX_SaveConfiguration(); }, Ok, true, Ok},
        LastErrorCase{"SetConfigurationString", [] { return QVEX_SetConfigurationString("k", "v"); }, Ok, true,
                      Ok},
        LastErrorCase{"GetConfigurationString",
                      [] { const char* v; return QVEX_GetConfigurationString("absent", &v); },
                      UnknownParameter, true, UnknownParameter},
        LastErrorCase{"AddLogSinkFunction", [] { return QVEX_AddLogSinkFunction(&LogSink); }, Ok, false, Ok},
        LastErrorCase{"GetLogLevel", [] { return QVEX_GetLogLevel(&UnregisteredSink); }, 0, false, 0},
        LastErrorCase{"GetNumCaptureSources", [] { return QVEX_GetNumCaptureSources(); }, 1, true, Ok},
        LastErrorCase{"GetCaptureSourceName", [] { return IsNull(QVEX_GetCaptureSourceName(0)); }, 1, true,
                      OperationNotSupported},
        LastErrorCase{"GetCaptureSourceConfiguration",
                      [] { const char* v = nullptr; return QVEX_GetCaptureSourceConfiguration(1, &v); }, 0,
                      true, OperationNotSupported},
        LastErrorCase{"QueryCaptureSourceProperty",
                      [] { const char* v = nullptr; return QVEX_QueryCaptureSourceProperty(1, "p", &v); }, 0,
                      true, OperationNotSupported},
        LastErrorCase{"CreateCaptureSource", [] { return QVEX_CreateCaptureSource("cam"); }, OperationNotSupported,
                      false, Ok},
        LastErrorCase{"CreateCaptureSourceByIndex", [] { return QVEX_CreateCaptureSourceByIndex(0); },
                      OperationNotSupported, false, Ok},
        LastErrorCase{"BeginCapture", [] { return QVEX_BeginCapture(1); }, OperationNotSupported, false, Ok},
        LastErrorCase{"ConfigureCaptureSource", [] { return QVEX_ConfigureCaptureSource(1, "c"); },
                      OperationNotSupported, true, OperationNotSupported},
        LastErrorCase{"SetCaptureSourceProperty", [] { return QVEX_SetCaptureSourceProperty(1, "p", "v"); },
                      OperationNotSupported, true, OperationNotSupported},
        LastErrorCase{"SetCaptureCallback", [] { return QVEX_SetCaptureCallback(1, nullptr, nullptr); },
                      OperationNotSupported, true, OperationNotSupported},
        LastErrorCase{"GetSourceWorkImage", [] { unsigned h = 0; return QVEX_GetSourceWorkImage(1, &h); },
                      OperationNotSupported, true, OperationNotSupported},
        LastErrorCase{"StopCapture", [] { return QVEX_StopCapture(1); }, OperationNotSupported, true,
                      OperationNotSupported},
        LastErrorCase{"GetCaptureStatus", [] { return QVEX_GetCaptureStatus(1); }, 0, false, 0},
        LastErrorCase{"MultiMeasurementResultEx", [] { return QVEX_MultiMeasurementResultEx(1, 0, nullptr, 0); }, 0,
                      false, 0}),
    [](const ::testing::TestParamInfo<LastErrorCase>& info) { return std::string(info.param.name); });

TEST(LastError, IsZeroAtLoad)
{
    test_support::in_fresh_process([] { EXPECT_EQ(QVEX_GetLastError(), Ok); });
}

} // namespace
