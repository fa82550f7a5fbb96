// The exported functions of the log's sinks.
#include <qxapi/qxapi_base.h>

#include "base/api_error.h"
#include "base/logging.h"

extern "C" {

QVEX_API int QVEX_AddLogSinkFunction(QVEX_LogSinkFunction sink)
{
    try {
        if (sink)
            qxapi::AddLogSink(sink);
    } catch (...) {
        return qxapi::FailureCode(BugCheck);
    }
    return Ok;
}

QVEX_API int QVEX_RemoveLogSinkFunction(QVEX_LogSinkFunction sink)
{
    if (sink)
        qxapi::RemoveLogSink(sink);
    return 0;
}

QVEX_API int QVEX_SetLogLevel(QVEX_LogSinkFunction sink, unsigned level)
{
    if (sink)
        qxapi::SetLogSinkLevel(sink, level);
    return 0;
}

QVEX_API unsigned QVEX_GetLogLevel(QVEX_LogSinkFunction sink)
{
    return sink ? qxapi::LogSinkLevel(sink) : 0u;
}

} // extern "C"
