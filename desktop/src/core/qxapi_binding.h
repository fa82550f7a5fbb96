// The binding of the imaging library libqxapi.so.0.
//
// The program does not link the library. Its exported functions that the
// program calls are defined here under their own names (declared by the
// library's headers); each resolves its entry in the library on its first
// call (once, thread-safe) and calls through it. The library is opened by
// its soname through the loader's ordinary search, so a library of that
// soname loaded earlier (PreloadInstalledQxapi) is the one used. A library
// or function that cannot be bound raises a non-fatal VistaroException
// "module load error: libqxapi.so.0" with the origin suffix; a later call
// tries again. The library is never closed.
#pragma once

#include <string>

class IApi;
class IImageManager;
class IImageProcessing;

namespace vistaro {

inline constexpr const char* QxapiLibraryName = "libqxapi.so.0";

// The folder below an installation's path that holds the library: where
// the install puts it ("lib"; the program itself is in "bin").
extern const char* const QxapiLibraryFolder;

// The address of the library's exported symbol; throws VistaroException
// "module load error: ..." when the library or the symbol is missing.
void* BindQxapiSymbol(const char* name);

// Loads the library from the installation named by the machine-wide
// setting InstallPath (<InstallPath>/<QxapiLibraryFolder>/libqxapi.so.0)
// and returns the text for the protocol:
// - no setting: "No QxApi installation found\n";
// - a setting that cannot be read: "";
// - loaded: "using existing QxApi installation" (no line end);
// - not loaded: "Unable to load file <path>\ndefaulting to include API DLL\ncorrupt installation?\n".
std::string PreloadInstalledQxapi();

// The library's private interfaces (QVEXPRIVATE 0 and 1).
IApi& LibraryApi();
IImageManager& ImageStore();
IImageProcessing& ImageProcessing();

} // namespace vistaro
