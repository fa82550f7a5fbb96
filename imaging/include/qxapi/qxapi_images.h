/* Images by handle: creation, accessors and region averaging.
 *
 * Image types are ApiImageType values, sample formats ApiSampleFormat
 * values (both below).
 *
 * Functions returning int return an error code (0 = Ok, 5 = unknown image
 * handle, 9 = invalid parameter, ...); QVEX_TranslateError names it.
 * Nothing these functions return is freed by the caller.
 */
#ifndef QXAPI_IMAGES_H
#define QXAPI_IMAGES_H

#include <qxapi/qxapi_export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Image types: the channel organisation of an image. */
typedef enum ApiImageType {
    ImageTypeRGB = 0,
    ImageTypeSpectralRGB = 1,  /* RGB computed from spectra */
    ImageTypeMultichannel = 2,
    ImageTypeXYZ = 3,
    ImageTypeLab = 4,
    ImageTypeSpectral = 5      /* 36 bands */
} ApiImageType;

/* Sample formats: the type of one sample. */
typedef enum ApiSampleFormat {
    SampleFormatU8 = 0,
    SampleFormatS8 = 1,
    SampleFormatU16 = 2,
    SampleFormatS16 = 3,
    SampleFormatU32 = 4,
    SampleFormatS32 = 5,
    SampleFormatFloat = 6      /* 32-bit float */
} ApiSampleFormat;

/* Registers a new image and returns its handle; 0 on failure, with the code
 * as the last error (success leaves the last error alone).
 * With data null the library allocates and owns a packed, uninitialised
 * buffer and strideBytes is ignored. With data the image borrows the
 * caller's memory, rows strideBytes apart (at least channels x bytes per
 * sample x width); the caller keeps it alive as long as the handle exists.
 * Width, height and channels must be at least 1; an unknown sample format or
 * image type, a size whose row does not fit the library's 32-bit bit
 * counts, and a size whose memory cannot be had all give 9
 * (InvalidParameter). A failure takes no handle. Passes no exception. */
QVEX_API unsigned QVEX_CreateNewImage(int width, int height, int strideBytes, unsigned sampleFormat, int channels,
                                      int imageType, float resolutionX, float resolutionY, void* data);

/* QVEX_CreateNewImage, then byteOrder 0 leaves the samples, byteOrder 1
 * swaps samples 0 and 2 of every pixel in place (in the caller's memory when
 * data is given; BGR to RGB) and needs at least 3 channels. Any other byte
 * order, or byteOrder 1 with fewer channels, fails with 8 (InvalidData) and
 * leaves no image. Always sets the last error. Passes no exception. */
QVEX_API unsigned QVEX_CreateNewImageEx(int width, int height, int strideBytes, unsigned sampleFormat,
                                        int byteOrder, int channels, int imageType, float resolutionX,
                                        float resolutionY, void* data);

/* Accessors: write one value of the image and return 0; return 5 for an
 * unknown handle and 9 for a null out-pointer, leaving the output untouched.
 * They never change the last error and pass no exception. */
QVEX_API int QVEX_GetImageWidth(unsigned handle, int* width);
QVEX_API int QVEX_GetImageHeight(unsigned handle, int* height);
QVEX_API int QVEX_GetImageStride(unsigned handle, int* strideBytes);
/* -1 for a sample encoding without a sample format. */
QVEX_API int QVEX_GetImageSampleFormat(unsigned handle, int* sampleFormat);
QVEX_API int QVEX_GetImageChannelNumber(unsigned handle, int* channels);
/* -1 for a channel organisation without an image type (grey, CMYK, ...). */
QVEX_API int QVEX_GetImageType(unsigned handle, int* imageType);
/* The first sample of row 0; valid while the image exists and is not
 * replaced. */
QVEX_API int QVEX_GetImageDataPointer(unsigned handle, void** data);
QVEX_API int QVEX_GetImageResolutionX(unsigned handle, float* resolution);
QVEX_API int QVEX_GetImageResolutionY(unsigned handle, float* resolution);

/* Image files. The format follows the upper-cased extension of the UTF-8
 * path: loading reads ".TIF"/".TIFF" (TIFF) and ".FITS"; saving writes
 * ".HDM", ".FITS", and TIFF for anything else (".TIF" is appended unless
 * the path ends in it). A saved file replaces an earlier one only once it
 * is complete.
 * All three pass the FITS reader's and writer's failures as qxapi::Exception,
 * unconverted.
 *
 * QVEX_LoadImage: the new image's handle, 0 on failure with the code as the
 * last error (13 file not found, 15 format, 9 null path or an image size
 * whose memory cannot be had); success leaves the last error alone.
 * QVEX_SaveImage: the code, also stored as the last error (0, 5 unknown
 * image, 14 file access or no memory for writing, 15 format, 1 channel
 * layout without a TIFF form, 17 HDM not saved, 9 null path); a passing
 * exception leaves -1.
 * QVEX_SaveImageEx: QVEX_SaveImage that also hands back, in *marked when
 * marked is not NULL, how many samples the file holds as -2000 in place of
 * the image's values (as QVEX_GetMarkedSampleCount below): this call's
 * count, 0 unless the save succeeded, whatever other threads save. */
QVEX_API unsigned QVEX_LoadImage(const char* utf8Path);
QVEX_API int QVEX_SaveImage(unsigned handle, const char* utf8Path);
QVEX_API int QVEX_SaveImageEx(unsigned handle, const char* utf8Path, unsigned long long* marked);

/* How many samples the last image save of the calling thread wrote as -2000
 * in place of the image's values: a TIFF file of float samples marks each
 * one outside +-1000 or not a number (the image keeps them; FITS keeps every
 * value). Every save (QVEX_SaveImage, QVEX_SaveImageEx,
 * IImageManager::SaveImage) sets it to 0 as it starts, a refused one (a
 * null path, an unknown image) included, and to its count once its file is
 * in place: a save that failed leaves 0, as does a thread that has saved
 * nothing. It is the calling thread's own: a save on another thread is not
 * seen here, so a host asks it on the thread that saved, right after the
 * save, or saves with QVEX_SaveImageEx, which hands the count back with the
 * save. The progress receiver is never told. Never changes the last error;
 * passes no exception. */
QVEX_API unsigned long long QVEX_GetMarkedSampleCount(void);

/* Region averaging: the mean of every channel over an area, as floats in
 * storage of the library that the next call of the same function replaces.
 * Spectral (5) and multichannel (2) images give one mean per channel, other
 * images of 3 channels give 3, of 1 channel 1. 8-bit, 16-bit and float
 * samples are averaged; a 16-bit signed L*a*b* image has L read as unsigned.
 * Null when nothing could be averaged; the last error is set on every
 * return: 0, 5 (unknown image), 9 (invalid vertex list), 11 (no pixel
 * covered), -1 (sample format or channel layout not averaged), 1 (no memory
 * for the means). Both pass no exception. */

/* The inclusive rectangle, clamped to the image. */
QVEX_API const float* QVEX_AverageImageRegion(unsigned image, int left, int top, int right, int bottom);

/* The inside of the polygon whose vertices are the x, y pairs of xy (count
 * ints, even); the polygon closes back to its first vertex. A row y covers
 * the pixels from each left crossing up to, not including, the right one;
 * the top and bottom rows and the right column of the shape are not covered. Parts
 * outside the image are left out. */
QVEX_API const float* QVEX_AveragePolyRegion(unsigned image, const int* xy, int count);

#ifdef __cplusplus
}
#endif

#endif
