// Exported labelled-component measurement of store images and raw scans.
#include <qxapi/qxapi_measurement.h>

#include <vector>

#include "base/api_error.h"
#include "base/api_state.h"
#include "measurement/measurement.h"
#include "references/white_reference.h"
#include "store/image_store.h"

extern "C" {

// An unknown handle answers with the store's code (5); running out of memory
// with 17. Nothing else is converted.
QVEX_API const LabeledComponentResult* QVEX_MeasureLabeledComponents(unsigned labels, unsigned data, int* count)
{
    try {
        const auto labelImage = qxapi::ImageManager().ImageFromHandle(labels);
        const auto dataImage = qxapi::ImageManager().ImageFromHandle(data);
        const raster_descriptor_t& d = dataImage->get_descriptor();
        if (d.channels == 6)
            return qxapi::MeasureLabeledComponents6(labelImage->get_descriptor(), d, count);
        if (d.channels == 12)
            return qxapi::MeasureLabeledComponents12(labelImage->get_descriptor(), d, count);
        return nullptr;
    } catch (...) {
        qxapi::LastError = qxapi::FailureCode(ImageProcessingError);
        return nullptr;
    }
}

} // extern "C"

extern "C" {

// Every return sets the last error; any failure other than the codes of
// MeasureLabeledComponentsInline (unknown image handles included) is -1.
QVEX_API const LabeledComponentResult* QVEX_MeasureLabeledComponentsInlineEx(unsigned labels, unsigned transformation,
                                                                             unsigned raw, int* count,
                                                                             WhiteReference* whiteReference)
{
    static std::vector<LabeledComponentResult> storage;
    int result = 0;
    qxapi::StoreLastError guard(result);
    if (count)
        *count = 0;
    try {
        result = qxapi::MeasureLabeledComponentsInline(labels, transformation, raw, whiteReference, storage);
    } catch (...) {
        storage.clear();
        result = -1;
    }
    if (result != 0 || storage.empty())
        return nullptr;
    if (count)
        *count = static_cast<int>(storage.size());
    return storage.data();
}

QVEX_API const LabeledComponentResult* QVEX_MeasureLabeledComponentsInline(unsigned labels, unsigned transformation,
                                                                           unsigned raw, int* count)
{
    return QVEX_MeasureLabeledComponentsInlineEx(labels, transformation, raw, count, nullptr);
}

} // extern "C"
