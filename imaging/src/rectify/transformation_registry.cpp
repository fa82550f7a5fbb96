#include "rectify/transformation_registry.h"

#include "base/api_error.h"
#include "base/api_state.h"

namespace qxapi {

TransformationMap& TransformationRegistry()
{
    static TransformationMap registry;
    return registry;
}

unsigned RegisterTransformation(std::shared_ptr<CRig> rig)
{
    if (!rig)
        return 0;
    // The entry is made before the counter moves, so a failed insertion
    // uses no handle.
    const unsigned handle = HandleCounter + 1;
    TransformationRegistry().insert_or_assign(handle, std::move(rig));
    return NextHandle();
}

CRig* TransformationFromHandle(unsigned handle)
{
    const TransformationMap& registry = TransformationRegistry();
    const auto it = registry.find(handle);
    return it == registry.end() ? nullptr : it->second.get();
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
    TransformationMap& registry = TransformationRegistry();
    const auto it = registry.find(handle);
    if (it == registry.end())
        return UnknownTransformationHandle;
    registry.erase(it);
    return Ok;
}

std::shared_ptr<image_t> ApplyTransformation(std::shared_ptr<image_t>& result, CRig* rig,
                                             const ChannelImages& channels, WhiteReference* whiteReference)
{
    if (!rig) {
        result.reset();
        return result;
    }
    return rig->CreateMultichannel(result, channels, whiteReference);
}

} // namespace qxapi
