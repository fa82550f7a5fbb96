// The image-processing object's private interface, handed to the host
// through the API object of QVEXPRIVATE(0).
//
// The order of the virtual operations is the interface with the host
// program: append, never reorder. The object is stateless and lives as long
// as the library. Operations work on images of the image store by handle;
// an unknown handle throws IImageManager::Exception with code 5. Failures
// pass through unconverted: qxapi::Exception for refused input (raised
// before any image is created or changed), IImageManager::Exception from the
// store, cv::Exception from OpenCV. Every result image is a new image of the
// store, which the caller deletes like any image.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <lattix/value_types.h>
#include <qxapi/IConfiguration.h>
#include <qxapi/IImageManager.h>

class IImageProcessing {
public:
    // One marker found by DetectFiducials: its id and its four corners in
    // image pixels, in the marker detector's order (clockwise in the image,
    // starting at the marker's own upper-left corner).
    struct Fiducial {
        int id;
        std::array<libutil::vector2t_t<double>, 4> corners;
    };

    using Weights = std::vector<std::vector<double>>;
    using FiducialList = std::vector<Fiducial>;

    // A new packed image of the sample format (0 to 6: 8-bit unsigned,
    // 8-bit signed, 16-bit unsigned, 16-bit signed, 32-bit unsigned, 32-bit
    // signed, 32-bit float) holding every sample of the image, saturated to
    // the target's range; float to 16-bit unsigned scales by 256. A format
    // outside that list throws qxapi::Exception "encountered unknown sample
    // type."; a source format outside it throws IImageManager::Exception
    // with code 9; memory that cannot be had for the copy throws
    // IImageManager::Exception with code 17, "not enough memory for a
    // <size> copy" (e.g. "3.1 GB"). None of them creates anything.
    virtual unsigned ConvertSampleFormat(unsigned image, int sampleFormat) = 0;

    // A new 3-channel float RGB image from a 12-channel float image: output
    // channel c is the sum of input channel k times weights[c][k]. Three
    // lists of twelve weights.
    virtual unsigned Downmix(unsigned image, const Weights& weights) = 0;

    // Replaces every channel by its Canny edge map (255 on edges, 0
    // elsewhere), in place. 8-bit samples only.
    virtual void DetectEdges(unsigned image) = 0;

    // The image store's CropInPlace with the rectangle's inclusive corners.
    virtual void CropInPlace(unsigned image, const libutil::rectt_t<int>& rect) = 0;

    // The inclusive rectangle, clamped to the image, as text on the
    // clipboard: one line per row, every value of a row separated by TAB.
    // 8-bit unsigned, 16-bit unsigned and float images. Nothing is reported
    // when the clipboard does not take the text.
    virtual void CopyRegionToClipboard(unsigned image, const libutil::rectt_t<int>& rect) = 0;

    // Patch detection with parameters from the host's configuration.
    virtual void DetectPatches(unsigned image, IConfiguration& parameters) = 0;

    // Development: writes the moment table "moments.tab" to the developer
    // folder.
    virtual void DumpMoments(unsigned image) = 0;

    // Smooths a one-channel image in place, `iterations` passes.
    virtual void Smooth(unsigned image, int iterations) = 0;

    // Development: the ring-grid points of every channel as text; valid
    // until the next call.
    virtual const std::string& ExportGridPoints(unsigned image) = 0;

    // Development: the corner-response test.
    virtual void RunEdgeScanTest(unsigned image) = 0;

    // Development: runs test routine `kind` on the image.
    virtual void RunTestFunction(int kind, unsigned image) = 0;

    // The square markers of a one-channel image, in the detector's order;
    // an empty list when there are none.
    virtual std::shared_ptr<FiducialList> DetectFiducials(unsigned image) = 0;

protected:
    IImageProcessing() = default;
    ~IImageProcessing() = default;
    IImageProcessing(const IImageProcessing&) = default;
    IImageProcessing& operator=(const IImageProcessing&) = default;
};
