// The contract between the program and its scanner plug-ins.
//
// A plug-in is a shared library with the extension ".scanner" in the folder
// `scanners` beside the program. It exports one function under the fixed
// name ScannerFactoryName (define it with VISTARO_SCANNER_FACTORY) that
// returns a new IScannerBase object, owned by the caller. The program calls
// nothing else of the library. Both sides exchange standard strings,
// raster descriptors, toolkit windows and exceptions, so they are built
// with the same compiler, standard library and toolkit.
//
// This header is self-contained: a plug-in builds and links against it
// without any symbol of the program.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include <lattix/raster_descriptor.h>

class wxWindow;

namespace vistaro {

// The base of the program's exceptions (also used by the program itself).
struct CGenericException : virtual std::exception {
    std::string message; // UTF-8
    bool fatal = false;  // the program ends after the message

    CGenericException(std::string text, bool isFatal) : message(std::move(text)), fatal(isFatal) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// Scanner states reported by IScannerBase::GetState; any other value means
// that the scan is over.
enum ScannerState : int {
    ScannerPositioning = 2,
    ScannerWaitingForSync = 4,
    ScannerScanning = 5,
    ScannerError = 6,
};

// The plug-in object. The slot order of the virtual operations is the
// contract: append, never reorder.
class IScannerBase {
public:
    // What scanner code throws; the program shows it titled "Scanner error".
    struct Exception : CGenericException {
        explicit Exception(std::string text) : CGenericException(std::move(text), false) {}
    };

    // 1 or more; a lower version makes the plug-in unusable.
    virtual int GetInterfaceVersion() = 0;
    virtual ~IScannerBase() = default;
    // The module's name, compared byte for byte with the configured one.
    virtual std::string GetName() = 0;
    virtual void Reserved3() = 0;
    virtual int GetState() = 0;
    virtual void Reserved5() = 0;
    // Opens the device; a failure throws Exception.
    virtual void Initialize() = 0;
    virtual void Shutdown() = 0;
    // Starts one acquisition and returns; state and progress are polled.
    virtual void StartScan() = 0;
    virtual void AbortScan() = 0;
    virtual void Reserved10() = 0;
    // Percent of the running scan, 0 to 100.
    virtual double GetProgress() = 0;
    // The plug-in's own modal settings dialog over the parent.
    virtual void ShowSettingsDialog(wxWindow* parent) = 0;
    // The raw image of the finished scan over pixel memory the plug-in owns
    // and keeps unchanged until the next StartScan.
    virtual raster_descriptor_t GetImage() = 0;
};

using ScannerFactoryExport = IScannerBase* (*)();

// The factory's exported name: a letter and 32 lower-case hexadecimal digits.
#define VISTARO_SCANNER_FACTORY_NAME qbfd7d15e0df0f27e96b7e1636031913f
#define VISTARO_SCANNER_STRINGIFY2(x) #x
#define VISTARO_SCANNER_STRINGIFY(x) VISTARO_SCANNER_STRINGIFY2(x)
inline constexpr std::string_view ScannerFactoryName = VISTARO_SCANNER_STRINGIFY(VISTARO_SCANNER_FACTORY_NAME);
static_assert(ScannerFactoryName.size() == 33, "the factory name has 33 characters");

} // namespace vistaro

// Defines the plug-in's factory: VISTARO_SCANNER_FACTORY { return new MyScanner; }
#define VISTARO_SCANNER_FACTORY                                                                      \
    extern "C" __attribute__((visibility("default"))) vistaro::IScannerBase* VISTARO_SCANNER_FACTORY_NAME()
