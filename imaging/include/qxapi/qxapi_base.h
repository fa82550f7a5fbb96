/* Initialisation family of the exported functions: errors, configuration,
 * log sinks and capture sources.
 *
 * Results are ApiErrorCode values (0 = "Ok") unless a function says
 * otherwise. Texts handed out point into library storage that stays valid
 * until the next call of the same function; the caller never frees them.
 * Whether a function writes the last error (QVEX_GetLastError) is noted per
 * function. */
#ifndef QXAPI_QXAPI_BASE_H
#define QXAPI_QXAPI_BASE_H

#include <qxapi/qxapi_export.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library as a whole ------------------------------------------------- */

/* Initialises the library from its data directory: restarts the logging
 * thread, warns when the directory is missing, loads the colorimetric
 * weights, the measurement conditions, the crosstalk filters, the
 * `configuration` attributes of qxapi.xml, the white and then the black
 * references, logs "QxApi init complete". May run any number of times.
 * Returns 0 and sets the last error to 0.
 * Passes every exception of its steps (the readers' qxapi::Exception,
 * std::bad_alloc, ...): it converts nothing; the steps before the failure
 * keep their effects and the last error stays as it was. */
QVEX_API int QVEX_Initialize(void);

/* Makes the UTF-8 path (a directory or a file) the data directory for every
 * later initialisation of the process and returns QVEX_Initialize's result,
 * also as the last error. A path that does not exist gives 13 (FileNotFound)
 * and a null path 9 (InvalidParameter), both also as the last error; the
 * previous data directory then stays.
 * Passes std::filesystem::filesystem_error when the path cannot be examined
 * for another reason than its absence (access denied, ...), and everything
 * QVEX_Initialize passes. */
QVEX_API int QVEX_InitializeEx(const char* dataDirectory);

/* Stops the logging thread and waits for its end; returns 0. Everything
 * else stays; lines logged afterwards are delivered after the next
 * QVEX_Initialize. Does not write the last error. Passes no exception. */
QVEX_API int QVEX_DeInitialize(void);

/* Deletes the transformation, image or job descriptor under the handle,
 * tried in that order (a job descriptor takes its result images along).
 * 0, or 3 (UnknownHandle) when none has the handle; references (the
 * defaults 1 and 2 included) are never deleted. Writes the last error.
 * Passes no exception. */
QVEX_API int QVEX_DeleteObject(unsigned handle);

/* The library's internal objects for the host program: 0 the API object
 * (IApi), 1 the image store (IImageManager), 2 the marker detector
 * (IMarkerDetector); any other number gives NULL. They live as long as the
 * process and are never deleted by the host. Passes no exception; the
 * objects' own operations convert none. */
QVEX_API void* QVEXPRIVATE(int which);

/* Errors ---------------------------------------------------------------- */

/* Result and last-error codes; QVEX_TranslateError gives each one's name.
 * Other values also occur: -1, the code of the library's own exception
 * (qxapi::Exception) where a function passes an exception's code on, and 18
 * to 21 from the colour calibration's internal failures; they have no
 * name. */
typedef enum ApiErrorCode {
    Ok = 0,
    BugCheck = 1,                    /* internal failure; also: bookkeeping without memory */
    OperationNotSupported = 2,
    UnknownHandle = 3,
    UnknownTransformationHandle = 4,
    UnknownImageHandle = 5,
    UnknownJobHandle = 6,
    UnknownParameter = 7,            /* configuration key absent or not convertible */
    InvalidData = 8,
    InvalidParameter = 9,            /* also: a size the library cannot allocate */
    InvalidRequest = 10,
    InvalidROI = 11,
    ImageNotComputed = 12,
    FileNotFound = 13,
    FileAccessError = 14,
    FileFormatError = 15,
    CalibrationError = 16,
    ImageProcessingError = 17        /* also: processing that could not get memory */
} ApiErrorCode;

/* The process-wide last error (one value for all threads). Passes no
 * exception; neither does QVEX_TranslateError. */
QVEX_API int QVEX_GetLastError(void);

/* The name of an error code ("Ok", "BugCheck", ... "ImageProcessingError"),
 * "unknown error" for any other value. Does not write the last error. */
QVEX_API const char* QVEX_TranslateError(unsigned code);

/* Configuration ----------------------------------------------------------- */

/* Do nothing; set the last error to 0 and return 0. The configuration file
 * is never written by the library. */
QVEX_API int QVEX_LoadConfiguration(void);
QVEX_API int QVEX_SaveConfiguration(void);

/* Store a value under a case-insensitive key and fire the key's change
 * callback (whose failures are swallowed). Floats are stored with 9
 * significant digits. Return 0 and set the last error to 0; a null key or
 * value gives 9 (InvalidParameter), a value that cannot be copied (no
 * memory) 1 (BugCheck). Pass no exception. */
QVEX_API int QVEX_SetConfigurationString(const char* key, const char* value);
QVEX_API int QVEX_SetConfigurationInt(const char* key, int value);
QVEX_API int QVEX_SetConfigurationFloat(const char* key, float value);

/* Read a value. An absent key or a text that does not convert gives 7
 * (UnknownParameter) and leaves *value untouched; a null key or out-pointer
 * gives 9 (InvalidParameter); a text that cannot be copied (no memory) 1
 * (BugCheck). Every call writes the last error. Pass no exception.
 * The text of QVEX_GetConfigurationString is library storage that is never
 * freed: a pointer from an earlier call reads the latest value (a value
 * longer than any before moves to a larger block, and the earlier pointers
 * then keep the last value that fitted them). */
QVEX_API int QVEX_GetConfigurationString(const char* key, const char** value);
QVEX_API int QVEX_GetConfigurationInt(const char* key, int* value);
QVEX_API int QVEX_GetConfigurationFloat(const char* key, float* value);

/* Log sinks --------------------------------------------------------------- */

/* Receives one log line on the library's logging thread. The text is valid
 * only during the call. A sink must not add or remove sinks. */
typedef void (*QVEX_LogSinkFunction)(unsigned level, const char* text);

/* A sink receives the lines whose level is at least its own level (4 when
 * registered: levels 4 and 5, not 3). None of these writes the last error;
 * a null sink is ignored. The int results are 0, except 1 (BugCheck) from
 * QVEX_AddLogSinkFunction when the sink cannot be registered (no memory).
 * None passes an exception. */
QVEX_API int QVEX_AddLogSinkFunction(QVEX_LogSinkFunction sink);
QVEX_API int QVEX_RemoveLogSinkFunction(QVEX_LogSinkFunction sink);
QVEX_API int QVEX_SetLogLevel(QVEX_LogSinkFunction sink, unsigned level);
/* The sink's level, 0 for a sink that is not registered. */
QVEX_API unsigned QVEX_GetLogLevel(QVEX_LogSinkFunction sink);

/* Capture sources --------------------------------------------------------- */

/* Capture is not supported: each function ignores its arguments and returns
 * the value noted; "LE" is what it writes as the last error. None passes an
 * exception. */
typedef void (*QVEX_CaptureCallback)(unsigned source, void* context);

QVEX_API int QVEX_GetNumCaptureSources(void);                                 /* 1, LE 0 */
QVEX_API const char* QVEX_GetCaptureSourceName(int index);                    /* NULL, LE 2 */
QVEX_API int QVEX_GetCaptureSourceConfiguration(unsigned source, const char** configuration); /* 0, LE 2 */
QVEX_API int QVEX_QueryCaptureSourceProperty(unsigned source, const char* property, const char** value); /* 0, LE 2 */
QVEX_API int QVEX_CreateCaptureSource(const char* name);                      /* 2 */
QVEX_API int QVEX_CreateCaptureSourceByIndex(int index);                      /* 2 */
QVEX_API int QVEX_BeginCapture(unsigned source);                              /* 2 */
QVEX_API int QVEX_ConfigureCaptureSource(unsigned source, const char* configuration); /* 2, LE 2 */
QVEX_API int QVEX_SetCaptureSourceProperty(unsigned source, const char* property, const char* value); /* 2, LE 2 */
QVEX_API int QVEX_SetCaptureCallback(unsigned source, QVEX_CaptureCallback callback, void* context); /* 2, LE 2 */
QVEX_API int QVEX_GetSourceWorkImage(unsigned source, unsigned* image);       /* 2, LE 2 */
QVEX_API int QVEX_StopCapture(unsigned source);                               /* 2, LE 2 */
QVEX_API int QVEX_GetCaptureStatus(unsigned source);                          /* 0 */
QVEX_API int QVEX_MultiMeasurementResultEx(unsigned job, unsigned request, double* values, int count); /* 0 */

#ifdef __cplusplus
}
#endif

#endif
