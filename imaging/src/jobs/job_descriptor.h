// Job descriptors: lists of requests, each naming a region of the processed
// image and the kind of result wanted, and owning its result image once an
// evaluation computed it (job_evaluation.h).
//
// Job descriptors live in JobRegistry under handles of the library's one
// counter. The registry is built after and destroyed before the image store,
// so requests still held at unload remove their results from a living store.
// Nothing here is locked: callers serialise their calls into the library.
#pragma once

#include <cstdint>
#include <vector>

#include <qxapi/qxapi_images.h>
#include <qxapi/qxapi_jobs.h>

#include "base/handle_registry.h"
#include "store/registered_image.h"

namespace qxapi {

// One request. It owns the image registered under resultHandle: a new
// result replaces it (TakeResult) and destruction removes it from the image
// store. Move-only, so a request's image is removed exactly once.
class JobRequest {
public:
    JobRequest(int type, int outputFormat, int x0, int y0, int x1, int y1);

    // The region, corners inclusive, as given (never clamped here).
    std::int32_t x0;
    std::int32_t y0;
    std::int32_t x1;
    std::int32_t y1;
    std::int32_t type; // JobRequestType
    // ApiErrorCode: 12 when added, 0 once computed, 11 for a failed region,
    // 2 for an unsupported type.
    std::int32_t status;
    // ApiSampleFormat; only SampleFormatFloat differs from the rest.
    std::int32_t outputFormat;

    unsigned ResultHandle() const { return result_.Handle(); }

    // Takes ownership of a newly registered result and removes the previous
    // one from the store (ignored when the host already deleted it).
    void TakeResult(unsigned handle) { result_ = RegisteredImage(handle); }

private:
    RegisteredImage result_;
};

// The requests in the order of addition; a request's index is its position.
struct JobDescriptor {
    std::vector<JobRequest> requests;
};

// Handle to job descriptor, ascending; built when the library is loaded,
// after the image store.
HandleRegistry<JobDescriptor>& JobRegistry();

// Takes the next handle and registers an empty job descriptor under it.
unsigned CreateJob();

// The job descriptor under the handle, or null. Valid until it is deleted.
JobDescriptor* JobFromHandle(unsigned handle);

// Removes the job descriptor; its requests remove their result images.
// 0, or 6 (UnknownJobHandle) when no job has the handle. Throws nothing.
int DeleteJob(unsigned handle);

} // namespace qxapi
