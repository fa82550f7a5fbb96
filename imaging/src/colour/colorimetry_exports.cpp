// Exported colorimetry functions.
#include <qxapi/qxapi_colorimetry.h>

#include <qxapi/IImageManager.h>

#include "base/api_error.h"
#include "base/api_state.h"
#include "colour/colorimetry.h"
#include "colour/delta_e.h"
#include "store/image_store.h"
#include "store/registered_image.h"
#include "base/packed_pixels.h"

using namespace qxapi;

void QVEX_SpectrumToXYZ(const float* spectrum, double* xyz)
{
    if (!spectrum || !xyz)
        return;
    EnsureColorimetry();
    float values[3];
    SpectrumToXYZ(spectrum, DotWithIlluminant(CieYBar), values);
    xyz[0] = values[0];
    xyz[1] = values[1];
    xyz[2] = values[2];
}

void QVEX_XYZTOLab50(double X, double Y, double Z, float* L, float* a, float* b)
{
    XYZToLabD50(&X, &Y, &Z, L, a, b);
}

double QVEX_DeltaE(int type, const int* parameter, const double* lab1, const double* lab2, int* error)
{
    int result = InvalidParameter;
    StoreLastError store(result);
    double value = -1.0;
    if (lab1 && lab2) {
        const LabRecord first{lab1[0], lab1[1], lab1[2]};
        const LabRecord second{lab2[0], lab2[1], lab2[2]};
        if (type == 0) {
            value = DeltaE76(first, second);
            result = Ok;
        } else if (type == 1 && parameter) {
            value = DeltaE94(first, second, *parameter);
            result = Ok;
        } else if (type == 2) {
            value = DeltaE2000(first, second);
            result = Ok;
        }
    }
    if (error)
        *error = result;
    return value;
}

unsigned QVEX_ComputeDEMap(unsigned image, float L, float a, float b, float dEmin, float dEmax)
{
    CImageManager& store = ImageManager();
    const raster_descriptor_t source = store.GetDescriptor(image);
    if (!HasPackedPixels(source, SpectralFloat))
        throw IImageManager::Exception("not a 36-band float image\n(src\\colorimetry_exports:QVEX_ComputeDEMap)",
                                       InvalidParameter);

    raster_descriptor_t d;
    d.size = source.size;
    d.resolution = {1.0, 1.0};
    d.channels = 3;
    d.bits_per_sample = 8;
    d.sample_encoding = encoding_unsigned;
    d.pixel_pitch = 24;
    d.channel_pitch = 8;
    d.line_pitch = source.size.x * 24;
    d.channel_org = org_rgb;
    RegisteredImage result(d);
    if (source.size.y > 0)
        DeltaEMapImage(source, result.Descriptor(), L, a, b, dEmin, dEmax);
    return result.Keep();
}
