// The raw pipeline: a raw scan of the line-scan camera becomes a corrected
// three-channel float image. Builds on references, aruco, store and base.
//
//   raw_pipeline.h  RawToMultichannel and the configuration it follows
//   raw_steps.h     its steps, each validating what it reads; refusals are
//                   IImageManager::Exception with code 8
//   sync_marker.h   the sync-marker search that writes syncpos
#pragma once

#include "raw/raw_pipeline.h"
#include "raw/sync_marker.h"
