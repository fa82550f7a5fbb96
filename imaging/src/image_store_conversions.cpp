// Whole-image conversions of the store: they come with the raw pipeline,
// the references, the job evaluation and the colorimetry.
#include "image_store.h"

#include "api_error.h"

using qxapi::ThrowStoreError;

// Takes the raster and both numbers without reading them; the call is reported as
// OperationNotSupported, with "ConvertRawImage" given as the operation's name.
unsigned CImageManager::ConvertRawImage(const raster_descriptor_t&, unsigned, unsigned)
{
    ThrowStoreError("operation not supported", "ConvertRawImage", OperationNotSupported);
}

unsigned CImageManager::ConvertRawImageDefault(const raster_descriptor_t&)
{
    ThrowStoreError("operation not supported", "ConvertRawImageDefault", OperationNotSupported);
}

// None of the raster, the name or the flag is used: no black reference is built, and the store
// error is raised instead.
void CImageManager::CreateDefaultBlackReference(const raster_descriptor_t&, const std::string&, bool)
{
    ThrowStoreError("operation not supported", "CreateDefaultBlackReference", OperationNotSupported);
}

void CImageManager::Transform(const raster_descriptor_t&, unsigned, unsigned)
{
    ThrowStoreError("operation not supported", "Transform", OperationNotSupported);
}

// All three spectral conversions follow one pattern: the handle argument is never read, and each
// call reports OperationNotSupported under its own method name.
unsigned CImageManager::SpectralToRGB(unsigned)
{
    ThrowStoreError("operation not supported", "SpectralToRGB", OperationNotSupported);
}

unsigned CImageManager::SpectralToXYZ(unsigned)
{
    ThrowStoreError("operation not supported", "SpectralToXYZ", OperationNotSupported);
}

unsigned CImageManager::SpectralToLab16(unsigned)
{
    ThrowStoreError("operation not supported", "SpectralToLab16", OperationNotSupported);
}
