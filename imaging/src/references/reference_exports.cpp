// Exported white- and black-reference functions.
#include <qxapi/qxapi_references.h>

#include "base/api_error.h"
#include "base/api_state.h"
#include "base/logging.h"
#include "references/black_reference.h"
#include "references/white_reference.h"

extern "C" {

// A name that cannot be copied for the search (no memory) finds nothing and
// sets the last error to 1 (BugCheck).

QVEX_API unsigned QEVX_GetWhiteReferenceHandle(const char* id)
{
    try {
        return id ? qxapi::FindWhiteReferenceHandle(id) : 0u;
    } catch (...) {
        qxapi::LastError = qxapi::FailureCode(BugCheck);
        return 0;
    }
}

QVEX_API unsigned QEVX_GetBlackReferenceHandle(const char* id)
{
    try {
        return id ? qxapi::FindBlackReferenceHandle(id) : 0u;
    } catch (...) {
        qxapi::LastError = qxapi::FailureCode(BugCheck);
        return 0;
    }
}

// Catches every exception: a reference that cannot be made (an unknown
// image, no memory) leaves the previous default.
QVEX_API int QVEX_InitWhiteRefCache(unsigned image, ...)
{
    try {
        qxapi::LogLine("This function is deprecated.\n");
        qxapi::LogLine("Please use QVEX_CreateWhiteReference\n");
        qxapi::LogLine("All parameters except the image handle will be ignored.\n");
        try {
            qxapi::WhiteReferenceRegistry()[qxapi::DefaultWhiteReferenceHandle] =
                qxapi::MakeWhiteReferenceFromImage("default", true, 0, 0, image);
        } catch (...) {
            qxapi::LogLine("error creating white reference from image");
        }
    } catch (...) {
        // A line that cannot be queued (no memory) is lost.
    }
    return 0;
}

} // extern "C"
