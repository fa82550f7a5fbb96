// The colour calibration export.
#include <qxapi/qxapi_colorimetry.h>

#include <sstream>
#include <string>

#include <platform/trace.h>

#include "colour/color_calib/color_cal.h"

namespace {

// The log text handed out; lives from the first call to the end of the
// process and is overwritten by every call that asks for it.
std::string& CalibrationLog()
{
    static std::string* text = new std::string;
    return *text;
}

void Debug(const std::string& text)
{
    platform::Trace(text + "\n\n");
}

} // namespace

extern "C" {

QVEX_API int QVEX_ComputeColorCalibration(unsigned image, const char* referenceFile, const char* outputFile,
                                          char** log)
{
    std::ostringstream stream;
    int result = -1;
    if (!referenceFile || !outputFile) {
        stream << "Exception :null path argument" << std::endl;
    } else {
        const std::string name = "QVEX_ComputeColorCalibration";
        Debug(name);
        Debug(name + referenceFile);
        Debug(name + outputFile);
        Debug(name);
        result = qxapi::DoCalib(image, referenceFile, outputFile, stream);
    }
    if (log) {
        CalibrationLog() = stream.str();
        *log = CalibrationLog().data();
    }
    return result;
}

} // extern "C"
