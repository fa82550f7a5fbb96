/* Geometric transformations of the camera's channels, by handle.
 *
 * A transformation maps every channel of a raw scan onto the reference
 * channel, one displacement per column. It is deleted with the library's
 * object deletion.
 */
#ifndef QXAPI_TRANSFORM_H
#define QXAPI_TRANSFORM_H

#include <qxapi/qxapi_export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Calibrates a new transformation from the chart scan under `image` (3 or 4
 * planes), split into `raw_input_channels` channels (default 12): finds the
 * markers of every channel, recognises chart 3 or chart 5 from channel 0
 * and fits the channels' displacements. The second and third arguments are
 * not used. Returns the new transformation's handle and sets the last error
 * to 0.
 * On failure returns 0, takes no handle and sets the last error: 5 unknown
 * image, 8 an image without 3 or 4 planes, -1 no chart found or a failed
 * calibration, 17 (ImageProcessingError) a failure of the image processing
 * or no memory; the image store's refusals keep their code. Any other
 * exception passes to the caller, with last error 0. */
QVEX_API unsigned QVEX_CalibrateTransformEx(unsigned image, unsigned reserved, unsigned* reservedOut);

/* QVEX_CalibrateTransformEx(image, 0, reservedOut). */
QVEX_API unsigned QVEX_CalibrateTransform(unsigned image, unsigned* reservedOut);

/* The transformation as rig XML text (the calibration's markers, for chart
 * 5 also its dots and input size; doubles with six decimals). The text
 * belongs to the library and stays valid until the next call. Returns null
 * and sets the last error to 4 for an unknown transformation; sets it to 0
 * on success. An exception of the writer passes to the caller with the last
 * error unchanged. */
QVEX_API const char* QVEX_SerializeTransform(unsigned transformation);

/* A new transformation read from rig XML text (chart 5 tried first, then
 * chart 3), its tables rebuilt with the configuration in force now.
 * Returns its handle, or 0 when neither form takes the text (a null text
 * included); a handle is taken only for a complete transformation. The last
 * error is 0 in every case; passes no exception. */
QVEX_API unsigned QVEX_DeSerializeTransform(const char* xml);

/* Quick RGB preview of a raw scan (8-bit samples, at least 3 planes, width W,
 * height H, resolution rx x ry): the third sensor segment rectified with the
 * transformation into a new 8-bit RGB image of W / 4 x H * rx / ry pixels
 * (square pixels), mirrored left to right when the configuration key
 * `horizontalflip` is non-zero. Returns the new image's handle and sets the
 * last error to 0.
 * On failure returns 0xFFFFFFFF, creates no image and sets the last error:
 * 4 unknown transformation, 5 unknown image, 9 an image, resolution or
 * transformation that does not suit (fewer than 9 channel tables, tables
 * shorter than the preview width), -1 for the transformation's
 * qxapi::Exception, 17 (ImageProcessingError) for any other failure, no
 * memory included.
 * A non-zero `target` makes no image: the result is 0xFFFFFFFF, with last
 * error 0 when the raw image's size equals the preview size and 9 when it
 * does not. Passes no exception. */
QVEX_API unsigned QVEX_TransformToFastRGB(unsigned transformation, unsigned rawImage, int target);

/* Size of the rectified image: *width receives the number of columns every
 * channel covers, *height the height of the channel images the
 * transformation was calibrated on. Either pointer may be null. Returns 0,
 * or 4 for an unknown transformation (nothing stored), -1 when the
 * transformation fails; also the last error. Passes no exception. */
QVEX_API int QVEX_GetTransformNetImageSize(unsigned transformation, int* width, int* height);

#ifdef __cplusplus
}
#endif

#endif
