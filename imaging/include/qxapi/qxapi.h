/* The exported functions of libqxapi.so, one family header each.
 *
 * Only plain values cross: unsigned handles (0 names nothing), int result
 * codes, float and double values, narrow UTF-8 texts and out-pointers.
 * Family headers declare C functions and include only C headers; the one
 * function with C++ linkage is declared extern "C++" in its family header. */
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

#ifdef __cplusplus
}
#endif

#endif
