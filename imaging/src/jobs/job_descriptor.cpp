#include "jobs/job_descriptor.h"

#include <utility>

#include <qxapi/IImageManager.h>

#include "base/api_error.h"
#include "base/api_state.h"
#include "store/image_store.h"

namespace qxapi {

JobRequest::JobRequest(int type, int outputFormat, int x0, int y0, int x1, int y1)
    : x0(x0), y0(y0), x1(x1), y1(y1), type(type), status(ImageNotComputed), outputFormat(outputFormat)
{
}

JobRequest::~JobRequest()
{
    ReleaseResult();
}

JobRequest::JobRequest(JobRequest&& other) noexcept
    : x0(other.x0), y0(other.y0), x1(other.x1), y1(other.y1), type(other.type), status(other.status),
      outputFormat(other.outputFormat), result_handle_(std::exchange(other.result_handle_, 0u))
{
}

JobRequest& JobRequest::operator=(JobRequest&& other) noexcept
{
    if (this != &other) {
        ReleaseResult();
        x0 = other.x0;
        y0 = other.y0;
        x1 = other.x1;
        y1 = other.y1;
        type = other.type;
        status = other.status;
        outputFormat = other.outputFormat;
        result_handle_ = std::exchange(other.result_handle_, 0u);
    }
    return *this;
}

void JobRequest::TakeResult(unsigned handle)
{
    ReleaseResult();
    result_handle_ = handle;
}

void JobRequest::ReleaseResult() noexcept
{
    const unsigned handle = std::exchange(result_handle_, 0u);
    if (handle == 0)
        return;
    try {
        ImageManager().RemoveImage(handle);
    } catch (...) {
        // The host deleted the image itself.
    }
}

namespace {

// The map behind JobRegistry. Touching the image store first makes the store
// outlive every request.
struct JobRegistryStorage {
    JobRegistryStorage() { ImageManager(); }
    JobMap jobs;
};

} // namespace

JobMap& JobRegistry()
{
    static JobRegistryStorage storage;
    return storage.jobs;
}

unsigned CreateJob()
{
    // The entry is made before the counter moves, so a failed insertion uses
    // no handle.
    const unsigned handle = HandleCounter + 1;
    JobRegistry().insert_or_assign(handle, JobDescriptor{});
    return NextHandle();
}

JobDescriptor* JobFromHandle(unsigned handle)
{
    JobMap& jobs = JobRegistry();
    const auto it = jobs.find(handle);
    return it == jobs.end() ? nullptr : &it->second;
}

int DeleteJob(unsigned handle)
{
    JobMap& jobs = JobRegistry();
    const auto it = jobs.find(handle);
    if (it == jobs.end())
        return UnknownJobHandle;
    jobs.erase(it);
    return Ok;
}

} // namespace qxapi
