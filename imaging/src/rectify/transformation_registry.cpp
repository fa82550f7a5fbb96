/*
 * Keeps rigs in one function-local registry keyed by handle. Registration, lookup, erasing and the
 * exports' lookup with its error code all go through that registry. ApplyTransformation forwards a
 * looked-up rig to its rectification.
 */
#include "rectify/transformation_registry.h"

#include "base/api_error.h"

namespace qxapi {

HandleRegistry<std::shared_ptr<CRig>>& TransformationRegistry()
{
    static HandleRegistry<std::shared_ptr<CRig>> registry;
    return registry;
}

unsigned RegisterTransformation(std::shared_ptr<CRig> rig)
{
    // A null rig never reaches Add.
    return rig ? TransformationRegistry().Add(std::move(rig)) : 0;
}

CRig* TransformationFromHandle(unsigned handle)
{
    const std::shared_ptr<CRig>* rig = TransformationRegistry().Find(handle);
    return rig ? rig->get() : nullptr;
}

CRig* FindTransformation(unsigned handle, int& result)
{
    CRig* rig = TransformationFromHandle(handle);
    if (!rig)
        result = UnknownTransformationHandle;
    return rig;
}

int DeleteTransformation(unsigned handle)
{
    return TransformationRegistry().Erase(handle) ? Ok : UnknownTransformationHandle;
}

std::shared_ptr<image_t> ApplyTransformation(std::shared_ptr<image_t>& result, CRig* rig,
                                             const ChannelImages& channels, WhiteReference* whiteReference)
{
    // With no rig, the caller's result is cleared and returned empty.
    if (!rig) {
        result.reset();
        return result;
    }
    return rig->CreateMultichannel(result, channels, whiteReference);
}

} // namespace qxapi
