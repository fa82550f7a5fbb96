// Registration, lookup, removal and labels of the image store.
#include "store/image_store.h"

#include <cstdarg>

#include <tiffio.h>

#include "base/block_pool.h"
#include "base/api_error.h"
#include "base/api_state.h"

namespace qxapi {

// A function-local static, constructed on the first call and destroyed after any static whose
// constructor made that call.
CImageManager& ImageManager()
{
    static CImageManager store;
    return store;
}

namespace {

// The delta E lists live beside the store rather than in it. Clear resets them.
IImageManager::DeltaELists& DeltaELists()
{
    static IImageManager::DeltaELists lists;
    return lists;
}

void IgnoreTIFFMessage(const char*, const char*, va_list) {}

} // namespace

void ThrowStoreError(const std::string& text, const char* operation, int code)
{
    // The text carries its origin as "imgio" and the operation prefixed with "CImageManager::".
    throw IImageManager::Exception(OriginText(text, "imgio", std::string("CImageManager::") + operation), code);
}

// Only store exceptions become UnknownImageHandle; result is left untouched on success.
std::shared_ptr<image_t> FindImage(unsigned handle, int& result)
{
    try {
        return ImageManager().ImageFromHandle(handle);
    } catch (const IImageManager::Exception&) {
        result = UnknownImageHandle;
        return nullptr;
    }
}

} // namespace qxapi

using qxapi::ThrowStoreError;

// libtiff's handlers are process-wide, so this silences warnings and errors for every TIFF reader
// and writer.
void CImageManager::SilenceTIFFWarnings()
{
    TIFFSetWarningHandler(&qxapi::IgnoreTIFFMessage);
    TIFFSetErrorHandler(&qxapi::IgnoreTIFFMessage);
}

unsigned CImageManager::Register(std::shared_ptr<image_t> image)
{
    // The handle is drawn first: an entry that cannot be made still uses it.
    const unsigned handle = qxapi::NextHandle();
    // The entry is stored before the label is drawn. If drawing the label throws, the entry is
    // erased, so the store stays as it was, but the handle is still consumed.
    StoredImage& entry = images_.Put(handle, {std::move(image), {}});
    try {
        entry.label = label_generator_.Next();
    } catch (...) {
        images_.Erase(handle);
        throw;
    }
    return handle;
}

CImageManager::StoredImage& CImageManager::Entry(unsigned handle, const char* operation)
{
    StoredImage* entry = images_.Find(handle);
    if (!entry)
        ThrowStoreError("unknown image handle", operation, UnknownImageHandle);
    return *entry;
}

std::shared_ptr<image_t> CImageManager::CreateImage(const raster_descriptor_t& descriptor)
{
    return qxapi::MakePooledImage(descriptor);
}

unsigned CImageManager::AddImage(const raster_descriptor_t& descriptor)
{
    // Built before a handle is taken, so a failed construction uses none.
    return Register(CreateImage(descriptor));
}

unsigned CImageManager::AddSharedImage(std::shared_ptr<image_t> image)
{
    if (!image)
        return 0;
    return Register(std::move(image));
}

// The buffer is rebuilt on each call, so the returned reference changes contents at the next call.
const std::vector<unsigned>& CImageManager::GetHandles()
{
    handle_list_.clear();
    handle_list_.reserve(images_.Size());
    for (const auto& entry : images_)
        handle_list_.push_back(entry.first);
    return handle_list_;
}

int CImageManager::RemoveImage(const unsigned& handle)
{
    // Entry throws for an unknown handle, so Erase only ever sees a registered one.
    Entry(handle, "RemoveImage");
    images_.Erase(handle);
    return 1;
}

// The label counter restarts at image#0, but handles keep coming from NextHandle.
void CImageManager::Clear()
{
    images_.Clear();
    label_generator_ = {};
    handle_list_.clear();
    image_list_.clear();
    qxapi::DeltaELists() = {};
}

std::shared_ptr<image_t> CImageManager::ImageFromHandle(const unsigned& handle)
{
    return Entry(handle, "ImageFromHandle").image;
}

const raster_descriptor_t& CImageManager::GetDescriptor(unsigned handle)
{
    return Entry(handle, "GetDescriptor").image->get_descriptor();
}

unsigned CImageManager::HandleFromDescriptor(const raster_descriptor_t* descriptor)
{
    // Compares addresses, so only the descriptor object of a stored image matches, not an equal
    // copy.
    return images_.FirstHandle(
        [descriptor](const StoredImage& entry) { return &entry.image->get_descriptor() == descriptor; });
}

void CImageManager::CheckHandle(unsigned handle)
{
    // Throws the store's error for an unknown handle and does nothing otherwise.
    ImageFromHandle(handle);
}

unsigned CImageManager::HandleFromImage(const std::shared_ptr<image_t>&)
{
    ThrowStoreError("TODO:fixme", "HandleFromImage", BugCheck);
}

void CImageManager::SetDeltaELists(const DeltaELists& lists)
{
    auto& stored = qxapi::DeltaELists();
    // Assigning the stored lists to themselves returns early.
    if (&lists == &stored)
        return;
    // Copy first, then swap: a copy that throws leaves the stored lists unchanged.
    DeltaELists copy(lists);
    stored.swap(copy);
}

const IImageManager::DeltaELists& CImageManager::GetDeltaELists()
{
    return qxapi::DeltaELists();
}

void CImageManager::SetImageLabel(unsigned handle, const std::string& label)
{
    Entry(handle, "SetImageLabel").label = label;
}

const std::string& CImageManager::GetImageLabel(unsigned handle)
{
    return Entry(handle, "GetImageLabel").label;
}

// Rebuilt on each call as handle and label pairs, in the order the registry iterates.
const IImageManager::ImageList& CImageManager::GetImageList()
{
    image_list_.clear();
    image_list_.reserve(images_.Size());
    for (const auto& [handle, entry] : images_)
        image_list_.emplace_back(handle, entry.label);
    return image_list_;
}

// Reserved interface slots that return 0.
int CImageManager::Reserved1()
{
    return 0;
}

int CImageManager::Reserved2()
{
    return 0;
}
