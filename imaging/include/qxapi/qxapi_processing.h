/* Image processing through exported functions.
 *
 * QVEX_CropImage is the library's one export with C++ linkage: it is
 * exported under its decorated name, QVEX_CropImage(unsigned int, int, int,
 * int, int). It catches nothing and leaves the last error alone: an unknown
 * handle leaves it as IImageManager::Exception (code 5).
 */
#ifndef QXAPI_PROCESSING_H
#define QXAPI_PROCESSING_H

#include <qxapi/qxapi_export.h>

#ifdef __cplusplus
extern "C++" {

/* A new image holding a packed copy of the inclusive rectangle left..right
 * x top..bottom, clamped to the image on all four sides; the source is not
 * changed. 0 when nothing of the rectangle lies inside the image. */
QVEX_API unsigned QVEX_CropImage(unsigned handle, int left, int top, int right, int bottom);
}
#endif

#endif
