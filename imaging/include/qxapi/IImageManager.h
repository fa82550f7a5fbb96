// The image store's private interface, handed to the host by QVEXPRIVATE(1).
//
// The order of the virtual operations is the interface with the host
// program: append, never reorder. Operations let the store's exceptions
// through unconverted.
//
// Images are held by handle. An image registered from a descriptor whose
// data pointer is set borrows that memory: the store never frees it and the
// caller keeps it alive, with the stated layout, while the handle exists.
// A descriptor without data gets a packed buffer that the image owns.
// Lookups by handle throw Exception with code 5 (UnknownImageHandle) when no
// image has the handle.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <lattix/image.h>
#include <lattix/raster_descriptor.h>
#include <qxapi/IProgressReceiver.h>
#include <qxapi/qxapi_export.h>

class IImageManager {
public:
    // A store failure: a fixed text whose last line names the source and the
    // operation, e.g. "unknown image handle\n(src\imgio:CImageManager::RemoveImage)",
    // and an ApiErrorCode (or a colour-calibration code 18 to 21).
    class QVEX_API Exception : public virtual std::exception {
    public:
        std::string message;
        int code;

        Exception(const char* text, int error_code) : message(text ? text : ""), code(error_code) {}
        Exception(const std::string& text, int error_code) : Exception(text.c_str(), error_code) {}
        const char* what() const noexcept override { return message.c_str(); }
    };

    using DeltaELists = std::vector<std::vector<float>>;
    using ImageList = std::vector<std::pair<unsigned, std::string>>;

    // Makes the TIFF library's warnings and errors silent. Call first.
    virtual void SilenceTIFFWarnings() = 0;

    // Registers a new image built from the descriptor under a new handle
    // with the next generated label ("image#0", "image#1", ...).
    virtual unsigned AddImage(const raster_descriptor_t& descriptor) = 0;

    // Reads a TIFF or FITS file into a new image; progress may be null.
    virtual unsigned LoadImage(const std::string& utf8Path, IProgressReceiver* progress) = 0;

    // Writes the image as HDM, FITS or TIFF; progress may be null. How many
    // samples the file marks in place of their values is asked afterwards,
    // on the same thread (QVEX_GetMarkedSampleCount, which the save sets to
    // 0 as it starts and to its count once its file is in place).
    virtual void SaveImage(const unsigned& handle, const std::string& utf8Path, IProgressReceiver* progress) = 0;

    // The handles of all images, ascending; valid until the next call.
    virtual const std::vector<unsigned>& GetHandles() = 0;

    // Drops the image and its label; returns 1. Owned pixel memory goes with
    // the last holder of the image, borrowed memory is never freed.
    virtual int RemoveImage(const unsigned& handle) = 0;

    // The live descriptor inside the image; valid until the image is removed
    // or replaced (CropInPlace).
    virtual const raster_descriptor_t& GetDescriptor(unsigned handle) = 0;

    // The handle of the image whose live descriptor is at this address; 0
    // when there is none. A copy of a descriptor is never found.
    virtual unsigned HandleFromDescriptor(const raster_descriptor_t* descriptor) = 0;

    // Runs the raw pipeline with the given references and registers its result.
    virtual unsigned ConvertRawImage(const raster_descriptor_t& raw, unsigned whiteReference,
                                     unsigned blackReference) = 0;

    // ConvertRawImage with the default references.
    virtual unsigned ConvertRawImageDefault(const raster_descriptor_t& raw) = 0;

    // Computes a new default black reference from the image and saves it.
    virtual void CreateDefaultBlackReference(const raster_descriptor_t& image, const std::string& path,
                                             bool everySecondColumn) = 0;

    // Runs a job descriptor on a raw image given by descriptor.
    virtual void Transform(const raster_descriptor_t& raw, unsigned transformation, unsigned job) = 0;

    // Replaces the image by a packed copy of the inclusive rectangle, clamped
    // to the image, under the same handle and label. Descriptors taken
    // before are stale afterwards.
    virtual void CropInPlace(unsigned handle, int left, int top, int right, int bottom) = 0;

    // Throws when no image has the handle.
    virtual void CheckHandle(unsigned handle) = 0;

    // The per-patch colour differences of the last colour calibration.
    virtual void SetDeltaELists(const DeltaELists& lists) = 0;
    virtual const DeltaELists& GetDeltaELists() = 0;

    virtual void SetImageLabel(unsigned handle, const std::string& label) = 0;

    // Valid until the label changes or the image is removed.
    virtual const std::string& GetImageLabel(unsigned handle) = 0;

    // Every image as (handle, label), ascending; valid until the next call.
    virtual const ImageList& GetImageList() = 0;

    // New 3-channel float images from a 36-band spectral image.
    virtual unsigned SpectralToRGB(unsigned spectralImage) = 0;
    virtual unsigned SpectralToXYZ(unsigned spectralImage) = 0;

    // Both return 0.
    virtual int Reserved1() = 0;
    virtual int Reserved2() = 0;

    // A new 16-bit L*a*b* image from a 36-band spectral image.
    virtual unsigned SpectralToLab16(unsigned spectralImage) = 0;

protected:
    IImageManager() = default;
    ~IImageManager() = default;
    IImageManager(const IImageManager&) = default;
    IImageManager& operator=(const IImageManager&) = default;
};

// The store's operations used only inside the library; they continue the
// order of IImageManager.
class IImageManagerInt : public IImageManager {
public:
    // Registers an existing image object without copying it; a null pointer
    // registers nothing and gives 0.
    virtual unsigned AddSharedImage(std::shared_ptr<image_t> image) = 0;

    // A new image built as AddImage builds it, not registered.
    virtual std::shared_ptr<image_t> CreateImage(const raster_descriptor_t& descriptor) = 0;

    // A new reference to the registered image object.
    virtual std::shared_ptr<image_t> ImageFromHandle(const unsigned& handle) = 0;

    // Not available: always throws (code 1).
    virtual unsigned HandleFromImage(const std::shared_ptr<image_t>& image) = 0;

protected:
    IImageManagerInt() = default;
    ~IImageManagerInt() = default;
    IImageManagerInt(const IImageManagerInt&) = default;
    IImageManagerInt& operator=(const IImageManagerInt&) = default;
};
