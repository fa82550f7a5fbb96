/*
 * Loads scanner plug-ins from a folder, chooses and initializes one, runs a polled scan behind a
 * progress dialog and passes the raw image to the transformation. Initialize restores the
 * geometric transformation first, then LoadAndChoose fills m_modules and sets m_active, m_missing
 * and m_activeReady. GetActiveScanner and the private ActiveScanner read those fields and throw
 * when the choice is unusable. UseScanner changes the choice later, and Scan initializes again a
 * module whose initialization failed before it starts. ReportRestoreFailure is meant to follow
 * Initialize on the GUI thread to show a failed restore.
 */
#include "core/scanner_manager.h"

#include <platform/dynamic_library.h>

#include <qxapi/IConfiguration.h>
#include <qxapi/IImageManager.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/protocol.h"

namespace vistaro {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string NotInitialized(const std::string& name, const std::string& reason)
{
    return "scanner module " + Quoted(name) + " could not be initialized: " + reason;
}

bool IsScanRunning(int state)
{
    // The three states of a scan still under way; any other value, ScannerError included, ends the
    // polling loop in Scan.
    return state == ScannerWaitingForSync || state == ScannerPositioning || state == ScannerScanning;
}

const char* ScanText(int state)
{
    if (state == ScannerScanning)
        return "Scanning";
    if (state == ScannerPositioning)
        return "Positioning";
    // Reached for ScannerWaitingForSync and for any state not tested above.
    return "Waiting for sync...";
}

// Runs `release` when the scope ends.
template <typename Release>
class ScopeExit {
public:
    explicit ScopeExit(Release release) : m_release(std::move(release)) {}
    ~ScopeExit() { m_release(); }
    // Copying is deleted, so only one object ever runs the release, once, from its destructor.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Release m_release;
};

} // namespace

fs::path GeometryFilePath(const IConfiguration& configuration)
{
    // The fallback is geometry.xml inside the configuration folder, used only when
    // geometry_default_file is not set.
    const std::string fallback = (configuration.GetDirectory() / GeometryFileName).string();
    return configuration.GetValue<std::string>(GeometryFileKey, fallback);
}

bool IsScannerModuleFile(const fs::path& path)
{
    std::error_code error;
    // The error_code overload reports false for an unreadable path instead of throwing; the
    // extension compare is case-sensitive, so "x.SCANNER" is no module.
    return fs::is_regular_file(path, error) && path.extension().string() == ".scanner";
}

int ScanProgressValue(double percent)
{
    // NaN fails every comparison, so the negated test sends NaN, zero and negatives alike to 0.
    if (!(percent > 0.0)) // NaN too
        return 0;
    // Rounds half up and holds at 99 until the scan ends: 98.4 gives 98, while 98.6 and 100 both
    // give 99.
    return percent + 0.5 >= 99.0 ? 99 : static_cast<int>(percent + 0.5);
}

void CheckScannerImage(const raster_descriptor_t& image)
{
    // Pitches are in bits; each must be a non-negative whole number of bytes.
    const auto whole = [](std::int32_t pitch) { return pitch >= 0 && pitch % 8 == 0; };
    const int bits = image.bits_per_sample;
    bool valid = image.data && !image.use_source && image.size.x >= 1 && image.size.y >= 1 && image.channels >= 1 &&
                 (bits == 8 || bits == 16 || bits == 32) && whole(image.pixel_pitch) &&
                 whole(image.channel_pitch) && whole(image.line_pitch) && image.data_size > 0;
    if (valid) {
        // Offset just past the last sample, in 64 bits so the products cannot overflow: a 2x2
        // image of three 8-bit channels with line, pixel and channel pitches 48, 24 and 8 gives
        // 1*6 + 1*3 + 2*1 + 1 = 12, so data_size must be at least 12.
        const std::int64_t last = (std::int64_t(image.size.y) - 1) * (image.line_pitch / 8) +
                                  (std::int64_t(image.size.x) - 1) * (image.pixel_pitch / 8) +
                                  (std::int64_t(image.channels) - 1) * (image.channel_pitch / 8) + bits / 8;
        valid = last <= image.data_size;
    }
    if (!valid)
        throw IScannerBase::Exception("invalid image from scanner");
}

CScannerManager::CScannerManager(IConfiguration& configuration, ScannerUi& ui, ScannerImaging& imaging,
                                 std::function<IViewManager&()> views)
    : m_configuration(configuration), m_ui(ui), m_imaging(imaging), m_views(std::move(views)),
      m_settings(configuration)
{
}

bool CScannerManager::RestoreTransformation()
{
    // A missing or unopenable file counts as success; m_transformation then keeps its value.
    const fs::path path = GeometryFilePath(m_configuration);
    g_protocol.Append("geometry default: " + path.string() + "\n");
    std::ifstream file(path);
    if (!file)
        return true;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The library reads a C string, so anything after an embedded NUL is dropped here.
    text.resize(std::strlen(text.c_str())); // up to the first NUL
    m_transformation = m_imaging.DeSerializeTransform(text.c_str());
    // A handle of 0 from the library is the failed de-serialisation reported to Initialize.
    return m_transformation != 0;
}

void CScannerManager::LoadScannerModules(const fs::path& folder)
{
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    // Any status error or a path that is not a directory gives the same message as a missing
    // folder.
    if (error || status.type() == fs::file_type::not_found || status.type() != fs::file_type::directory)
        throw IScannerBase::Exception("Scanner module directory does not exist.");
    std::vector<fs::path> paths;
    try {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (IsScannerModuleFile(entry.path()))
                paths.push_back(entry.path());
    } catch (const fs::filesystem_error&) {
        // Errors during the listing map to the same message; m_modules is not yet cleared, so the
        // old modules stay.
        throw IScannerBase::Exception("Scanner module directory does not exist.");
    }
    // Byte-wise order of the names keeps "@first" the same on every machine.
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    m_modules.clear();
    for (const fs::path& path : paths)
        LoadScannerModule(path);
}

void CScannerManager::LoadScannerModule(const fs::path& path)
{
    // One protocol line per skipped module; the others load on.
    const auto skip = [&path](const std::string& why) {
        g_protocol.Append("scanner module " + path.filename().string() + " " + why + "; skipped\n");
    };
    const platform::LibraryHandle library = platform::OpenLibrary(fs::absolute(path).string());
    if (!library) {
        skip("did not load: " + platform::LoaderError());
        return;
    }
    const auto factory =
        reinterpret_cast<ScannerFactoryExport>(platform::LibrarySymbol(library, std::string(ScannerFactoryName).c_str()));
    if (!factory) {
        skip("has no factory: " + platform::LoaderError());
        return;
    }
    IScannerBase* scanner = nullptr;
    try {
        // Called inside try so a throwing factory only skips this module and the rest still load.
        scanner = factory();
    } catch (const std::exception& error) {
        skip(std::string("failed in its factory: ") + error.what());
        return;
    } catch (...) {
        skip("failed in its factory: unknown exception");
        return;
    }
    if (!scanner) {
        skip("made no scanner");
        return;
    }
    // The shared_ptr takes ownership of the object the factory returned.
    m_modules.push_back(boost::shared_ptr<IScannerBase>(scanner));
}

void CScannerManager::LoadAndChoose(const fs::path& moduleFolder)
{
    LoadScannerModules(moduleFolder);
    g_protocol.Append("Initializing scanners...\n");
    // Reset on every call that gets past the folder check, so each return below leaves the three
    // fields consistent.
    m_active = -1;
    m_activeReady = false;
    m_missing.clear();
    if (m_modules.empty()) {
        g_protocol.Append("no scanners available\n");
        return;
    }
    // The default @first takes index 0 of the name-sorted list; any other value must equal a
    // module's name byte for byte.
    const std::string wanted = m_configuration.GetValue<std::string>("use_scanner", "@first");
    if (wanted == "@first") {
        m_active = 0;
    } else {
        for (std::size_t i = 0; i < m_modules.size(); ++i)
            if (m_modules[i]->GetName() == wanted) {
                g_protocol.Append("using scanner " + Quoted(wanted) + "\n");
                m_active = static_cast<int>(i);
                break;
            }
        if (m_active < 0) {
            g_protocol.Append("scanner " + Quoted(wanted) + " not found\n");
            // Kept so ActiveScanner can name the uninstalled module instead of reporting an
            // invalid index.
            m_missing = wanted;
            return;
        }
    }
    // A refusal here ends the start-up job, which logs it.
    const std::string name = ActiveScanner(false)->GetName();
    // Written back before initialization, so @first is replaced in the configuration by the
    // concrete module name.
    m_configuration.SetValue<std::string>("use_scanner", name);
    try {
        ActiveScanner(false)->Initialize();
        m_activeReady = true;
        g_protocol.Append("scanner " + Quoted(name) + " has been initialized\n");
    } catch (const IScannerBase::Exception& error) {
        g_protocol.Append("failed to initialize scanner " + Quoted(name) + ".\nreason given: " + error.what() + "\n");
    }
}

void CScannerManager::Initialize(const fs::path& moduleFolder)
{
    // Only remembered here, because the warning box belongs to the GUI thread and is shown by
    // ReportRestoreFailure.
    m_restoreFailed = !RestoreTransformation();
    LoadAndChoose(moduleFolder);
}

void CScannerManager::ReportRestoreFailure()
{
    if (!m_restoreFailed)
        return;
    // Cleared before the box, so each failed restore warns once.
    m_restoreFailed = false;
    m_ui.Message("Failed to de-serialize transformation data", "Warning", ScannerUi::Icon::Warning);
}

IScannerBase* CScannerManager::GetActiveScanner()
{
    return ActiveScanner(true);
}

IScannerBase* CScannerManager::ActiveScanner(bool logRefusal)
{
    if (m_modules.empty())
        throw IScannerBase::Exception("no scanners available");
    // m_active is -1 after no choice or a configured name that was not found; m_missing tells the
    // two apart.
    if (m_active < 0 || m_active >= static_cast<int>(m_modules.size())) {
        if (!m_missing.empty())
            throw IScannerBase::Exception("scanner module " + Quoted(m_missing) + " is not installed; " +
                                          ChooseAnotherModule);
        throw IScannerBase::Exception("invalid scanner index!");
    }
    IScannerBase* scanner = m_modules[m_active].get();
    // Checked on every call, so each operation reaching the scanner through here refuses an
    // interface below 1.
    if (const int version = scanner->GetInterfaceVersion(); version < 1) {
        const std::string text = "scanner module " + Quoted(scanner->GetName()) +
                                 " doesn't support the required interface (version " + std::to_string(version) +
                                 ", 1 or later needed); " + ChooseAnotherModule;
        if (logRefusal)
            g_protocol.Append(text + "\n");
        throw IScannerBase::Exception(text);
    }
    return scanner;
}

void CScannerManager::UseScanner(const std::string& name)
{
    const auto found = std::find_if(m_modules.begin(), m_modules.end(),
                                    [&name](const boost::shared_ptr<IScannerBase>& s) { return s->GetName() == name; });
    // An unknown name changes nothing: the current module stays active and keeps its readiness.
    if (found == m_modules.end())
        return;
    if (m_active >= 0 && m_active < static_cast<int>(m_modules.size()))
        m_modules[m_active]->Shutdown();
    m_active = static_cast<int>(found - m_modules.begin());
    m_missing.clear();
    m_activeReady = false;
    try {
        (*found)->Initialize();
        m_activeReady = true;
    } catch (const IScannerBase::Exception& error) {
        // The module stays chosen; a scan initializes it again.
        g_protocol.Append("couldn't initialize scanner " + name + ", reason given: " + error.what() + "\n");
        // Saved despite the failure, so the choice survives a restart.
        m_configuration.SetValue<std::string>("use_scanner", name);
        m_ui.Message(NotInitialized(name, error.what()) + "\nIt stays chosen: Scan now tries to initialize it again.",
                     "Scanner error", ScannerUi::Icon::Error);
        return;
    }
    // On success GetActiveScanner checks the interface version again before the name is saved.
    m_configuration.SetValue<std::string>("use_scanner", GetActiveScanner()->GetName());
    g_protocol.Append("scanner activated: " + name + "\n");
}

void CScannerManager::InitializeAgainIfFailed(IScannerBase& scanner)
{
    // Retries only after a failed initialization; a ready module is not opened again.
    if (m_activeReady)
        return;
    const std::string name = scanner.GetName();
    try {
        scanner.Initialize();
    } catch (const IScannerBase::Exception& error) {
        const std::string text = NotInitialized(name, error.what());
        g_protocol.Append(text + "\n");
        // Thrown again with the module name added, so Scan stops before StartScan.
        throw IScannerBase::Exception(text);
    }
    m_activeReady = true;
    g_protocol.Append("scanner " + Quoted(name) + " has been initialized\n");
}

void CScannerManager::Scan()
{
    IScannerBase* scanner = GetActiveScanner();
    InitializeAgainIfFailed(*scanner);
    // Refused before the scan rather than after it.
    RequireConditionOfResults();
    scanner->StartScan();
    bool aborted = false;
    {
        // The inner scope closes the progress dialog before any result is transformed or shown.
        const std::unique_ptr<ScanProgress> progress = m_ui.StartProgress();
        // Every poll goes through GetActiveScanner, so each state read repeats the interface
        // check.
        while (IsScanRunning(GetActiveScanner()->GetState())) {
            const int value = ScanProgressValue(GetActiveScanner()->GetProgress());
            if (!progress->Update(value, ScanText(GetActiveScanner()->GetState()))) {
                // A scan that ended meanwhile is not cancelled: it ends as
                // any finished scan.
                aborted = IsScanRunning(GetActiveScanner()->GetState());
                if (aborted) {
                    GetActiveScanner()->AbortScan();
                    g_protocol.Append("scan cancelled\n");
                }
                break;
            }
            // A 1 ms pause between polls keeps the loop from spinning at full speed.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Only a scan that was not aborted and did not end in ScannerError yields an image.
    if (!aborted && GetActiveScanner()->GetState() != ScannerError) {
        const raster_descriptor_t image = GetActiveScanner()->GetImage();
        CheckScannerImage(image);
        // The handle borrows the plug-in's pixels; a kept scan is a copy.
        const unsigned raw = m_imaging.Images().AddImage(image);
        const ScopeExit release([this, raw] { m_imaging.DeleteObject(raw); });
        bool shown = false;
        try {
            shown = TransformRawImage(raw);
        } catch (...) {
            // The raw scan is kept as a copy before the exception goes on, and only then is the
            // borrowed handle deleted.
            KeepRawScan(raw);
            throw;
        }
        // False means no window showed a result, so the raw scan is kept instead.
        if (!shown)
            KeepRawScan(raw);
    }
    // An error state only adds a protocol line; nothing is thrown for it.
    if (GetActiveScanner()->GetState() == ScannerError)
        g_protocol.Append("Scan error! The drive version is probably not compatible with the camera. Please check if a "
                          "live image can be acquired in the tool from manufacture.");
}

void CScannerManager::ShowScannerSettings()
{
    m_ui.ShowPluginSettings(*GetActiveScanner());
}

void CScannerManager::ManageScanners()
{
    std::vector<std::string> names;
    for (const boost::shared_ptr<IScannerBase>& scanner : m_modules)
        names.insert(names.begin(), scanner->GetName());
    // The dialog's selection is activated through UseScanner, with its shut-down, initialization
    // and saving.
    m_ui.ManageScanners(names, [this](const std::string& name) { UseScanner(name); });
}

void CScannerManager::EditTransformationSettings()
{
    // The configuration is written only when the dialog returns true.
    if (m_ui.EditSettings(m_settings))
        m_settings.Store(m_configuration);
}

void CScannerManager::Shutdown()
{
    try {
        // Any exception, the refusal of the active module included, is swallowed so shut-down goes
        // on.
        ActiveScanner(false)->Shutdown();
    } catch (...) {
    }
}

} // namespace vistaro
