/* Built, never run: the public headers of the exported functions compile as
 * C, and the result codes, image types, sample formats and request types
 * are C constants. */
#include <qxapi/qxapi.h>

int qxapi_c_headers_check(void);

int qxapi_c_headers_check(void)
{
    const ApiErrorCode code = ImageProcessingError;
    const ApiImageType type = ImageTypeSpectral;
    const ApiSampleFormat format = SampleFormatFloat;
    const JobRequestType request = RequestLab;
    if (code == Ok)
        return QVEX_GetLastError();
    return (int)code + (int)type + (int)format + (int)request;
}
