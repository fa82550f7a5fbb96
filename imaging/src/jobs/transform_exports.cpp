// Exported functions that take a raw scan or a multichannel image through
// the rectification and the job evaluation.
#include <qxapi/qxapi_jobs.h>

#include <iostream>
#include <memory>

#include <qxapi/IImageManager.h>

#include "base/api_error.h"
#include "base/api_state.h"
#include "base/config_store.h"
#include "store/image_store.h"
#include "jobs/job_descriptor.h"
#include "jobs/job_evaluation.h"
#include "raw/raw_pipeline.h"
#include "raw/raw_steps.h"
#include "jobs/raw_transform.h"
#include "rectify/split_raw.h"
#include "rectify/transformation_registry.h"
#include "references/white_reference.h"

namespace {

// The code of a refusal of the image store or of a pipeline step; never 0.
int StoreCode(const IImageManager::Exception& e)
{
    return e.code != 0 ? e.code : BugCheck;
}

// The registered image, or null with `result` set to 5.
std::shared_ptr<image_t> FetchImage(unsigned image, int& result)
{
    try {
        return qxapi::ImageManager().ImageFromHandle(image);
    } catch (const IImageManager::Exception&) {
        result = UnknownImageHandle;
        return nullptr;
    }
}

} // namespace

extern "C" {

int QVEX_TransformImageEx(unsigned image, unsigned transformation, unsigned job, int blackReference,
                          int whiteReference)
{
    int result = Ok;
    qxapi::StoreLastError guard(result);
    const std::shared_ptr<image_t> raw = FetchImage(image, result);
    if (!raw)
        return result;
    qxapi::CRig* rig = qxapi::TransformationFromHandle(transformation);
    if (!rig)
        return result = UnknownTransformationHandle;
    qxapi::JobDescriptor* descriptor = qxapi::JobFromHandle(job);
    if (!descriptor)
        return result = UnknownJobHandle;
    try {
        result = qxapi::TransformRawScan(raw->get_descriptor(), *rig, *descriptor,
                                         static_cast<unsigned>(blackReference), static_cast<unsigned>(whiteReference));
    } catch (const IImageManager::Exception& e) {
        result = StoreCode(e);
    }
    return result;
}

int QVEX_TransformImage(unsigned image, unsigned transformation, unsigned job)
{
    return QVEX_TransformImageEx(image, transformation, job, 0, 0);
}

int QVEX_RawToLabEx(unsigned image, unsigned transformation, int /*reserved*/, int whiteReference,
                    int blackReference)
{
    int result = Ok;
    qxapi::StoreLastError guard(result);
    const std::shared_ptr<image_t> raw = FetchImage(image, result);
    if (!raw)
        return result;
    qxapi::CRig* rig = qxapi::TransformationFromHandle(transformation);
    if (!rig)
        return result = UnknownTransformationHandle;
    try {
        const std::shared_ptr<image_t> rectified = qxapi::RectifyRawScan(
            raw->get_descriptor(), *rig, qxapi::GetWhiteReference(static_cast<unsigned>(whiteReference)),
            qxapi::GetBlackReference(static_cast<unsigned>(blackReference)), qxapi::GetDefaultWhiteReference(),
            nullptr);
        result = rectified ? Ok : ImageProcessingError;
    } catch (const IImageManager::Exception& e) {
        result = StoreCode(e);
    }
    return result;
}

int QVEX_RawToLab(unsigned image, unsigned transformation)
{
    return QVEX_RawToLabEx(image, transformation, 0, qxapi::DefaultWhiteReferenceHandle,
                           qxapi::DefaultBlackReferenceHandle);
}

int QVEX_TransformMultichannel(unsigned image, unsigned job)
{
    int result = Ok;
    qxapi::StoreLastError guard(result);
    try {
        const std::shared_ptr<image_t> processed = qxapi::ImageManager().ImageFromHandle(image);
        qxapi::JobDescriptor* descriptor = qxapi::JobFromHandle(job);
        if (!descriptor)
            return result = UnknownJobHandle;
        qxapi::EvaluateJob(*descriptor, processed);
    } catch (const IImageManager::Exception&) {
        result = UnknownImageHandle;
    }
    return result;
}

unsigned QVEX_RawToMcNoCorrGamma(unsigned image, unsigned transformation, const float* table)
{
    int result = Ok;
    qxapi::StoreLastError guard(result);
    const std::shared_ptr<image_t> raw = FetchImage(image, result);
    if (!raw) {
        std::cout << "QVEX_RawToMcNoCorrGamma: Unknown Image handle!" << std::endl;
        return 0;
    }
    qxapi::CRig* rig = qxapi::TransformationFromHandle(transformation);
    if (!rig) {
        result = UnknownTransformationHandle;
        std::cout << "QVEX_RawToMcNoCorrGamma: QVEX_UnknownTransformationHandle!" << std::endl;
        return 0;
    }
    try {
        std::shared_ptr<image_t> converted = qxapi::ConvertThroughTable(raw->get_descriptor(), table);
        const qxapi::ChannelImages channels =
            qxapi::SplitRawImage(converted->get_descriptor(), qxapi::GetConfigInt(qxapi::config_keys::RawInputChannels, 12));
        converted.reset();
        std::shared_ptr<image_t> rectified;
        qxapi::ApplyTransformation(rectified, rig, channels, qxapi::GetDefaultWhiteReference());
        return rectified ? qxapi::ImageManager().AddSharedImage(rectified) : 0u;
    } catch (const IImageManager::Exception& e) {
        result = StoreCode(e);
    }
    return 0;
}

} // extern "C"
