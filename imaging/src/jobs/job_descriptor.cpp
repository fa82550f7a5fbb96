#include "jobs/job_descriptor.h"

#include "base/api_error.h"
#include "store/image_store.h"

namespace qxapi {

JobRequest::JobRequest(int type, int outputFormat, int x0, int y0, int x1, int y1)
    : x0(x0), y0(y0), x1(x1), y1(y1), type(type), status(ImageNotComputed), outputFormat(outputFormat)
{
}

namespace {

// The registry behind JobRegistry. Touching the image store first makes the
// store outlive every request.
struct JobRegistryStorage {
    JobRegistryStorage() { ImageManager(); }
    HandleRegistry<JobDescriptor> jobs;
};

} // namespace

HandleRegistry<JobDescriptor>& JobRegistry()
{
    static JobRegistryStorage storage;
    return storage.jobs;
}

unsigned CreateJob()
{
    return JobRegistry().Add(JobDescriptor{});
}

JobDescriptor* JobFromHandle(unsigned handle)
{
    return JobRegistry().Find(handle);
}

int DeleteJob(unsigned handle)
{
    return JobRegistry().Erase(handle) ? Ok : UnknownJobHandle;
}

} // namespace qxapi
