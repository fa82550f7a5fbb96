#include "colour/color_calib/color_calibrator.h"

#include <iostream>

#include <qxapi/qxapi_base.h>

namespace qxapi {

bool ImageQueryFailed(int code)
{
    if (code == 0)
        return false;
    std::cout << QVEX_TranslateError(static_cast<unsigned>(code)) << std::endl;
    return true;
}

void ColorCalibrator::Clear()
{
    patches = {};
    markers = {};
    dictionary.release();
    detectorParameters.release();
    camera = CameraIntrinsics();
    preview.release();
    patchMeans.release();
    calibration.release();
    predicted.release();
}

} // namespace qxapi
