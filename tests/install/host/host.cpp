// Asks lattix for a line offset and qxapi for an error name, throws and
// catches the library's exception through its public header, and converts a
// configuration value; exits 0 when all answer as documented.
#include <lattix/raster_descriptor.h>
#include <qxapi/IConfiguration.h>
#include <qxapi/qxapi.h>
#include <qxapi/qxapi_exception.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The message and code of QXAPI_THROW at a line this returns.
std::string Thrown(int& line, int& code)
{
    try {
        // clang-format off
        line = __LINE__; QXAPI_THROW("host failure");
        // clang-format on
    } catch (const qxapi::Exception& e) {
        code = e.code;
        return e.what();
    }
    return "(nothing thrown)";
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

int main()
{
    raster_descriptor_t d{};
    d.line_pitch = 12 * 8;
    const unsigned offset = get_sl_offset(d, 2);
    const char* name = QVEX_TranslateError(ImageProcessingError);
    const bool codes = SampleFormatFloat == 6 && ImageTypeSpectral == 5 && RequestLab == 4;
    std::printf("line 2 at byte %u, error 17: %s\n", offset, name);

    int line = 0, code = 0;
    const std::string thrown = Thrown(line, code);
    const bool exception = thrown.starts_with("host failure\nfile: ") &&
                           EndsWith(thrown, ", line: " + std::to_string(line)) && code == -1 &&
                           qxapi::OriginMessage("late", "src\\host", 7) == "late\nfile: src\\host, line: 7";
    std::printf("thrown: %s\n", thrown.c_str());

    const bool configuration = IConfiguration::FromText<double>("0.5") == 0.5 && IConfiguration::ToText(1.0) == "1";

    const bool answers = offset == 24 && std::strcmp(name, "ImageProcessingError") == 0 && codes;
    return answers && exception && configuration ? 0 : 1;
}
