// Shading correction: every sample becomes target x sample / reference of
// its column.
//
// The reference levels come from a white reference: its stored profiles
// (static) or, for a dynamic reference, the column means of a band of the
// image itself, placed in millimetres after the sync position (`syncpos`,
// written by the sync-marker search). Images have 32-bit float samples on
// the 0..256 scale and are corrected in place.
//
// No failure is an error: each is logged at level 4 and leaves the image as
// it was (invalid sync position, invalid band or a band outside the image,
// size mismatch of a static reference, no target profiles).
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <lattix/raster_descriptor.h>

#include "references/white_reference.h"

namespace qxapi {

// Corrects `image` with the reference's profiles (static) or with the
// column means of the reference band (dynamic; both rows of the band are
// painted 255 when the reference asks to show it). `targetLevels` comes from
// ComputeShadingTargetLevels. The result carries nothing (always 0).
int ApplyShadingCorrection(const raster_descriptor_t& image, const std::vector<double>& targetLevels,
                           WhiteReference* white);

// A correction made ready: the reference levels chosen (or the band
// measured) and everything checked and logged as ApplyShadingCorrection
// does, the samples not yet touched. A pass that cannot correct does
// nothing. The image must stay in place while the pass is used.
class ShadingPass {
public:
    ShadingPass() = default;
    // Per channel (planar images) or one interleaved run (packed images),
    // one value per sample of a row each.
    ShadingPass(const raster_descriptor_t& image, std::vector<std::vector<float>> references,
                std::vector<std::vector<float>> targets, float minLevel);

    // Corrects rows [first, first + count); rows corrected on different
    // threads must not overlap.
    void CorrectRows(int first, int count) const;
    // Rows 0 .. count - 1 of `source` (float samples, as wide as the image
    // and with its channels), corrected, into image rows [first, first +
    // count); packed rows are written past the caches. A pass that cannot
    // correct copies them.
    void CorrectRowsFrom(const raster_descriptor_t& source, int first, int count) const;
    bool Active() const { return !references_.empty(); }
    // Paints the band's rows when the reference asks to show them; once
    // every row is corrected.
    void Finish() const;
    // Every row on row-stripe threads, then Finish.
    void Run() const;

    void PaintAfterwards(std::pair<double, double> rows) { paint_ = rows; }

private:
    raster_descriptor_t image_{};
    std::vector<std::vector<float>> references_;
    std::vector<std::vector<float>> targets_;
    float minLevel_ = 0.0f;
    std::optional<std::pair<double, double>> paint_;
};

// ApplyShadingCorrection up to correcting the samples.
ShadingPass PrepareShading(const raster_descriptor_t& image, const std::vector<double>& targetLevels,
                           WhiteReference* white);

// The rows [first, last] whose column means PrepareShading measures for a
// dynamic reference at the current `syncpos`; first > last when it measures
// none.
std::pair<int, int> ShadingBandRows(const raster_descriptor_t& image, const WhiteReference* white);

// The static branch: the reference's profile c corrects channel c. The
// reference must be as wide as the image and have at least its channels.
int ApplyStaticShading(const raster_descriptor_t& image, const std::vector<double>& targetLevels,
                       WhiteReference* white);

// The kernel, in single precision over a one-channel float view: with
// minLevel > 0 a sample whose reference is at or below minLevel stays, any
// other becomes (target[x] * sample) / reference[x]; with minLevel <= 0
// every sample is corrected (a reference of 0 gives inf or nan).
// `reference` and `target` hold one value per column of the view. Views of
// 128 rows or more are corrected on row-stripe threads; a thread that cannot
// be started throws std::system_error once the others ended.
void ApplyShadingFloat(const raster_descriptor_t& view, const float* reference, const float* target, float minLevel);

} // namespace qxapi
