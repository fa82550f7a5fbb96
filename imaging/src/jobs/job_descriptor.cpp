#include "jobs/job_descriptor.h"

#include "base/api_error.h"
#include "base/api_state.h"
#include "store/image_store.h"

namespace qxapi {

JobRequest::JobRequest(int type, int outputFormat, int x0, int y0, int x1, int y1)
    : x0(x0), y0(y0), x1(x1), y1(y1), type(type), status(ImageNotComputed), outputFormat(outputFormat)
{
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
