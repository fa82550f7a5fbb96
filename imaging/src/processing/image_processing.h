// The image-processing object behind IImageProcessing, and the helpers its
// operations share with QVEX_CropImage.
//
// The operations check their input and allocate their results here; the
// per-pixel work lives in one file per family (downmix, edge_detection,
// fiducials, clipboard_region, moment_table; sample_conversion).
#pragma once

#include <string>

#include <lattix/raster_descriptor.h>
#include <qxapi/IImageProcessing.h>

class CImageProcessing final : public IImageProcessing {
public:
    constexpr CImageProcessing() = default;

    unsigned ConvertSampleFormat(unsigned image, int sampleFormat) override;
    unsigned Downmix(unsigned image, const Weights& weights) override;
    void DetectEdges(unsigned image) override;
    void CropInPlace(unsigned image, const libutil::rectt_t<int>& rect) override;
    void CopyRegionToClipboard(unsigned image, const libutil::rectt_t<int>& rect) override;
    void DetectPatches(unsigned image, IConfiguration& parameters) override;
    void DumpMoments(unsigned image) override;
    void Smooth(unsigned image, int iterations) override;
    const std::string& ExportGridPoints(unsigned image) override;
    void RunEdgeScanTest(unsigned image) override;
    void RunTestFunction(int kind, unsigned image) override;
    std::shared_ptr<FiducialList> DetectFiducials(unsigned image) override;
};

namespace qxapi {

// The library's one image-processing object: static, without state, never
// destroyed before the library.
CImageProcessing& ImageProcessing();

// Clamps the inclusive rectangle to the image on all four sides; false when
// nothing of it remains.
bool ClampToImage(libutil::rectt_t<int>& rect, const raster_descriptor_t& image);

} // namespace qxapi
