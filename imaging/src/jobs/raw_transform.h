// The road of a raw scan through the library: raw pipeline, channel split,
// rectification and, for a job, its evaluation on the rectified image.
#pragma once

#include <memory>

#include <lattix/image.h>
#include <lattix/raster_descriptor.h>

#include "references/black_reference.h"
#include "jobs/job_descriptor.h"
#include "rectify/rig.h"
#include "references/white_reference.h"

namespace qxapi {

// The white reference of the rectification: the default for handle 0, else
// GetWhiteReference of the handle (which falls back to the default with its
// own warning). Should that lookup throw, the line "warning: white reference
// handle <n> is unknown, resorting to default WR" is logged and the default
// is used. Null when there is no default.
WhiteReference* RectificationWhiteReference(unsigned handle);

// RawToMultichannel with `white` and `black`, SplitRawImage into
// `raw_input_channels` channels, ApplyTransformation with the rig and the
// white reference RectificationWhiteReference(rectificationWhite) (none: no
// shading after the transform). Empty when the rectification gives no
// image. With `stamp`, the steps' times go to the diagnostic trace as "raw: ",
// "split: " and "rectify: " lines. A channel count or raw image the steps
// refuse throws IImageManager::Exception (9 or 8); other failures of the
// steps pass through.
std::shared_ptr<image_t> RectifyRawScan(const raster_descriptor_t& raw, CRig& rig, WhiteReference* white,
                                        BlackReference* black, unsigned rectificationWhite, unsigned* stamp);

// The body of QVEX_TransformImageEx once its handles are known: the raw scan
// rectified with the references of the two handles and the job evaluated on
// the result. 0, or 17 (ImageProcessingError, job not evaluated) when the
// rectification gives no image. Throws as RectifyRawScan and EvaluateJob.
int TransformRawScan(const raster_descriptor_t& raw, CRig& rig, JobDescriptor& job, unsigned blackReference,
                     unsigned whiteReference);

} // namespace qxapi
