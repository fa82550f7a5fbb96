// Image files of the store: TIFF and FITS in; TIFF, FITS and HDM out.
//
// Readers register a new image (packed, owned) in the store and return its
// handle; a read that fails removes the image again before the error
// leaves. Writers never change the image, and a file appears under its name
// only once it is complete: it is written under a temporary name in the same
// folder and renamed over the target at the end, so a failed save leaves an
// earlier file as it was.
//
// Error forms: the TIFF reader and writer throw IImageManager::Exception
// (codes 13, 14, 15, 1, -1); the FITS reader and writer throw
// qxapi::Exception; the HDM writer returns a code. Both readers answer an
// image whose memory cannot be had with IImageManager::Exception 9
// (NoMemoryForImage), once the file's header has passed every check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include <lattix/image.h>
#include <lattix/raster_descriptor.h>
#include <qxapi/IProgressReceiver.h>

namespace qxapi {

// Writes the store's image under the handle in the format of the path's
// extension (".HDM", ".FITS", TIFF for any other, with ".TIF" appended
// unless the path ends in it) and, for TIFF, labels the image with the path.
// Returns how many samples the file holds as -2000 in place of their values
// (only a TIFF file of float samples holds any). Throws
// IImageManager::Exception 5 for an unknown handle and 17 for an HDM that
// is not saved ("Couldn't save HDM", with the system's reason below it
// when there is one), and the writers' errors.
std::uint64_t SaveStoreImage(unsigned handle, const std::string& utf8Path, IProgressReceiver* progress);

// The save of IImageManager::SaveImage and of the exported saves: the
// calling thread's count (MarkedSamplesOfLastSave) is 0 from its start and
// this save's once its file is in place. Returns the count.
std::uint64_t SaveImageOfThread(unsigned handle, const std::string& utf8Path, IProgressReceiver* progress);

// The count of the calling thread's last save (QVEX_GetMarkedSampleCount):
// 0 after one that failed, and before the first.
std::uint64_t MarkedSamplesOfLastSave();
// Sets it to 0 for a save refused before SaveImageOfThread.
void ForgetMarkedSamples();

// The file name's last "." and what follows, upper-cased; empty without one.
std::string UpperExtension(const std::string& utf8Path);

// Labels the image with the path. Configuration: defaultresx, defaultresy,
// override_resolution. Reports (row + 1) x 100 / height for each row once
// it is read; uncompressed strips are read in pieces of a hundredth of the
// image (at least 1 MiB), so the reports follow the reading of one strip.
unsigned LoadTIFFImage(const std::string& utf8Path, IProgressReceiver* progress);

// Writes utf8Path as given (the caller appends ".TIF"). Reports
// row x 100 / height after each row and 100 once the file is closed, also
// when writing fails after the file was opened. Float samples outside
// +-1000 or not a number are written as -2000 (ClampFloatSamples); returns
// how many of them held another value.
std::uint64_t SaveTIFFImage(const raster_descriptor_t& image, const std::string& utf8Path, IProgressReceiver* progress);

// Keeps the store's generated label. Reports n x 100 / (blocks x planes)
// after each block of each plane, n from 0; no final 100.
unsigned LoadFITSImage(const std::string& utf8Path, IProgressReceiver* progress);

// Reports n x 100 / (blocks x channels) after each block of each channel,
// then 100.
void SaveFITSImage(const raster_descriptor_t& image, const std::string& utf8Path, IProgressReceiver* progress);

// FITS data moves in blocks of this many rows.
int FITSBlockRows(int height);

// Blocks of FITSBlockRows rows that cover the height, the last one holding
// the remainder.
int FITSBlockCount(int height);

// 0, or -2 (no HDM type for the channel_org), -4 (the file cannot be
// created or put in place), -5 (a short write), -30 (signed samples). For
// -4 and -5, `reason` (when given) receives the system's reason.
int SaveHDMImage(const raster_descriptor_t& image, const std::string& path, std::error_code* reason = nullptr);

// The HDM type of a channel_org; -1 when it has none.
int HdmType(std::uint32_t channelOrg);

// A new, unregistered 16-bit unsigned copy of a 32-bit float image: each
// sample x / 255 x 32768, 0 below 0 and for NaN, 65535 above, truncated.
std::shared_ptr<image_t> FloatToHdm16(const raster_descriptor_t& floatImage);

// Copies count samples; every one below low, above high or NaN becomes
// -2000.0. Source and target may be the same. Returns how many became it
// (a sample that was -2000.0 already is not counted).
std::size_t ClampFloatSamples(const float* source, float* target, std::size_t count, float low, float high);

} // namespace qxapi
