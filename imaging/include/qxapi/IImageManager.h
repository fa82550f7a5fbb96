// The image store's private interface, handed to the host by QVEXPRIVATE(1).
//
// The order of the virtual operations is the interface with the host
// program: append, never reorder. Operations let the store's exceptions
// through unconverted.
#pragma once

#include <exception>
#include <string>

#include <qxapi/qxapi_export.h>

class IImageManager {
public:
    // A store failure: a fixed text whose last line names the source and the
    // operation, e.g. "unknown image handle\n(src\imgio:CImageManager::RemoveImage)",
    // and an ApiErrorCode (or a colour-calibration code 18 to 21).
    class QVEX_API Exception : public virtual std::exception {
    public:
        std::string message;
        int code;

        Exception(const char* text, int error_code);
        Exception(const std::string& text, int error_code) : Exception(text.c_str(), error_code) {}
        const char* what() const noexcept override;
    };
};
