// Exported functions of the geometric calibration.
#include <qxapi/qxapi_transform.h>

#include <memory>

#include <opencv2/core.hpp>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi_exception.h>

#include "base/api_error.h"
#include "base/api_state.h"
#include "base/config_keys.h"
#include "base/config_store.h"
#include "calibration/calibration.h"
#include "rectify/split_raw.h"
#include "rectify/transformation_registry.h"
#include "store/image_store.h"

extern "C" {

QVEX_API unsigned QVEX_CalibrateTransformEx(unsigned image, unsigned, unsigned*)
{
    unsigned handle = 0;
    int error = Ok;
    qxapi::StoreLastError guard(error);
    try {
        const raster_descriptor_t raw = qxapi::ImageManager().ImageFromHandle(image)->get_descriptor();
        if (raw.channels != 3 && raw.channels != 4)
            throw IImageManager::Exception("expected a RGB image", InvalidData);
        const int count = qxapi::GetConfigInt(qxapi::config_keys::RawInputChannels, 12);
        const qxapi::ChannelImages channels = qxapi::SplitRawImage(raw, count);
        qxapi::CGeoCalibrator calibrator;
        std::shared_ptr<qxapi::CRig> rig = calibrator.Calibrate(channels);
        handle = qxapi::RegisterTransformation(std::move(rig));
    } catch (const qxapi::Exception& e) {
        error = e.code;
    } catch (const cv::Exception&) {
        error = ImageProcessingError;
    } catch (...) {
        // The store's refusals keep their code; no memory is the calibration's
        // failure; anything else passes.
        error = qxapi::FailureCode(ImageProcessingError);
    }
    return handle;
}

QVEX_API unsigned QVEX_CalibrateTransform(unsigned image, unsigned* reserved)
{
    return QVEX_CalibrateTransformEx(image, 0, reserved);
}

} // extern "C"
