/* Colorimetry exports of libqxapi.so.
 *
 * Spectra are 36 floats, 380 nm to 730 nm in 10 nm steps, on 0..255 (255
 * meaning reflectance 1). XYZ has Y = 100 for the perfect white (CIE 1931 2°
 * observer, illuminant D50). L*a*b* is CIE 1976 against the D50 white point
 * (about 96.384, 100, 82.453). A Lab record is three doubles L*, a*, b*.
 */
#ifndef QXAPI_COLORIMETRY_H
#define QXAPI_COLORIMETRY_H

#include <qxapi/qxapi_export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* X, Y, Z (three doubles) of a spectrum. Writes nothing when either pointer
 * is null. Sets no error, except when the colorimetric weights are built
 * here and memory for them cannot be had: nothing written, last error 1
 * (BugCheck). Passes no exception. */
QVEX_API void QVEX_SpectrumToXYZ(const float* spectrum, double* xyz);

/* L*, a*, b* of an XYZ colour. Writes nothing when an out-pointer is null.
 * Sets no error. Passes no exception. */
QVEX_API void QVEX_XYZTOLab50(double X, double Y, double Z, float* L, float* a, float* b);

/* Colour difference of two Lab records; lab1 is the reference.
 *   type 0: CIE76
 *   type 1: CIE94, *parameter selects 0 graphic arts, 1 textiles
 *   type 2: CIEDE2000
 * Returns -1.0 with error 9 (InvalidParameter) for another type, for type 1
 * without a parameter, or for a null Lab pointer; otherwise error 0. The error
 * is stored as the last error and, when `error` is not null, in *error.
 * Passes no exception. */
QVEX_API double QVEX_DeltaE(int type, const int* parameter, const double* lab1, const double* lab2, int* error);

/* A new 8-bit RGB image of the size of the 36-band float image `image`,
 * colouring each pixel's CIE76 difference to (L, a, b): green up to dEmin,
 * through cyan, blue and magenta to red, and a grey checkerboard from dEmin +
 * |dEmax - dEmin| on. Returns the new handle. Leaves the last error alone.
 * Converts no exception. Passes IImageManager::Exception for an unknown
 * handle (5) or a source that is not a 36-band float image (9), and
 * std::bad_alloc when the map's memory cannot be had; nothing is registered
 * then. */
QVEX_API unsigned QVEX_ComputeDEMap(unsigned image, float L, float a, float b, float dEmin, float dEmax);

/* Computes a measurement condition from the scan of a colour chart (12
 * interleaved 32-bit float channels) and the chart's reference spectra (a
 * CGATS file, plain or scrambled). Writes the archive `outputFile` (placed
 * in the data directory as a .DAT file, it is loaded as a measurement
 * condition at the next initialisation), deltaE.txt in its folder and a grid
 * preview, and keeps the CIEDE2000 per patch for the desktop program.
 * Returns 0 or -1. When `log` is not null it receives the log text: empty
 * after a success, otherwise "Exception :" with the cause and a line end
 * (or "Unknown exception!" and a line end). The text stays valid until the
 * next call. A run that reaches the scoring leaves 0 in the last error; no
 * other path touches it. One calibration at a time. */
QVEX_API int QVEX_ComputeColorCalibration(unsigned image, const char* referenceFile, const char* outputFile,
                                          char** log);

/* 1 when the library holds a measurement condition of this name (compared
 * upper-cased, as the configuration key meascondition selects it) with at
 * least one matrix: the conditions the initialisation read from the data
 * directory. Otherwise 0, also for a null name; spectra reconstructed under
 * an unknown name are all zero. Leaves the last error alone. Passes no
 * exception. */
QVEX_API int QVEX_HasMeasurementCondition(const char* name);

/* Why the library holds no usable measurement condition of this name
 * although it read an archive of it: the archive's path and the reason, for
 * instance "the archive <path> is damaged (Not a zip archive)", UTF-8. Empty
 * when the condition is usable, when no archive of it was read, and for a
 * null name. Each thread has its own text, valid until that thread's next
 * call or its end. Leaves the last error alone. Passes no exception. */
QVEX_API const char* QVEX_GetMeasurementConditionFailure(const char* name);

/* Loads one measurement condition of the data directory now, as the
 * initialisation would, for instance the archive a colour calibration has
 * just written there. The archive of a condition is the regular file named
 * as the condition with the extension .DAT, both in any letter case; of
 * several such files (M2.DAT and m2.dat) the library uses the first in byte
 * order of their names (capitals first: M2.DAT), at the initialisation as
 * here, and logs their names and the one it uses. When every entry of the
 * archive was read and gave a matrix, the new condition replaces the one of
 * that name and 0 is returned. Otherwise the loaded conditions stay as they
 * were and the result is 9 (InvalidParameter) for a null or empty name, 13
 * (FileNotFound) when the data directory or the archive is missing, 14
 * (FileAccessError) when the directory cannot be listed, 15
 * (FileFormatError) when the archive, or any entry of it, cannot be read or
 * used (logged as the initialisation logs it), 1 (BugCheck) without memory.
 * Stores its result as the last error. Passes no exception.
 * It may run beside transformations, reconstructions and labelled
 * measurements on other threads: each of them uses the condition it started
 * with to its end, those that start after the load use the new one; the
 * load does not wait for them. */
QVEX_API int QVEX_LoadMeasurementCondition(const char* name);

/* The folder the library reads measurement-condition archives from: its
 * data directory as QVEX_LoadMeasurementCondition resolves it now (the path
 * given to QVEX_InitializeEx, else QUORVEX_DATA_DIR, else the folder
 * velmora/qxapi of ALLUSERSPROFILE), UTF-8; empty when none is known. Each
 * thread has its own text, valid until that thread's next call or its end,
 * so threads may call it at the same time. Leaves the last error alone.
 * Passes no exception. */
QVEX_API const char* QVEX_GetMeasurementConditionFolder(void);

#ifdef __cplusplus
}
#endif

#endif
