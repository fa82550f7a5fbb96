// The byte buffer of owning images; public, as the warp fields hand it out.
#pragma once

#include <lattix/data_buffer.h>
