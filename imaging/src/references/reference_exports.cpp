// Exported white- and black-reference functions.
#include <qxapi/qxapi_references.h>

#include "base/api_state.h"
#include "references/black_reference.h"
#include "base/logging.h"
#include "references/white_reference.h"

extern "C" {

unsigned QEVX_GetWhiteReferenceHandle(const char* id)
{
    return id ? qxapi::FindWhiteReferenceHandle(id) : 0u;
}

unsigned QEVX_GetBlackReferenceHandle(const char* id)
{
    return id ? qxapi::FindBlackReferenceHandle(id) : 0u;
}

int QVEX_InitWhiteRefCache(unsigned image, ...)
{
    const auto log = [](const char* text) {
        if (qxapi::LoggingActive)
            qxapi::LogMessage(4, text);
    };
    log("This function is deprecated.\n");
    log("Please use QVEX_CreateWhiteReference\n");
    log("All parameters except the image handle will be ignored.\n");
    try {
        qxapi::WhiteReferenceRegistry()[qxapi::DefaultWhiteReferenceHandle] =
            qxapi::MakeWhiteReferenceFromImage("default", true, 0, 0, image);
    } catch (...) {
        log("error creating white reference from image");
    }
    return 0;
}

} // extern "C"
