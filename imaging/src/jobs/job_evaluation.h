// Evaluation of a job descriptor on a processed (multichannel) image.
#pragma once

#include <memory>

#include <lattix/image.h>

#include "jobs/job_descriptor.h"

namespace qxapi {

// Computes every request of the job from `processed`, in index order:
// - the region is clamped into the image (negative corners become 0, then
//   at most the last column and row); a region of no pixel gets status 11
//   and every later request of this evaluation whose region is valid is
//   skipped (status and result unchanged);
// - an unsupported type gets status 2 and no result;
// - every computed request registers a new result image, removes its
//   previous one and gets status 0.
// Requests over the same clamped region share one spectral reconstruction
// and one XYZ image within the evaluation; each still registers an image of
// its own. The spectra, XYZ and colour results of a region are made in one
// pass over tiles on up to eight row-stripe threads, bit for bit as the
// whole-image conversions make them one after the other. Exceptions of the
// reconstruction and the conversions pass through; requests computed before
// keep their new results.
//
// With ProcessedImage::HandedOver the caller gives the image up (it holds
// the only reference and drops it afterwards): the first multichannel
// request over the whole of an image already in the result's layout (packed
// 32-bit float, org_multichannel) registers that image itself instead of a
// copy of it.
enum class ProcessedImage { Kept, HandedOver };
void EvaluateJob(JobDescriptor& job, const std::shared_ptr<image_t>& processed,
                 ProcessedImage use = ProcessedImage::Kept);

} // namespace qxapi
