// The message of the qxapi::Exception a call throws, for tests that check
// the exact text. White box: include from tests that link qxapi_core.
#pragma once

#include <functional>
#include <string>

#include <qxapi/qxapi_exception.h>

namespace thrown_message {

// The exception's message, or "no exception" when the call returns, or
// "code <n>" when its code is not -1.
inline std::string ThrownMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const qxapi::Exception& e) {
        return e.code == -1 ? e.message : "code " + std::to_string(e.code);
    }
    return "no exception";
}

} // namespace thrown_message
