// The scanner manager: loads the scanner plug-ins, activates one, runs a
// scan behind a progress dialog, turns raw images into the chosen results
// and holds the geometric transformation and the transformation settings.
//
// Windows and the imaging library are reached through ScannerUi and
// ScannerImaging, so the logic runs without the toolkit.
#pragma once

#include <boost/shared_ptr.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/scanner_plugin.h"
#include "core/scanner_transformation_settings.h"

class IConfiguration;
class IImageManager;

namespace vistaro {

class IViewManager;

// The scan's progress dialog.
class ScanProgress {
public:
    virtual ~ScanProgress() = default;
    // Shows value and text; false when the operator has pressed abort.
    virtual bool Update(int value, const std::string& text) = 0;
};

// What the manager shows the operator.
class ScannerUi {
public:
    enum class Icon { Warning, Information, Error, None };
    virtual ~ScannerUi() = default;
    virtual void Message(const std::string& text, const std::string& title, Icon icon) = 0;
    // "progress" / "scanning image", application-modal, with abort.
    virtual std::unique_ptr<ScanProgress> StartProgress() = 0;
    // The modal "manage scanner modules" dialog; `names` in list order
    // (top first); `activate` gets the selected name.
    virtual void ManageScanners(const std::vector<std::string>& names,
                                const std::function<void(const std::string&)>& activate) = 0;
    // The modal "transformation settings" dialog; true on OK, when the
    // record holds the accepted values.
    virtual bool EditSettings(TransformationSettings& settings) = 0;
    // The plug-in's own dialog over the main window.
    virtual void ShowPluginSettings(IScannerBase& scanner) = 0;
};

// The imaging library's exports the manager calls.
class ScannerImaging {
public:
    virtual ~ScannerImaging() = default;
    virtual unsigned DeSerializeTransform(const char* xml) = 0;
    virtual unsigned CalibrateTransform(unsigned chartImage) = 0; // QVEX_CalibrateTransformEx(image, 0, 0)
    virtual const char* SerializeTransform(unsigned transformation) = 0;
    virtual void SetConfigurationString(const char* key, const char* value) = 0;
    virtual void SetConfigurationInt(const char* key, int value) = 0;
    virtual void SetConfigurationFloat(const char* key, float value) = 0;
    virtual unsigned CreateJobDescriptor() = 0;
    virtual int AddRequest(unsigned job, int type, int x0, int y0, int x1, int y1) = 0;
    virtual int AddRequestEx(unsigned job, int type, int format, int x0, int y0, int x1, int y1) = 0;
    virtual unsigned GetResult(unsigned job, int index) = 0;
    virtual int TransformImage(unsigned image, unsigned transformation, unsigned job) = 0;
    // QVEX_GetTransformFailure: why this thread's last TransformImage failed;
    // empty when the library gave no reason.
    virtual std::string TransformFailure() = 0;
    virtual int DeleteObject(unsigned handle) = 0;
    virtual int GetLastError() = 0;
    virtual const char* TranslateError(unsigned code) = 0;
    virtual bool HasMeasurementCondition(const char* name) = 0;
    // QVEX_GetMeasurementConditionFailure: why a condition whose archive
    // was read is not usable; empty when there is no such reason to give.
    virtual std::string MeasurementConditionFailure(const char* name) = 0;
    virtual IImageManager& Images() = 0;
};

// The exports through the program's binding of libqxapi.
ScannerImaging& BoundScannerImaging();

class IScannerManager {
public:
    virtual void Initialize(const std::filesystem::path& moduleFolder) = 0;
    virtual void Scan() = 0;
    virtual void ShowScannerSettings() = 0;
    virtual void ManageScanners() = 0;
    virtual void TransformRaw(unsigned image) = 0;
    virtual void EditTransformationSettings() = 0;
    virtual void Shutdown() = 0;
    virtual void Reserved7() = 0;
    virtual unsigned GetTransformationHandle() = 0;
    virtual void SetTransformationHandle(unsigned handle) = 0;
    virtual ~IScannerManager() = default;
};

// The configuration key of the geometry file and its default name.
inline constexpr const char* GeometryFileKey = "geometry_default_file";
inline constexpr const char* GeometryFileName = "geometry.xml";
// geometry_default_file, default geometry.xml in the configuration folder.
std::filesystem::path GeometryFilePath(const IConfiguration& configuration);

class CScannerManager : public IScannerManager {
public:
    // Loads the settings from the configuration (bad_lexical_cast passes).
    CScannerManager(IConfiguration& configuration, ScannerUi& ui, ScannerImaging& imaging,
                    std::function<IViewManager&()> views);

    void Initialize(const std::filesystem::path& moduleFolder) override;
    // Abort in the progress box stops a running scan and logs "scan
    // cancelled"; a scan that has ended by then shows its results.
    // A module whose initialization failed is initialized again first; while
    // that fails, the scan is refused with the reason.
    void Scan() override;
    void ShowScannerSettings() override;
    void ManageScanners() override;
    void TransformRaw(unsigned image) override;
    void EditTransformationSettings() override;
    void Shutdown() override;
    void Reserved7() override {}
    unsigned GetTransformationHandle() override { return m_transformation; }
    void SetTransformationHandle(unsigned handle) override { m_transformation = handle; }

    // The active plug-in; refuses a configured module that is not installed
    // and one of an unsupported interface, naming it and where to choose
    // another (the latter also in the protocol).
    virtual IScannerBase* GetActiveScanner();
    // A module whose initialization fails stays chosen: a box names it and
    // the reason, and the next scan initializes it again.
    virtual void UseScanner(const std::string& name);

    // Shows the results of the settings for one raw image; false when the
    // library gave nothing to show. A failed transformation raises its
    // reason as IImageManager::Exception "raw transformation failed: ...".
    // Unless the raw image is shown untransformed, an output gamma not above
    // 0 and a condition RequireMeasurementCondition refuses are refused
    // before any library call (VistaroException, not fatal; the text also
    // in the protocol).
    bool TransformRawImage(unsigned raw);

    // Restores the transformation from the geometry file (Initialize's first
    // step). Returns false when a file was read but did not de-serialise;
    // the warning is then the caller's (the GUI thread's) to show.
    bool RestoreTransformation();
    // Loads the plug-ins and chooses one (Initialize's later steps).
    void LoadAndChoose(const std::filesystem::path& moduleFolder);
    // After Initialize, on the GUI thread: the box "Failed to de-serialize
    // transformation data" when the geometry file did not de-serialise.
    void ReportRestoreFailure();

    void LoadScannerModules(const std::filesystem::path& folder);
    void LoadScannerModule(const std::filesystem::path& path);

    const std::vector<boost::shared_ptr<IScannerBase>>& Modules() const { return m_modules; }
    int ActiveIndex() const { return m_active; }
    TransformationSettings& Settings() { return m_settings; }

private:
    // GetActiveScanner; the interface refusal logged only with `logRefusal`
    // (the start-up job and the shut-down report their own).
    IScannerBase* ActiveScanner(bool logRefusal);
    void InitializeAgainIfFailed(IScannerBase& scanner);
    bool ShowCorrectedRaw(unsigned raw, unsigned job);
    void ShowUntransformedRaw(unsigned raw);
    // A scan the transformation gave nothing for stays, as the store's own
    // copy, in a "raw scanner image" window; a failure to keep it is logged.
    void KeepRawScan(unsigned raw);
    // Refuses a condition the library has not loaded when the chosen
    // results need spectra.
    void RequireConditionOfResults();
    void PushSettings();
    // Registers a store-owned copy of the image's pixels.
    unsigned CopyImage(const raster_descriptor_t& source);

    IConfiguration& m_configuration;
    ScannerUi& m_ui;
    ScannerImaging& m_imaging;
    std::function<IViewManager&()> m_views;
    unsigned m_transformation = 0;
    bool m_restoreFailed = false;
    int m_active = -1;
    bool m_activeReady = false; // the active module's initialization succeeded
    std::string m_missing;      // the configured module, when it is not installed
    std::vector<boost::shared_ptr<IScannerBase>> m_modules;
    TransformationSettings m_settings;
};

// Where the operator chooses another module.
inline constexpr const char* ChooseAnotherModule = "choose another under Scan > Manage scanner modules";

// Regular file whose extension is exactly ".scanner".
bool IsScannerModuleFile(const std::filesystem::path& path);

// Checks a plug-in's image before the library sees it; throws
// IScannerBase::Exception "invalid image from scanner".
void CheckScannerImage(const raster_descriptor_t& image);

// Rounds and clamps a plug-in's progress to 0..99 (NaN gives 0).
int ScanProgressValue(double percent);

// Refuses a measurement condition the library has not loaded, whose spectra
// would be all zero: the protocol line and VistaroException (not fatal)
// "unknown measurement condition <name>", or, when the library read an
// archive of it that it cannot use, "measurement condition <name> not
// loaded: " and the library's reason (the archive and why); an empty name
// (or one of blanks) "enter a measurement condition".
void RequireMeasurementCondition(ScannerImaging& imaging, const std::string& name);

} // namespace vistaro
