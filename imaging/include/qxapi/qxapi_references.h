/* White and black references by handle and name.
 *
 * The default black reference has handle 1 and the default white reference
 * handle 2; references listed in qxapi.xml get their handles at
 * initialisation. References cannot be deleted. None of these functions
 * passes an exception or, except where noted, writes the last error. (The
 * "QEVX_" spelling of two names is the library's own.)
 */
#ifndef QXAPI_REFERENCES_H
#define QXAPI_REFERENCES_H

#include <qxapi/qxapi_export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Handle of the first white reference (in ascending handle order) whose id
 * equals `id` exactly (case-sensitive); 0 when none does or id is null. */
QVEX_API unsigned QEVX_GetWhiteReferenceHandle(const char* id);

/* Handle of the first black reference (in ascending handle order) whose id
 * equals `id` exactly (case-sensitive); 0 when none does or id is null.
 * Both lookups answer an id that cannot be copied (no memory) with 0 and
 * last error 1 (BugCheck). */
QVEX_API unsigned QEVX_GetBlackReferenceHandle(const char* id);

/* Deprecated. Replaces the default white reference with a static one, with
 * shading enabled, made from the column means of the image `image`. Arguments
 * after the image handle are not read. When the reference cannot be made
 * (unknown image handle) the previous default stays and a line is logged.
 * Returns 0. The next change of a white-reference configuration key rebuilds
 * the default again. */
QVEX_API int QVEX_InitWhiteRefCache(unsigned image, ...);

#ifdef __cplusplus
}
#endif

#endif
