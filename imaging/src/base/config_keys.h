// Configuration keys that several parts of the library read or write.
// Keys are case-insensitive; these are their usual spellings.
#pragma once

namespace qxapi::config_keys {

// Row of the sync marker in the raw scan: written by the sync-marker search,
// read by the dynamic shading and the rectification.
inline constexpr const char* SyncPos = "syncpos";

// The sync row of the last rectification that had one; written by it.
inline constexpr const char* LastPos = "lastpos";

// Channels of the raw scan (default 12).
inline constexpr const char* RawInputChannels = "raw_input_channels";

// Order of the colour planes in the raw scan's segments (default "RGB").
inline constexpr const char* InputSequence = "input_sequence";

// Non-zero mirrors rectified images left to right.
inline constexpr const char* HorizontalFlip = "horizontalflip";

// Megabytes of freed large pixel blocks kept for reuse (default 1024).
inline constexpr const char* BlockPoolMegabytes = "blockpool_mb";

} // namespace qxapi::config_keys
