/* Built, never run: the public headers of the exported functions compile as
 * C, and the result codes are C constants. */
#include <qxapi/qxapi.h>

int qxapi_c_headers_check(void);

int qxapi_c_headers_check(void)
{
    const ApiErrorCode code = ImageProcessingError;
    return code == Ok ? QVEX_GetLastError() : (int)code;
}
