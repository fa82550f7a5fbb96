// The top-level error policy: what box an escaping exception gets and
// whether the program goes on.
#pragma once

#include <exception>
#include <string>

namespace vistaro {

struct PolicyDecision {
    enum class Buttons { Ok, YesNo };
    std::string title;
    std::string text; // UTF-8
    Buttons buttons = Buttons::Ok;
    // Ok: the program ends after the box. YesNo: it ends on Yes.
    bool ends = false;
};

// The kinds, first match wins: IImageManager::Exception "Imaging error";
// VistaroException "Fatal error" (ends) or "Error"; qxapi::Exception "API
// error"; any other std::exception "Library error"; anything else "Error"
// asking whether to terminate. (The scanner's exception, "Scanner error",
// joins when the scanner plug-ins come.)
PolicyDecision ClassifyException(const std::exception_ptr& error);

} // namespace vistaro
