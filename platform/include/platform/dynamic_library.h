// Dynamic libraries: the stand-in for LoadLibrary and GetProcAddress.
//
// Libraries are opened with RTLD_NOW | RTLD_LOCAL and never closed: handles
// stay valid as long as the process, as the Windows programs relied on.
#pragma once

#include <string>

namespace platform {

using LibraryHandle = void*;

// Opens a library by path (a text holding '/') or by name through the
// loader's ordinary search; a library of that name loaded earlier is reused.
// Null on failure; LoaderError() then tells why.
LibraryHandle OpenLibrary(const std::string& pathOrName);

// The address of a symbol of the library, or null (LoaderError() tells why).
void* LibrarySymbol(LibraryHandle library, const char* name);

// The loader's text of the last failure on this thread, empty when there
// is none; reading it clears it.
std::string LoaderError();

} // namespace platform
