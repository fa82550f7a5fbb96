// The image store: every image of the library under its handle and label.
//
// Nothing here is locked; callers serialise their calls. Every failure is an
// IImageManager::Exception, and a failed operation leaves the store as it
// was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <qxapi/IImageManager.h>

#include "base/handle_registry.h"

class CImageManager : public IImageManagerInt {
public:
    CImageManager() = default;
    ~CImageManager() = default;
    CImageManager(const CImageManager&) = delete;
    CImageManager& operator=(const CImageManager&) = delete;

    void SilenceTIFFWarnings() override;
    unsigned AddImage(const raster_descriptor_t& descriptor) override;
    unsigned LoadImage(const std::string& utf8Path, IProgressReceiver* progress) override;
    void SaveImage(const unsigned& handle, const std::string& utf8Path, IProgressReceiver* progress) override;
    const std::vector<unsigned>& GetHandles() override;
    int RemoveImage(const unsigned& handle) override;
    const raster_descriptor_t& GetDescriptor(unsigned handle) override;
    unsigned HandleFromDescriptor(const raster_descriptor_t* descriptor) override;
    unsigned ConvertRawImage(const raster_descriptor_t& raw, unsigned whiteReference,
                             unsigned blackReference) override;
    unsigned ConvertRawImageDefault(const raster_descriptor_t& raw) override;
    void CreateDefaultBlackReference(const raster_descriptor_t& image, const std::string& path,
                                     bool everySecondColumn) override;
    void Transform(const raster_descriptor_t& raw, unsigned transformation, unsigned job) override;
    void CropInPlace(unsigned handle, int left, int top, int right, int bottom) override;
    void CheckHandle(unsigned handle) override;
    void SetDeltaELists(const DeltaELists& lists) override;
    const DeltaELists& GetDeltaELists() override;
    void SetImageLabel(unsigned handle, const std::string& label) override;
    const std::string& GetImageLabel(unsigned handle) override;
    const ImageList& GetImageList() override;
    unsigned SpectralToRGB(unsigned spectralImage) override;
    unsigned SpectralToXYZ(unsigned spectralImage) override;
    int Reserved1() override;
    int Reserved2() override;
    unsigned SpectralToLab16(unsigned spectralImage) override;

    unsigned AddSharedImage(std::shared_ptr<image_t> image) override;
    std::shared_ptr<image_t> CreateImage(const raster_descriptor_t& descriptor) override;
    std::shared_ptr<image_t> ImageFromHandle(const unsigned& handle) override;
    unsigned HandleFromImage(const std::shared_ptr<image_t>& image) override;

    // Removes every image, empties the delta E lists and starts the labels
    // again at image#0: the store at load. Not part of the interface; for
    // the tests, which run many cases in one process.
    void Clear();

private:
    // "image#0", "image#1", ...; independent of the handles, never goes back.
    struct LabelGenerator {
        std::string prefix = "image#";
        int counter = 0;
        std::string Next() { return prefix + std::to_string(counter++); }
    };

    struct StoredImage {
        std::shared_ptr<image_t> image;
        std::string label;
    };

    // Takes a handle and a label for an image built beforehand.
    unsigned Register(std::shared_ptr<image_t> image);

    // The entry under the handle; an unknown handle throws the store's
    // error (code 5) naming the operation.
    StoredImage& Entry(unsigned handle, const char* operation);

    qxapi::HandleRegistry<StoredImage> images_;
    LabelGenerator label_generator_;

    // Result buffers of GetHandles and GetImageList.
    std::vector<unsigned> handle_list_;
    ImageList image_list_;
};

namespace qxapi {

// The library's one image store, built when the library is loaded. A static
// object of another file that uses the store while it is destroyed calls
// this in its constructor, so the store outlives it.
CImageManager& ImageManager();

// Throws IImageManager::Exception "<text>\n(src\imgio:CImageManager::<operation>)".
[[noreturn]] void ThrowStoreError(const std::string& text, const char* operation, int code);

// The exports' lookup of an image by handle: the registered image, or null
// with `result` set to 5 (UnknownImageHandle).
std::shared_ptr<image_t> FindImage(unsigned handle, int& result);

} // namespace qxapi
