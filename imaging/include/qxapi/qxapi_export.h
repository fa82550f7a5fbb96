// Visibility of the exported boundary of libqxapi.so.
#pragma once

#define QVEX_API __attribute__((visibility("default")))
