// Spectral reconstruction: 6 or 12 channel values per pixel to 36 bands
// (380 nm to 730 nm, 0..255) with the per-column matrices of the selected
// measurement condition (configuration key meascondition, default "M1").
#pragma once

#include <memory>
#include <string>

#include <lattix/image.h>

#include "base/matrix_text.h"
#include "colour/condition_table.h"

namespace qxapi {

// The configuration string meascondition (default "M1"), upper-cased: the key
// of the selected condition in the table of conditions.
std::string SelectedConditionName();

// Copies a matrix row by row into a block (row r, value v at r × 36 + v).
// At most `rows` rows are copied; the caller checks the row length.
void FlattenMatrix(const Matrix& matrix, double* block, int rows);

// One pixel: for band i, Σ_c value[c] × block[c × 36 + i] in double, in
// channel order; the sum rounded to float, times 255 in double, rounded to
// float again.
void ReconstructPixel12(const float* values, const double* block, float* out);
void ReconstructPixel6(const float* values, const double* block, float* out);

// The 36-band image (packed float, channel_org 12) of a multichannel image
// of 6 or 12 adjacent float channels per pixel (rows may be padded). The
// input's column x is sensor column startColumn + x; columnCount sizes the
// condition's column arrays when this call is their first use.
//
// An unknown condition yields an all-zero image (and a line on standard
// output). Throws qxapi::Exception "invalid input image, setup not supported"
// for any other input, and refuses (log line and qxapi::Exception) a region
// that reaches a sensor column without a matrix for its channel count.
std::shared_ptr<image_t> ReconstructSpectralImage(const raster_descriptor_t& input, int startColumn, int columnCount);

// The reconstruction of one input, checked (and logged, and refused) once as
// ReconstructSpectralImage checks it, then written part by part. The input's
// memory must outlive the object; the object holds the selected condition,
// as it was when the object was made, for its whole life.
class SpectralReconstruction {
public:
    SpectralReconstruction(const raster_descriptor_t& input, int startColumn, int columnCount);

    // The output's 36-band packed float descriptor, without memory.
    raster_descriptor_t OutputDescriptor() const;

    // The spectra of the input's pixels from column x, row y, over the size
    // of `output` (36 packed floats per pixel, rows on its line pitch).
    void Write(int x, int y, const raster_descriptor_t& output) const;

private:
    raster_descriptor_t input_;
    ConditionUse record_; // empty: unknown condition, zeros
    int startColumn_;
};

} // namespace qxapi
