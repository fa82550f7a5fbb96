// Image files of the store: reading and writing come with the file formats.
#include "image_store.h"

#include "api_error.h"

using qxapi::ThrowStoreError;

unsigned CImageManager::LoadImage(const std::string&, IProgressReceiver*)
{
    ThrowStoreError("operation not supported", "LoadImage", OperationNotSupported);
}

void CImageManager::SaveImage(const unsigned&, const std::string&, IProgressReceiver*)
{
    ThrowStoreError("operation not supported", "SaveImage", OperationNotSupported);
}
