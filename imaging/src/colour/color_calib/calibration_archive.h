// The result of a colour calibration as a measurement-condition archive:
// one unencrypted ZIP entry, named by the image width in decimal, holding
// the scrambled container of the matrix text.
#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace qxapi {

// Archive results besides 0.
inline constexpr int ArchiveNotCreated = -11;
inline constexpr int ArchiveUnexpected = -10000;

// Writes the calibration matrix (channels x 36, CV_32F) to `path`: the
// archive is made in memory and written to a temporary file in the same
// folder (platform::ReplacementFile), renamed over the path once complete,
// so an existing file stays as it was on failure. Returns 0,
// ArchiveNotCreated when the file is refused or no file can be made there,
// or ArchiveUnexpected (logged) when the width query, the archive, the
// writing or the renaming fails. `reason` (when given) then receives a
// sentence naming the folder, file or archive and the reason.
int writeMatToFileAndMakeDat(const cv::Mat& calibration, const char* path, unsigned image,
                             std::string* reason = nullptr);

} // namespace qxapi
