// Visibility of the raster library's exported interface.
//
// The library builds with hidden visibility; only declarations marked
// LATTIX_API are visible outside liblattix.so. The imaging library compiles
// the same records in and hides them again with its version script.
#pragma once

#define LATTIX_API __attribute__((visibility("default")))
