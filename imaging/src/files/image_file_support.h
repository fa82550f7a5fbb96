// Shared steps of the image readers and writers: size limits, row
// gathering and the temporary file that replaces a target on success.
#pragma once

#include <cstdint>
#include <string>

#include <lattix/raster_descriptor.h>

namespace qxapi {

// True when a packed image of this size fits the descriptor (width, height
// and channels at least 1, 8, 16 or 32 bits, a row pitch within 32 bits)
// and MaxImageBytes.
bool ReadableImageSize(std::int64_t width, std::int64_t height, std::int64_t channels, int bits);

// True when the image has memory, a size of at least one sample, samples
// of 8, 16, 32 or 64 bits and packed rows that fit a 32-bit pitch (as every
// image the readers accept), so its rows can be gathered.
bool WritableImage(const raster_descriptor_t& image);

// Bytes of one packed row: width x channels x bits / 8.
std::size_t PackedRowBytes(const raster_descriptor_t& image);

// Copies row y into `row` as packed interleaved samples, whatever the
// image's pitches. The image must be WritableImage.
void GatherRow(const raster_descriptor_t& image, int y, unsigned char* row);

// A new file under a unique temporary name in the target's folder that
// takes the target's place on Commit. The temporary file is removed unless
// committed.
class ReplacementFile {
public:
    explicit ReplacementFile(std::string target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // False when no temporary file could be created.
    bool Created() const { return !temporary_.empty(); }
    // The errno of the last failed creation or renaming; 0 when none failed.
    int Error() const { return error_; }
    const std::string& TemporaryPath() const { return temporary_; }

    // Removes the (still empty) temporary file for a writer that creates
    // the file itself under TemporaryPath (the name is random and unique).
    void Vacate();

    // Renames the temporary file over the target; false on failure (the
    // temporary file then goes with the object).
    bool Commit();

private:
    std::string target_;
    std::string temporary_;
    bool committed_ = false;
    int error_ = 0;
};

} // namespace qxapi
