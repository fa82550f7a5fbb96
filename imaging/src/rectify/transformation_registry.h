// Transformations (rigs) by handle.
//
// Handles come from the library's one counter (api_state.h). A rig is
// registered only once it is complete and is never changed afterwards; the
// registry owns it until DeleteTransformation erases the handle. Nothing
// here is locked: callers serialise their calls into the library.
#pragma once

#include <memory>

#include "base/handle_registry.h"
#include "rectify/rig.h"

struct WhiteReference;

namespace qxapi {

// Handle to rig, ascending; built when the library is loaded.
HandleRegistry<std::shared_ptr<CRig>>& TransformationRegistry();

// Takes the next handle and stores the rig under it; a null rig takes no
// handle and gives 0.
unsigned RegisterTransformation(std::shared_ptr<CRig> rig);

// The rig under the handle, or null (handle 0, unknown handles, and an entry
// without a rig). Valid until the entry is erased.
CRig* TransformationFromHandle(unsigned handle);

// The exports' lookup of a transformation by handle: the rig, or null with
// `result` set to 4 (UnknownTransformationHandle).
CRig* FindTransformation(unsigned handle, int& result);

// Erases the entry: 0; no entry under the handle: 4
// (UnknownTransformationHandle). Writes no last error, throws nothing.
int DeleteTransformation(unsigned handle);

// rig->CreateMultichannel(result, channels, whiteReference): the rectified
// multichannel image, also stored in `result`; empty when the rig cannot
// rectify these channels.
std::shared_ptr<image_t> ApplyTransformation(std::shared_ptr<image_t>& result, CRig* rig,
                                             const ChannelImages& channels, WhiteReference* whiteReference);

} // namespace qxapi
