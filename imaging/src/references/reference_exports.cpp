// Exported white- and black-reference functions.
#include <qxapi/qxapi_references.h>

#include "base/api_error.h"
#include "base/api_state.h"
#include "base/logging.h"
#include "references/black_reference.h"
#include "references/white_reference.h"

namespace {

// A reference's handle by id: 0 for a null id, and for an id that cannot be
// copied for the search (no memory), which also sets the last error to 1
// (BugCheck).
template <typename Find>
unsigned HandleById(Find find, const char* id)
{
    try {
        return id ? find(id) : 0u;
    } catch (...) {
        qxapi::LastError = qxapi::FailureCode(BugCheck);
        return 0;
    }
}

} // namespace

extern "C" {

QVEX_API unsigned QEVX_GetWhiteReferenceHandle(const char* id)
{
    return HandleById(qxapi::FindWhiteReferenceHandle, id);
}

QVEX_API unsigned QEVX_GetBlackReferenceHandle(const char* id)
{
    return HandleById(qxapi::FindBlackReferenceHandle, id);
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
            qxapi::WhiteReferenceRegistry().Put(qxapi::DefaultWhiteReferenceHandle,
                                                qxapi::MakeWhiteReferenceFromImage("default", true, 0, 0, image));
        } catch (...) {
            qxapi::LogLine("error creating white reference from image");
        }
    } catch (...) {
        // A line that cannot be queued (no memory) is lost.
    }
    return 0;
}

} // extern "C"
