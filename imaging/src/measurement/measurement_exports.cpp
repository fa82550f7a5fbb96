// Exported labelled-component measurement of store images.
#include <qxapi/qxapi_measurement.h>

#include "base/api_error.h"
#include "base/api_state.h"
#include "measurement/measurement.h"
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
