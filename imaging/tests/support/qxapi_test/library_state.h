// The library's process state brought back to what it is at load, so that a
// white-box test sees the same library whatever ran before it in the
// process. The white-box binaries' main (white_box_main.cpp) calls it before
// every test. White box: include from tests that link qxapi_core.
#pragma once

#include <qxapi/qxapi_base.h>

#include "base/api_state.h"
#include "base/config_store.h"
#include "base/data_directory.h"
#include "base/logging.h"
#include "colour/colorimetry.h"
#include "colour/filters.h"
#include "colour/condition_table.h"
#include "jobs/job_descriptor.h"
#include "processing/patches.h"
#include "rectify/transformation_registry.h"
#include "references/black_reference.h"
#include "references/white_reference.h"
#include "store/image_store.h"

namespace library_state {

// Shuts the library down and empties what it keeps between calls: the log
// (thread, queue, sinks), the objects under handles and the handle counter
// (the default references' two handles stay taken, as at load), the last
// error, the configuration store and its callbacks, the data-directory
// override, and the tables the initialisation loads (colorimetry weights,
// measurement conditions, crosstalk filters, the stitch offsets).
inline void ResetToLoad()
{
    QVEX_DeInitialize();
    qxapi::ResetLogging();

    // Jobs first: their requests remove their results from the store.
    qxapi::JobRegistry().Clear();
    qxapi::ImageManager().Clear();
    qxapi::TransformationRegistry().Clear();
    qxapi::WhiteReferenceRegistry().Clear();
    qxapi::BlackReferenceRegistry().Clear();
    qxapi::HandleCounter = qxapi::DefaultWhiteReferenceHandle;
    qxapi::LastError = 0;

    qxapi::ResetConfigStore();
    qxapi::DataDirectoryOverride.clear();

    qxapi::D50WeightX.clear();
    qxapi::D50WeightY.clear();
    qxapi::D50WeightZ.clear();
    qxapi::D50WeightSums = {0.0, 0.0, 0.0};
    qxapi::D50WhitePoint = {0.0, 0.0, 0.0};
    qxapi::ClearMeasurementConditions();
    qxapi::CTIFilters.clear();
    qxapi::StitchCalibration = {};
}

} // namespace library_state
