// The library's static objects, built when the library is loaded in one
// fixed order and destroyed in the reverse order.
//
// The registries are function-local statics of their own files; touching
// them here, in this order, fixes when each is built. The default black
// reference draws handle 1 and the default white reference handle 2; their
// objects are made at initialisation. Static objects that other files keep
// at namespace scope need no particular order: none of them uses another
// while it is built or destroyed.
#include "base/api_state.h"
#include "references/black_reference.h"
#include "store/image_store.h"
#include "jobs/job_descriptor.h"
#include "rectify/transformation_registry.h"
#include "references/white_reference.h"

namespace qxapi {

// Referenced from api_state.cpp, so that every program that takes handles
// also links this file and its load-time order.
extern const bool LibraryObjectsBuilt;

namespace {

bool BuildLibraryObjects()
{
    BlackReferenceRegistry();
    NextHandle(); // DefaultBlackReferenceHandle
    TransformationRegistry();
    ImageManager();
    // Built after the image store and so destroyed before it: requests
    // still held at unload remove their results from a living store.
    JobRegistry();
    WhiteReferenceRegistry();
    NextHandle(); // DefaultWhiteReferenceHandle
    return true;
}

} // namespace

const bool LibraryObjectsBuilt = BuildLibraryObjects();

} // namespace qxapi
