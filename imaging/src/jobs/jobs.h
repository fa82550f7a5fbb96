// Jobs: descriptors of the results wanted from a processed image, their
// evaluation, and the road of a raw scan through the library (raw pipeline,
// split, rectification, job). Builds on every family below library.
//
//   job_descriptor.h  requests and their result images, by handle
//   job_evaluation.h  a job on a multichannel image
//   raw_transform.h   the raw road behind the transformation exports
#pragma once

#include "jobs/job_descriptor.h"
#include "jobs/job_evaluation.h"
#include "jobs/raw_transform.h"
