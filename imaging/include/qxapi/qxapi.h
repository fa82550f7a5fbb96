/* The exported functions of libqxapi.so, one family header each.
 *
 * Only plain values cross: unsigned handles (0 names nothing), int result
 * codes, float and double values, narrow UTF-8 texts and out-pointers.
 * Family headers declare C functions and include only C headers; the one
 * function with C++ linkage is declared extern "C++" in its family header.
 *
 * Failures are answered with the codes of ApiErrorCode (qxapi_base.h), as
 * results and, where a function says so, as the last error. Every function
 * names the exceptions that pass through it ("Passes: ..."); those reach the
 * caller unconverted, so a host that calls such a function must catch them
 * (qxapi::Exception is declared in qxapi_exception.h, IImageManager::Exception
 * in IImageManager.h). "Passes no exception" means none leaves the function.
 * Running out of memory passes only where a function names std::bad_alloc;
 * everywhere else it is answered with a code: 9 (InvalidParameter) where the
 * caller's sizes asked for the memory, 17 (ImageProcessingError) where
 * processing did, 1 (BugCheck) for the library's own bookkeeping. */
#ifndef QXAPI_QXAPI_H
#define QXAPI_QXAPI_H

#ifdef __cplusplus
extern "C" {
#endif

#include <qxapi/qxapi_base.h>
#include <qxapi/qxapi_images.h>
#include <qxapi/qxapi_colorimetry.h>
#include <qxapi/qxapi_references.h>
#include <qxapi/qxapi_transform.h>
#include <qxapi/qxapi_jobs.h>
#include <qxapi/qxapi_processing.h>
#include <qxapi/qxapi_measurement.h>

#ifdef __cplusplus
}
#endif

#endif
