// The program's scanner manager and its windows.
#pragma once

#include <filesystem>

#include "core/scanner_manager.h"

namespace vistaro {

// The one manager, created on the first call with the application's
// configuration; a stored setting that does not convert throws
// boost::bad_lexical_cast and no manager is kept.
IScannerManager* GetScannerManager();

// Start-up: Initialize with `folder` on a background job behind
// "Initializing Scanners", then, on the GUI thread, the geometry warning.
void InitializeScanners(const std::filesystem::path& folder);

class ImageWindow;

// The image commands calibratefromimage and transformraw.
void CalibrateFromImage(ImageWindow& window);
void TransformRawFromImage(ImageWindow& window);

// The toolkit's windows for the manager.
class WxScannerUi final : public ScannerUi {
public:
    void Message(const std::string& text, const std::string& title, Icon icon) override;
    std::unique_ptr<ScanProgress> StartProgress() override;
    void ManageScanners(const std::vector<std::string>& names,
                        const std::function<void(const std::string&)>& activate) override;
    bool EditSettings(TransformationSettings& settings) override;
    void ShowPluginSettings(IScannerBase& scanner) override;
};

} // namespace vistaro
