/*
 * Checks raw images for the raw pipeline and makes float working images. Every refusal goes
 * through ThrowRawError, which adds the pipeline and step name to the text and throws with code
 * InvalidData. The two checks only read the descriptor. CreateFloatImage first builds a packed
 * three-channel float layout, then allocates it from the pool.
 */
#include <cmath>
#include <cstdint>

#include <qxapi/IImageManager.h>

#include "base/api_error.h"
#include "base/block_pool.h"
#include "base/packed_pixels.h"
#include "raster_core/packed_layout.h"
#include "raw/raw_steps.h"

namespace qxapi {

void ThrowRawError(const std::string& text, const char* step)
{
    throw IImageManager::Exception(OriginText(text, "raw_pipeline", step), InvalidData);
}

void CheckRawImage(const raster_descriptor_t& raw, const char* step)
{
    // A raw that points at a source instead of its own pixel memory is refused like one with no
    // memory.
    if (!raw.data || raw.use_source)
        ThrowRawError("raw image: expected pixel memory", step);
    if (raw.size.x <= 0 || raw.size.y <= 0 || raw.channels <= 0)
        ThrowRawError("raw image: expected at least one row, one column and one channel", step);
    // The negated comparisons also refuse NaN resolutions.
    if (!(raw.resolution.x > 0.0) || !(raw.resolution.y > 0.0) || !std::isfinite(raw.resolution.x) ||
        !std::isfinite(raw.resolution.y))
        ThrowRawError("raw image: expected positive horizontal and vertical resolutions", step);
    const int bits = raw.bits_per_sample;
    // Pitches are counted in bits, so each must be a multiple of 8. A pixel must hold at least one
    // sample. Only a zero line pitch is refused, so a negative one passes.
    if ((bits != 8 && bits != 16 && bits != 32) || raw.pixel_pitch < bits || raw.pixel_pitch % 8 != 0 ||
        raw.channel_pitch < 0 || raw.channel_pitch % 8 != 0 || raw.line_pitch == 0 || raw.line_pitch % 8 != 0)
        ThrowRawError("raw image: expected 8-, 16- or 32-bit samples addressed in whole bytes", step);
}

void CheckPacked8BitRGB(const raster_descriptor_t& raw, const char* step)
{
    if (!HasPackedPixels(raw, Triple8Unsigned) && !HasPackedPixels(raw, Triple8Signed))
        ThrowRawError("raw image: expected packed 8-bit RGB pixels (three bytes per pixel)", step);
}

std::shared_ptr<image_t> CreateFloatImage(int width, int height, double resX, double resY, std::uint32_t channelOrg)
{
    const auto d = make_packed_descriptor({width, height}, 3, 32, encoding_float, channelOrg, {resX, resY});
    // An empty layout becomes a refusal before anything is allocated.
    if (!d)
        ThrowRawError("raw image: expected an image size whose rows fit the line pitch", "CreateFloatImage");
    return MakePooledImage(*d);
}

} // namespace qxapi
