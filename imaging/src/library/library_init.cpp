// QVEX_Initialize, QVEX_InitializeEx and QVEX_DeInitialize.
#include <qxapi/qxapi_base.h>

#include <filesystem>
#include <system_error>

#include <pugixml.hpp>

#include "base/block_pool.h"
#include "base/api_error.h"
#include "base/api_state.h"
#include "references/black_reference.h"
#include "colour/colorimetry.h"
#include "base/configuration_file.h"
#include "base/data_directory.h"
#include "colour/filters.h"
#include "store/image_store.h"
#include "base/logging.h"
#include "colour/measurement_conditions.h"
#include "base/path_text.h"
#include "references/white_reference.h"

namespace fs = std::filesystem;

extern "C" {

// No step converts exceptions: a failing step ends the initialisation, the
// earlier steps keep their effects and the last error is left as it was.
QVEX_API int QVEX_Initialize(void)
{
    qxapi::StartLoggingThread();

    // Resolved once; every step below reads from this directory.
    const std::string utf8Directory = qxapi::WidePathToUtf8(qxapi::GetDataDirectory());
    std::error_code error;
    const fs::file_status status = fs::status(fs::path(utf8Directory), error);
    if (error || !fs::exists(status))
        qxapi::LogLine("warning: Quorvex API data directory does not exist,\n\t\tis this installation complete?");

    qxapi::ImageManager().SilenceTIFFWarnings();
    qxapi::InitColorimetry();
    qxapi::LoadMeasurementConditions(utf8Directory);
    qxapi::InitCTIFilters((fs::path(utf8Directory) / "filters").string());

    pugi::xml_document document;
    const pugi::xml_node configuration = qxapi::ApplyConfigurationFile(document, utf8Directory);
    qxapi::InitWhiteReferences(configuration);
    qxapi::InitBlackReferences(configuration, utf8Directory);

    qxapi::LogLine("QxApi init complete");
    qxapi::LastError = Ok;
    return Ok;
}

QVEX_API int QVEX_InitializeEx(const char* dataDirectory)
{
    if (!dataDirectory)
        return qxapi::LastError = InvalidParameter;
    const std::wstring path = qxapi::NarrowToWidePath(dataDirectory);
    // The throwing form: an error other than "not found" leaves the function.
    if (!fs::exists(fs::status(fs::path(qxapi::WidePathToUtf8(path)))))
        return qxapi::LastError = FileNotFound;
    qxapi::DataDirectoryOverride = path;
    const int result = QVEX_Initialize();
    qxapi::LastError = result;
    return result;
}

QVEX_API int QVEX_DeInitialize(void)
{
    qxapi::StopLoggingThread();
    qxapi::ReleaseIdleBlocks();
    return Ok;
}

} // extern "C"
