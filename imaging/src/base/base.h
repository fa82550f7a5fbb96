// The base of the imaging library: what every other family builds on. It
// includes nothing of the library above it.
//
//   api_error.h        result codes (ApiErrorCode), origin texts, the code an
//                      export answers for a failure (the boundary kit)
//   api_state.h        the handle counter, the last error, texts handed out
//   handle_registry.h  HandleRegistry<T>: objects of one kind by handle, the
//                      one find-by-handle map of jobs, transformations, the
//                      image store and the references
//   config_store.h     the configuration store; config_keys.h names the keys
//                      several families share
//   configuration_file.h, data_directory.h, path_text.h
//                      qxapi.xml, the data directory and path conversions
//   logging.h          the log and its sinks (LogLine)
//   number_text.h      numbers as text, by the classic "C" rules whatever
//                      the process locale
//   channel_threads.h  threads per channel and per row stripe, joined before
//                      the caller goes on
//   sample_types.h     the one dispatch from a descriptor's sample format to
//                      a typed kernel (ExactSampleFormat, DispatchSampleType)
//   sample_bytes.h, packed_pixels.h, image_limits.h
//                      sample access through byte addresses, packed pixel
//                      formats, the largest image the library makes
//   matrix_text.h, elapsed_time.h
//
// Rules shared by the family: nothing is locked (callers serialise their calls
// into the library); texts are UTF-8.
#pragma once

#include "base/api_error.h"
#include "base/api_state.h"
#include "base/config_store.h"
#include "base/logging.h"
