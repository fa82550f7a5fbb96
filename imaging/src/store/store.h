// The image store: images held by handle, their kinds and the exports that
// create, describe, crop and remove them. Builds on base.
//
//   image_store.h      CImageManager (IImageManager) and its lookups
//   registered_image.h RegisteredImage: a registered handle removed on every
//                      way out unless it is kept
//   image_kinds.h      ApiImageType and ApiSampleFormat against channel
//                      organisations and sample encodings
//
// The store's refusals are IImageManager::Exception with a code and the
// origin "(src\imgio:...)". Loading and saving live in files/, the
// conversions that run the raw pipeline or colorimetry in library/.
#pragma once

#include "store/image_kinds.h"
#include "store/image_store.h"
#include "store/registered_image.h"
