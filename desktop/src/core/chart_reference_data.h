// Reference data of colour charts: the download of a chart's CGATS
// reference file and the delta E summary of the last calibration.
#pragma once

#include <qxapi/IImageManager.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

class IConfiguration;

namespace vistaro {

// The download's settings (desktop configuration keys referencedata:host,
// referencedata:cafile and referencedata:timeout).
struct DownloadSettings {
    std::string host = "refdata.quorvex.example"; // host[:port]
    std::string caFile;                            // empty: the system's CAs
    int timeoutSeconds = 30;                       // connect and whole transfer
};

// The bounds of referencedata:timeout; a value outside is taken to the
// nearer bound.
inline constexpr int MinDownloadTimeout = 1;
inline constexpr int MaxDownloadTimeout = 300;

DownloadSettings ReadDownloadSettings(const IConfiguration& configuration);

// host or host:port: a DNS name, an IPv4 address or a bracketed IPv6
// literal, and a port of 1 to 65535.
bool IsValidDownloadHost(const std::string& host);

// "ref" + chart id + ".txt", on the server and in a local folder.
std::string ChartReferenceFileName(const std::string& chartId);

// The lookup of the chart's reference file in a local folder that found
// nothing: "<file name> (chart <id>) not found in <folder>"; an empty folder
// is the working folder, named as such.
std::string ChartReferenceNotFound(const std::string& chartId, const std::string& folder);

// After a failed download without a local folder: "<file name> (chart <id>)
// not looked for in a local folder: none given".
std::string ChartReferenceNotLookedFor(const std::string& chartId);

// The same for a reference file the operator chose, whose chart is not
// known: "<file name> not found in <its folder>".
std::string ReferenceFileNotFound(const std::filesystem::path& file);

// "https://" + host + "/sites/default/files/public/Quorvex/refdata/" + file name.
std::string ChartReferenceDataAddress(const std::string& host, const std::string& chartId);

// libcurl's write callback: writes count items of size bytes, returns the
// number of items written.
size_t WriteToFile(const char* data, size_t size, size_t count, FILE* file);

// Told the bytes received and expected (0 when not yet known) while a
// transfer runs; false aborts it.
using DownloadProgress = std::function<bool(std::int64_t received, std::int64_t expected)>;

// The downloaded file's path, or empty with the reason in `failure`.
struct DownloadResult {
    std::string path;
    std::string failure;
};

// The reason of a download that `progress` aborted.
inline constexpr const char* DownloadCancelled = "cancelled";

// Fetches the chart's reference file over HTTPS (peer and host verified, no
// other scheme, redirects not followed) into a new private temporary file
// and returns its path; the caller removes it. Succeeds only when the
// transfer completes with status 200 and a non-empty body; otherwise no file
// is left, the result's path is empty and the protocol has a line with the
// reason. A host that IsValidDownloadHost refuses is not contacted. The
// server's file time is logged when given.
DownloadResult DownloadChartReferenceData(const std::string& chartId, const DownloadSettings& settings,
                                          const DownloadProgress& progress);
// The same without progress: the path, or empty.
std::string DownloadChartReferenceData(const std::string& chartId, const DownloadSettings& settings);

// The folder that holds the downloads: <TEMP>/quorvex-refdata-<uid>, created
// with owner-only access.
std::filesystem::path DownloadFolder();

// Appends the delta E summary of all values of all lists, as one
// population, to the protocol (four entries, six significant digits): mean
// and population standard deviation, maximum and minimum, and the sorted
// value at index int(n * 0.95). No values: one entry saying so.
void LogDeltaEStatistics(const IImageManager::DeltaELists& lists);

// The same over the library's GetDeltaELists.
void LogDeltaEStatistics();

} // namespace vistaro
