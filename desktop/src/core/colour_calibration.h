// The steps of a colorimetric calibration from a chart scan, as the
// calibration dialog's worker runs them (no windows here).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/chart_reference_data.h"

namespace vistaro {

// What the operator chose in the dialog; paths are UTF-8.
struct CalibrationRequest {
    unsigned image = 0;
    std::string conditionId = "M1";
    bool overwrite = false;
    bool manual = false;  // automatic otherwise
    bool download = true; // the local folder otherwise
    std::string localFolder;
    std::string referenceFile;
};

// What the steps call; the library's own by LibraryCalibrationServices.
struct CalibrationServices {
    // The folder standing in for ALLUSERSPROFILE; empty when there is none.
    std::function<std::filesystem::path()> dataRoot;
    std::function<std::string(unsigned image)> detectChartId;
    // The downloaded file (removed by the run), or the reason of the failure.
    std::function<DownloadResult(const std::string& chartId, const DownloadProgress& progress)> download;
    // QVEX_ComputeColorCalibration: the result and the log (null: none).
    std::function<int(unsigned image, const std::string& reference, const std::string& output, const char** log)>
        calibrate;
    std::function<void()> logStatistics;
    // QVEX_GetMeasurementConditionFolder: the folder the library reads
    // conditions from; empty when it cannot tell.
    std::function<std::filesystem::path()> conditionFolder;
    // QVEX_LoadMeasurementCondition: 0 once the library holds the condition
    // just written, else its error code.
    std::function<int(const std::string& condition)> loadCondition;
    // QVEX_TranslateError.
    std::function<std::string(int code)> errorName;
};

CalibrationServices LibraryCalibrationServices(const DownloadSettings& settings);

// Letters, digits, "_", "-" and "."; not empty, no "..".
bool IsValidConditionId(const std::string& id);

// The archive of the condition (the id without its extension) in the
// library's default folder below the data root (platform LibraryDataFolder):
// the file the library takes for it there (platform ConditionArchives), else
// a new one named as the condition with the extension ".dat", in lower case.
// No value when there is no data root.
std::optional<std::filesystem::path> ArchivePath(const std::filesystem::path& dataRoot, const std::string& id);

// How the dialog follows and stops a run; either may be empty.
struct CalibrationRunControl {
    // True once the operator cancelled: a download is aborted and the later
    // steps are skipped (a calibration already computing ends first).
    std::function<bool()> cancelled;
    // Percent of the download, -1 while its size is unknown.
    std::function<void(int percent)> progress;
};

// The status of a cancelled run.
inline constexpr const char* CancelledStatus = "Cancelled.";

// The caption of the dialog's check box that lets a run replace an existing
// archive; the status of a refused run names it.
inline constexpr const char* OverwriteCaption = "overwrite existing dataset on disk";

// Runs one calibration, reporting through `setStatus`. After a success the
// library loads the new condition (the archive's stem) from its folder; the
// last status is "Success!" when it did. Otherwise the status (and a
// protocol line) says where the archive was written and why the library does
// not use it: it reads conditions from another folder (named), its load
// failed (its error named; the condition loaded before stays), or it cannot
// load at once (a restart does). Returns the text of the exception that
// ended the run ("unknown exception in async. process" for one that is no
// standard exception), or empty.
std::string RunColourCalibration(const CalibrationRequest& request, const CalibrationServices& services,
                                 const std::function<void(const std::string&)>& setStatus,
                                 const CalibrationRunControl& control = {});

// After a run that ended by an exception: the status "Asynchronous
// exception, please check log" and the text in the protocol.
void ReportRunEnd(const std::string& errorText, const std::function<void(const std::string&)>& setStatus);

} // namespace vistaro
