// The exported functions of the error model: the last error and the
// names of the codes.
#include <qxapi/qxapi_base.h>

#include <cstring>

#include "base/api_error.h"
#include "base/api_state.h"

namespace {

const char* ErrorName(unsigned code)
{
    switch (code) {
    case Ok: return "Ok";
    case BugCheck: return "BugCheck";
    case OperationNotSupported: return "OperationNotSupported";
    case UnknownHandle: return "UnknownHandle";
    case UnknownTransformationHandle: return "UnknownTransformationHandle";
    case UnknownImageHandle: return "UnknownImageHandle";
    case UnknownJobHandle: return "UnknownJobHandle";
    case UnknownParameter: return "UnknownParameter";
    case InvalidData: return "InvalidData";
    case InvalidParameter: return "InvalidParameter";
    case InvalidRequest: return "InvalidRequest";
    case InvalidROI: return "InvalidROI";
    case ImageNotComputed: return "ImageNotComputed";
    case FileNotFound: return "FileNotFound";
    case FileAccessError: return "FileAccessError";
    case FileFormatError: return "FileFormatError";
    case CalibrationError: return "CalibrationError";
    case ImageProcessingError: return "ImageProcessingError";
    default: return "unknown error";
    }
}

} // namespace

extern "C" {

QVEX_API int QVEX_GetLastError(void)
{
    return qxapi::LastError;
}

QVEX_API const char* QVEX_TranslateError(unsigned code)
{
    // Room for the longest name, so the text stays at one address and a
    // pointer from an earlier call reads the latest name.
    static char name[sizeof("UnknownTransformationHandle")];
    const char* text = ErrorName(code);
    std::memcpy(name, text, std::strlen(text) + 1);
    return name;
}

} // extern "C"
