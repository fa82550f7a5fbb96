/*
 * Runs one colour calibration from a chart image and reports each step as a status text, with
 * failures also written to the protocol. RunColourCalibration wraps Steps. Steps checks the
 * request and finds the reference data: either a chosen file, or the chart id read from the image
 * followed by a download or a local-folder lookup. It then has the calibrate service write the
 * archive that ArchivePath names, logs delta E statistics, and lets UseWrittenArchive try to load
 * the new condition. Library access goes only through CalibrationServices, which
 * LibraryCalibrationServices binds to the qxapi calls. Cancellation is polled between steps and
 * during the download, and exceptions come back as text for ReportRunEnd.
 */
#include "core/colour_calibration.h"

#include <platform/folders.h>

#include <qxapi/qxapi.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "core/chart_id.h"
#include "core/exceptions.h"
#include "core/protocol.h"

namespace vistaro {

namespace {

namespace fs = std::filesystem;

// Anything in the file system counts; an error other than "not found"
// throws.
bool Exists(const fs::path& path)
{
    return fs::exists(fs::symlink_status(path));
}

// ASCII letters only, whatever the locale: the platform layer matches names
// by ASCII letters as well.
std::string LowerCaseAscii(std::string text)
{
    // E.g. "Press_A.DAT" gives "press_a.dat"; every byte outside A-Z, including non-ASCII ones, is
    // kept.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool IsAsciiLetterOrDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Both name one existing folder.
bool SameFolder(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    // The error_code form returns false instead of throwing, also when either path does not exist.
    return fs::equivalent(a, b, error);
}

// After the archive is written: the library loads it, or the operator
// learns where it is and why it is not used.
void UseWrittenArchive(const fs::path& archive, const CalibrationServices& services,
                       const std::function<void(const std::string&)>& setStatus)
{
    // Failures go to both the protocol and the status; the success status is not logged.
    const auto tell = [&setStatus](const std::string& text) {
        g_protocol.Append(text + "\n");
        setStatus(text);
    };
    const std::string written = "The calibration is written to " + archive.string();
    // An empty folder, from no service or a library that cannot tell, skips the comparison and
    // goes straight to loading.
    const fs::path folder = services.conditionFolder ? services.conditionFolder() : fs::path();
    // An archive outside the folder the library reads is not loaded; the status names both places.
    if (!folder.empty() && !SameFolder(folder, archive.parent_path())) {
        tell(written + ", but the library reads measurement conditions from " + folder.string() +
             ", so it does not use it.");
        return;
    }
    // The condition is the archive's file name without its extension: ".../press_a.dat" gives
    // "press_a".
    const std::string condition = archive.stem().string();
    // No load service counts as OperationNotSupported, which leads to the restart message.
    const int loaded = services.loadCondition ? services.loadCondition(condition) : OperationNotSupported;
    if (loaded == Ok) {
        setStatus("Success!");
        return;
    }
    if (loaded == OperationNotSupported) {
        // A library that cannot load a condition now reads it at its start.
        tell(written + "; restart the program to use it.");
        return;
    }
    // Without errorName, the numeric code is shown.
    const std::string reason = services.errorName ? services.errorName(loaded) : std::to_string(loaded);
    tell(written + ", but loading measurement condition " + condition + " from it failed (" + reason +
         "), so the condition loaded before stays in use; see protocol for details.");
}

// Removes a downloaded file when the run ends.
struct DownloadedFile {
    std::string path;
    // Runs on every return from Steps, including cancels and exceptions, so the downloaded file is
    // removed however the run ends; removal errors are ignored.
    ~DownloadedFile()
    {
        std::error_code ignored;
        if (!path.empty())
            fs::remove(path, ignored);
    }
};

void Steps(const CalibrationRequest& request, const CalibrationServices& services,
           const std::function<void(const std::string&)>& setStatus, const CalibrationRunControl& control)
{
    // control.cancelled is optional; without it, the run is never cancelled.
    const auto cancelled = [&control] { return control.cancelled && control.cancelled(); };
    // Shows CancelledStatus when a cancel is seen; every caller returns at once on true.
    const auto stopped = [&] {
        if (!cancelled())
            return false;
        setStatus(CancelledStatus);
        return true;
    };
    if (request.conditionId.empty()) {
        setStatus("Please specify a measurement condition ID.");
        return;
    }
    if (!IsValidConditionId(request.conditionId)) {
        setStatus("invalid measurement condition id");
        return;
    }
    // Gives nothing only for an empty data root.
    const std::optional<fs::path> output = ArchivePath(services.dataRoot(), request.conditionId);
    if (!output) {
        g_protocol.Append("No folder for the calibration data: neither ALLUSERSPROFILE nor a home folder is set.\n");
        setStatus("system error!");
        return;
    }
    // Checked before any chart detection or download, so a refused run fetches nothing.
    if (Exists(*output) && !request.overwrite) {
        setStatus("Output file exists! " + output->string() + " is kept; tick \"" + OverwriteCaption +
                  "\" to replace it.");
        return;
    }
    if (request.manual && request.referenceFile.empty()) {
        setStatus("Please specify a reference file.");
        return;
    }
    if (request.manual && !Exists(request.referenceFile)) {
        setStatus(ReferenceFileNotFound(request.referenceFile));
        return;
    }
    // An automatic run without download needs a local folder; with download, the folder is
    // optional and is searched only if the download fails.
    if (!request.manual && !request.download && request.localFolder.empty()) {
        setStatus("Please specify a local search folder.");
        return;
    }
    if (!request.download && !fs::is_directory(request.localFolder)) {
        setStatus("Local search folder not found or is not a directory");
        return;
    }

    // Declared before the download so its destructor covers every later return.
    DownloadedFile downloaded;
    std::string reference;
    std::string downloadFailure;
    if (!request.manual) {
        if (stopped())
            return;
        setStatus("detecting chart ID...");
        std::string chartId;
        // Any exception from the scan is logged and then treated like an unread id.
        try {
            chartId = services.detectChartId(request.image);
        } catch (...) {
            g_protocol.Append("critical error during bar code scan.\n");
        }
        if (chartId.empty()) {
            setStatus("Chart ID could not be read. Please specify reference data manually.");
            return;
        }
        if (stopped())
            return;
        if (request.download) {
            setStatus("detected chart: " + chartId + ", trying to download...");
            // Reports the percentage of the expected size, capped at 100: 512 of 2048 bytes gives
            // 25, and an unknown size (0) gives -1. Returning false aborts the transfer once the
            // run is cancelled.
            const DownloadProgress progress = [&](std::int64_t received, std::int64_t expected) {
                if (control.progress)
                    control.progress(expected > 0 ? static_cast<int>(std::min<std::int64_t>(received, expected) * 100 /
                                                                     expected)
                                                   : -1);
                return !cancelled();
            };
            const DownloadResult result = services.download(chartId, progress);
            if (control.progress)
                control.progress(-1);
            // Stored at once so the file is removed even when the cancel check below returns.
            downloaded.path = result.path;
            reference = downloaded.path;
            // A cancel during the transfer ends the run here, so no failure status replaces
            // CancelledStatus.
            if (stopped())
                return;
            if (reference.empty()) {
                // Kept so that a later not-found lookup does not replace it in the status.
                downloadFailure = result.failure.empty() ? "Could not download file."
                                                         : "Could not download file: " + result.failure;
                setStatus(downloadFailure);
            }
        } else {
            setStatus("detected chart: " + chartId);
        }
        // After a failed download only a folder the operator gave is
        // looked in (a local folder chosen without one was refused above).
        if (reference.empty() && request.localFolder.empty()) {
            g_protocol.Append(ChartReferenceNotLookedFor(chartId) + "\n");
            return;
        }
        if (reference.empty()) {
            reference = (fs::path(request.localFolder) / ChartReferenceFileName(chartId)).string();
            if (!Exists(reference)) {
                const std::string notFound = ChartReferenceNotFound(chartId, request.localFolder);
                // After a failed download its reason stays the status.
                if (downloadFailure.empty())
                    setStatus(notFound);
                g_protocol.Append(notFound + "\n");
                return;
            }
        }
    } else {
        reference = request.referenceFile;
    }
    // A final existence check for every source, manual and downloaded included.
    if (!Exists(reference)) {
        setStatus("File not found. Please specify the correct file name.");
        return;
    }

    if (stopped())
        return;
    setStatus("Computing calibration...");
    std::error_code folderError;
    // Creates the archive's folder if it does not exist yet; the error_code form reports a failure
    // instead of throwing.
    fs::create_directories(output->parent_path(), folderError);
    if (folderError) {
        const std::string text =
            "The folder " + output->parent_path().string() + " cannot be created: " + folderError.message();
        g_protocol.Append(text + "\n");
        setStatus(text);
        return;
    }
    const char* log = nullptr;
    // Any nonzero result is a failure; the library's log text, when present, follows the status
    // into the protocol.
    if (services.calibrate(request.image, reference, output->string(), &log) != 0) {
        setStatus("Calibration failed; see protocol for details");
        g_protocol.Append(log ? std::string(log) + "\n" : std::string("(no detailed error info available)\n"));
        return;
    }
    // Statistics are logged only after a successful calibration, before the load is tried.
    services.logStatistics();
    UseWrittenArchive(*output, services, setStatus);
}

} // namespace

CalibrationServices LibraryCalibrationServices(const DownloadSettings& settings)
{
    CalibrationServices services;
    services.dataRoot = [] { return platform::AllUsersProfileFolder(); };
    services.detectChartId = [](unsigned image) { return DetectChartId(image); };
    // settings is captured by value, so the services keep their own copy after the caller's
    // settings are gone.
    services.download = [settings](const std::string& chartId, const DownloadProgress& progress) {
        return DownloadChartReferenceData(chartId, settings, progress);
    };
    services.calibrate = [](unsigned image, const std::string& reference, const std::string& output, const char** log) {
        char* text = nullptr;
        const int result = QVEX_ComputeColorCalibration(image, reference.c_str(), output.c_str(), &text);
        *log = text;
        return result;
    };
    services.logStatistics = [] { LogDeltaEStatistics(); };
    // An installed library without one of these functions: the folder is
    // not known, and the condition is loaded at the next start.
    services.conditionFolder = []() -> fs::path {
        try {
            // A VistaroException gives an empty path, which UseWrittenArchive treats as an unknown
            // folder.
            return QVEX_GetMeasurementConditionFolder();
        } catch (const VistaroException&) {
            return {};
        }
    };
    services.loadCondition = [](const std::string& condition) {
        try {
            // A VistaroException counts as OperationNotSupported, so the operator is told to
            // restart instead of being shown an error.
            return QVEX_LoadMeasurementCondition(condition.c_str());
        } catch (const VistaroException&) {
            return static_cast<int>(OperationNotSupported);
        }
    };
    services.errorName = [](int code) { return std::string(QVEX_TranslateError(static_cast<unsigned>(code))); };
    return services;
}

bool IsValidConditionId(const std::string& id)
{
    // Only ASCII letters, digits, '_', '-' and '.' are allowed, so there is no path separator:
    // "cond.v2" passes, while "a..b", "." and "" do not.
    const bool allowed = std::all_of(id.begin(), id.end(),
                                     [](char c) { return IsAsciiLetterOrDigit(c) || c == '_' || c == '-' || c == '.'; });
    return allowed && !id.empty() && id.find("..") == std::string::npos && id != ".";
}

std::optional<std::filesystem::path> ArchivePath(const std::filesystem::path& dataRoot, const std::string& id)
{
    // The library's own folder below the data root, not the folder it reads
    // now (QVEX_GetMeasurementConditionFolder): that may be a data directory
    // given for one start (QUORVEX_DATA_DIR, a demo or test tree), and a
    // calibration belongs with the installation's conditions. When the two
    // differ, the run's status names both.
    if (dataRoot.empty())
        return std::nullopt;
    const fs::path folder = platform::LibraryDataFolder(dataRoot);
    // replace_extension drops only the last extension: "press.v2" gives "press", and "press" stays
    // "press".
    const std::string condition = fs::path(id).replace_extension().string();
    // The library's choice among the condition's archives; a folder that
    // cannot be read holds none.
    std::error_code unread;
    // A folder that cannot be read yields no archives, so the default name below is used.
    const std::vector<fs::path> existing = platform::ConditionArchives(folder, condition, unread);
    // The platform layer's first archive is reused; otherwise the result is the lowercased name
    // plus ".dat", e.g. id "Press_A" gives press_a.dat.
    return existing.empty() ? folder / LowerCaseAscii(condition + ".dat") : existing.front();
}

std::string RunColourCalibration(const CalibrationRequest& request, const CalibrationServices& services,
                                 const std::function<void(const std::string&)>& setStatus,
                                 const CalibrationRunControl& control)
{
    // An empty result means no exception was thrown, not success: failures inside Steps are
    // reported through setStatus.
    try {
        Steps(request, services, setStatus, control);
        return {};
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        // An exception not derived from std::exception gets a fixed text.
        return "unknown exception in async. process";
    }
}

void ReportRunEnd(const std::string& errorText, const std::function<void(const std::string&)>& setStatus)
{
    // Without exception text, the statuses that Steps set stand.
    if (errorText.empty())
        return;
    setStatus("Asynchronous exception, please check log");
    g_protocol.Append(errorText + "\n");
}

} // namespace vistaro
