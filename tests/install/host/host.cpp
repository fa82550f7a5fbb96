// Asks lattix for a line offset and qxapi for an error name; exits 0 when
// both answer as documented.
#include <lattix/raster_descriptor.h>
#include <qxapi/qxapi.h>

#include <cstdio>
#include <cstring>

int main()
{
    raster_descriptor_t d{};
    d.line_pitch = 12 * 8;
    const unsigned offset = get_sl_offset(d, 2);
    const char* name = QVEX_TranslateError(ImageProcessingError);
    const bool codes = SampleFormatFloat == 6 && ImageTypeSpectral == 5 && RequestLab == 4;
    std::printf("line 2 at byte %u, error 17: %s\n", offset, name);
    return offset == 24 && std::strcmp(name, "ImageProcessingError") == 0 && codes ? 0 : 1;
}
