/* Image processing through exported functions.
 *
 * QVEX_CropImage is the library's one export with C++ linkage: it is
 * exported under its decorated name, QVEX_CropImage(unsigned int, int, int,
 * int, int). It converts no exception and leaves the last error alone.
 */
#ifndef QXAPI_PROCESSING_H
#define QXAPI_PROCESSING_H

#include <qxapi/qxapi_export.h>

#ifdef __cplusplus
extern "C++" {

/* A new image holding a packed copy of the inclusive rectangle left..right
 * x top..bottom, clamped to the image on all four sides; the source is not
 * changed. 0 when nothing of the rectangle lies inside the image.
 * Passes IImageManager::Exception for an unknown handle (5) or samples it
 * cannot copy (9), and std::bad_alloc when the copy's memory cannot be had;
 * nothing is registered then. */
QVEX_API unsigned QVEX_CropImage(unsigned handle, int left, int top, int right, int bottom);
}
#endif

#endif
