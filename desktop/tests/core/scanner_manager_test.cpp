// The scanner manager against the test plug-ins (copied into a fresh folder
// per test, each test in its own process) and recording stand-ins of its
// windows, the imaging exports and the view manager.
#include "core/scanner_manager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <test_support/scratch_dir.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/xml_configuration.h"
#include "test_scanner_control.h"
#include "vistaro_test/protocol_lines.h"
#include "vistaro_test/same_samples.h"
#include "vistaro_test/scanner_fakes.h"

namespace {

namespace fs = std::filesystem;
using vistaro::CScannerManager;
using vistaro::IScannerBase;
using vistaro_test::TakeProtocol;
using Strings = std::vector<std::string>;

// Compared with the whole protocol after a scan that ends in an error state, so unlike the other
// expected protocol texts it has no trailing newline; a case that also aborts gets it appended
// after "scan cancelled\n".
const std::string ScanError = "Scan error! The drive version is probably not compatible with the camera. Please "
                              "check if a live image can be acquired in the tool from manufacture.";

// The text of the exception the call throws, or "(nothing thrown)".
template <typename Exception, typename Call>
std::string ThrownBy(Call call)
{
    // Only Exception is caught, so any other type escapes and fails the calling test. Returning
    // what() lets one EXPECT_EQ show the message on mismatch, and "(nothing thrown)" lets
    // parameterised cases state "no exception" as an ordinary expected string.
    try {
        call();
    } catch (const Exception& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

class ScannerManager : public ::testing::Test {
protected:
    // The configuration directory is the separate config_ folder, so with no geometry_default_file
    // set the default geometry path is config_/geometry.xml. Draining the protocol here means each
    // test compares only the lines it causes.
    ScannerManager()
    {
        configuration_.SetDirectory(config_.path());
        TakeProtocol();
    }

    // Copies the built plug-in variant into the module folder.
    fs::path Install(const std::string& variant, const std::string& fileName)
    {
        // Creating the folder first lets a test install its first module before the folder exists.
        // copy_file with default options throws if the target exists, so each file name can be
        // installed only once per test.
        fs::create_directories(modules_);
        const fs::path target = modules_ / fileName;
        fs::copy_file(fs::path(TEST_SCANNER_ROOT) / (variant + ".scanner"), target);
        return target;
    }

    // The control block of an installed, loaded plug-in.
    static test_scanner_control_t& Control(const fs::path& path)
    {
        // RTLD_NOLOAD makes dlopen return a handle only for a library that is already loaded, so
        // Control works only after the manager has loaded the module from this path. The returned
        // reference points into the plug-in's own memory, through which a test scripts it and
        // reads its counters.
        void* library = dlopen(fs::absolute(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
        // The EXPECT records which path was missing; the throw then ends the test body, because
        // there is no control block to return a reference to.
        EXPECT_NE(library, nullptr) << path << " is not loaded";
        if (!library)
            throw std::runtime_error("not loaded");
        return *static_cast<test_scanner_control_t*>(dlsym(library, "test_scanner_control"));
    }

    CScannerManager& Manager()
    {
        // Built on first use so a test can install modules and set configuration keys before the
        // manager exists, and so resetting manager_ yields a fresh manager on the next call. The
        // view manager is handed over as a callback returning views_.
        if (!manager_)
            manager_ = std::make_unique<CScannerManager>(configuration_, ui_, imaging_,
                                                         [this]() -> vistaro::IViewManager& { return views_; });
        return *manager_;
    }

    Strings Names()
    {
        Strings names;
        // Names come out in the order Modules() holds the loaded plug-ins, which the ordering test
        // checks against the file names.
        for (const auto& scanner : Manager().Modules())
            names.push_back(scanner->GetName());
        return names;
    }

    test_support::scratch_dir dir_;
    test_support::scratch_dir config_;
    // Initialised from dir_, which is declared before it, so the folder path is already valid when
    // this default member initialiser runs.
    fs::path modules_ = dir_.path() / "scanners";
    vistaro::CXMLConfiguration configuration_;
    vistaro_test::RecordingScannerUi ui_;
    vistaro_test::RecordingImaging imaging_;
    vistaro_test::RecordingViews views_;
    // Declared last, so it is destroyed first, before the configuration and the recording objects
    // it holds references to.
    std::unique_ptr<CScannerManager> manager_;
};

TEST_F(ScannerManager, LoadsOnlyScannerFilesInByteWiseNameOrderAndSkipsBrokenModules)
{
    // The plug-in names follow the file names, not the variants: a.scanner holds P2, m.scanner P3
    // and z.scanner P1, so the expected P2, P3, P1 is byte-wise file-name order. b.SCANNER and the
    // folder c.scanner are not module files, and each of the four broken files leaves one protocol
    // line.
    Install("p1", "z.scanner");
    Install("p2", "a.scanner");
    Install("p3", "m.scanner");
    Install("p1", "b.SCANNER");
    Install("factorythrows", "f.scanner");
    Install("nofactory", "n.scanner");
    Install("nullfactory", "o.scanner");
    dir_.write_file("scanners/broken.scanner", "not a library");
    fs::create_directories(modules_ / "c.scanner");

    Manager().LoadScannerModules(modules_);
    EXPECT_EQ(Names(), (Strings{"P2", "P3", "P1"})) << "a broken module stops none of the later ones";
    // One line per skipped module, with the loader's or the factory's reason.
    const std::string protocol = TakeProtocol();
    Strings lines;
    // Splits only on '\n', so each complete line becomes an entry and a trailing piece without a
    // newline would be dropped. Four entries mean exactly the four skipped modules, in file-name
    // order: broken, f, n, o.
    for (std::size_t start = 0, end; (end = protocol.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(protocol.substr(start, end - start));
    ASSERT_EQ(lines.size(), 4u) << protocol;
    // The factory symbol's name, which the loader's message for the module without a factory must
    // contain.
    const std::string symbol(vistaro::ScannerFactoryName);
    struct Line {
        std::string start;
        std::string contains;
    };
    const Line expected[] = {
        {"scanner module broken.scanner did not load: ", "broken.scanner"},
        {"scanner module f.scanner failed in its factory: camera driver missing", "; skipped"},
        {"scanner module n.scanner has no factory: ", symbol},
        {"scanner module o.scanner made no scanner; skipped", ""},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // rfind with position 0 can only match at the start, so a result of 0 is a starts-with
        // test.
        EXPECT_EQ(lines[i].rfind(expected[i].start, 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(expected[i].contains), std::string::npos) << lines[i];
        // "; skipped" has nine characters, so this checks that every line ends with it.
        EXPECT_EQ(lines[i].substr(lines[i].size() - 9), "; skipped") << lines[i];
    }

    EXPECT_TRUE(vistaro::IsScannerModuleFile(modules_ / "a.scanner"));
    // The check is case-sensitive, which is why b.SCANNER loaded nothing above.
    EXPECT_FALSE(vistaro::IsScannerModuleFile(modules_ / "b.SCANNER"));
    EXPECT_FALSE(vistaro::IsScannerModuleFile(modules_ / "c.scanner"));
}

TEST_F(ScannerManager, MissingFolderEndsInitializeAfterTheGeometryLine)
{
    // Initialize reads the geometry first and only then looks at the module folder. The only
    // protocol line is therefore the geometry line with the default path, and nothing about
    // scanners follows.
    EXPECT_EQ(ThrownBy<IScannerBase::Exception>([&] { Manager().Initialize(dir_.path() / "none"); }),
              "Scanner module directory does not exist.");
    EXPECT_EQ(TakeProtocol(), "geometry default: " + (config_.path() / "geometry.xml").string() + "\n");
}

TEST_F(ScannerManager, FolderThatIsAFileIsTheScannerError)
{
    // Here "scanners" is a regular file, so a path that exists but is no folder gets the same
    // message as a missing one.
    const fs::path file = dir_.write_file("scanners", "a file");
    EXPECT_EQ(ThrownBy<IScannerBase::Exception>([&] { Manager().LoadScannerModules(file); }),
              "Scanner module directory does not exist.");
}

TEST_F(ScannerManager, GeometryFileIsReadUpToItsFirstNul)
{
    fs::create_directories(modules_);
    // The explicit length 11 keeps the bytes after the NUL: "<rig/>" has 6 characters, then comes
    // the NUL, then "tail" with 4. Only the 6 characters before the NUL may reach the
    // deserialiser.
    const fs::path file = dir_.write_file("rig.xml", std::string("<rig/>\0tail", 11));
    configuration_.Set("geometry_default_file", file.string());
    // The handle the recording deserialiser returns, expected back as the manager's transformation
    // handle.
    imaging_.deserialized = 77;
    Manager().Initialize(modules_);
    EXPECT_EQ(imaging_.deserializedText, "<rig/>");
    EXPECT_EQ(Manager().GetTransformationHandle(), 77u);
    // After a successful restore this call shows nothing.
    Manager().ReportRestoreFailure();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(TakeProtocol(),
              "geometry default: " + file.string() + "\nInitializing scanners...\nno scanners available\n");
}

TEST_F(ScannerManager, GeometryThatDoesNotDeserialiseIsReportedOnceAfterwards)
{
    fs::create_directories(modules_);
    // A damaged default geometry file leaves the transformation handle at 0. The warning waits for
    // ReportRestoreFailure and appears once, even though that is called twice.
    config_.write_file("geometry.xml", "<damaged");
    Manager().Initialize(modules_);
    EXPECT_EQ(Manager().GetTransformationHandle(), 0u);
    EXPECT_TRUE(ui_.messages.empty()) << "not on the start-up job's thread";
    Manager().ReportRestoreFailure();
    Manager().ReportRestoreFailure();
    EXPECT_EQ(ui_.messages, Strings{"Warning: Failed to de-serialize transformation data"});
}

const std::string Version0 = "scanner module \"V0\" doesn't support the required interface (version 0, 1 or later "
                             "needed); choose another under Scan > Manage scanner modules";

// One start-up scenario: the configured use_scanner and installed variants, then the resulting
// protocol, stored choice, active index and exceptions. thrown and later hold "(nothing thrown)"
// when no exception is expected, matching ThrownBy, and active is -1 when no module is active.
struct ChoiceCase {
    const char* name;
    const char* useScanner; // null: not configured
    Strings variants;       // installed as a.scanner, b.scanner, ...
    std::string protocol;   // after the geometry line
    std::string stored;     // use_scanner afterwards
    int active;
    std::string thrown;     // by Initialize
    std::string later;      // thrown by Scan afterwards
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartupChoice : public ScannerManager, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(StartupChoice, ChoosesAndInitialisesThePlugIn)
{
    const ChoiceCase& c = GetParam();
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < c.variants.size(); ++i)
        paths.push_back(Install(c.variants[i], std::string(1, static_cast<char>('a' + i)) + ".scanner"));
    // Made even when no variant is installed, so the "none" case finds an empty folder rather than
    // a missing one.
    fs::create_directories(modules_);
    if (c.useScanner)
        configuration_.Set("use_scanner", c.useScanner);

    EXPECT_EQ(ThrownBy<IScannerBase::Exception>([&] { Manager().Initialize(modules_); }), c.thrown);
    const std::string protocol = TakeProtocol();
    // Keeps everything after the first newline: the geometry line is the same in every case and is
    // dropped.
    EXPECT_EQ(protocol.substr(protocol.find('\n') + 1), c.protocol);
    EXPECT_EQ(configuration_.Get("use_scanner", "(unset)"), c.stored);
    EXPECT_EQ(Manager().ActiveIndex(), c.active);
    // Exactly the active module is initialised, once, and only when Initialize did not throw. The
    // version0 case is active at index 0 yet initialised 0 times, while the throwing case counts 1
    // because its failure does not escape Initialize.
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(Control(paths[i]).initialized, static_cast<int>(i) == c.active && c.thrown == "(nothing thrown)" ? 1 : 0)
            << c.variants[i];
    // A missing or failed choice makes the later scan refuse with its own text, while a good start
    // lets it run.
    EXPECT_EQ(ThrownBy<IScannerBase::Exception>([&] { Manager().Scan(); }), c.later);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupChoice,
    ::testing::Values(
        ChoiceCase{"first", nullptr, {"p1", "p2"}, "Initializing scanners...\nscanner \"P1\" has been initialized\n", "P1", 0,
                   "(nothing thrown)", "(nothing thrown)"},
        ChoiceCase{"named", "P2", {"p1", "p2"},
                   "Initializing scanners...\nusing scanner \"P2\"\nscanner \"P2\" has been initialized\n", "P2", 1,
                   "(nothing thrown)", "(nothing thrown)"},
        ChoiceCase{"unknown", "P9", {"p1", "p2"}, "Initializing scanners...\nscanner \"P9\" not found\n", "P9", -1,
                   "(nothing thrown)",
                   "scanner module \"P9\" is not installed; choose another under Scan > Manage scanner modules"},
        ChoiceCase{"none", nullptr, {}, "Initializing scanners...\nno scanners available\n", "(unset)", -1,
                   "(nothing thrown)", "no scanners available"},
        ChoiceCase{"version0", nullptr, {"version0"}, "Initializing scanners...\n", "(unset)", 0, Version0,
                   Version0},
        ChoiceCase{"throwing", nullptr, {"throwing"},
                   "Initializing scanners...\nfailed to initialize scanner \"T\".\nreason given: no camera connected\n",
                   "T", 0, "(nothing thrown)", "scanner module \"T\" could not be initialized: no camera connected"}),
    [](const auto& info) { return std::string(info.param.name); });

// A module of an older interface is refused wherever the operator reaches
// it, each time with a protocol line; at start the start-up job logs the
// refusal that ends it, and the shut-down drops it.
TEST_F(ScannerManager, AModuleOfAnOlderInterfaceIsRefusedWithAProtocolLineWhereverItIsUsed)
{
    Install("p1", "a.scanner");
    Install("version0", "v.scanner");
    // V0 is chosen although P1 is also installed, so the refusal does not fall back to another
    // module.
    configuration_.Set("use_scanner", "V0");
    EXPECT_EQ(ThrownBy<IScannerBase::Exception>([&] { Manager().Initialize(modules_); }), Version0);
    // Initialize writes no line about the refused interface; only the thrown text carries it.
    EXPECT_EQ(TakeProtocol().find("interface"), std::string::npos);
    const struct {
        const char* use;
        std::function<void()> call;
    } uses[] = {
        {"scan", [&] { Manager().Scan(); }},
        {"scanner settings", [&] { Manager().ShowScannerSettings(); }},
        {"chosen again", [&] { Manager().UseScanner("V0"); }},
    };
    // Each path throws the same text and writes it as one protocol line of its own, which is
    // drained after each use.
    for (const auto& use : uses) {
        EXPECT_EQ(ThrownBy<IScannerBase::Exception>(use.call), Version0) << use.use;
        EXPECT_EQ(TakeProtocol(), Version0 + "\n") << use.use;
    }
    // Shutting down the refused module writes nothing.
    Manager().Shutdown();
    EXPECT_EQ(TakeProtocol(), "");
}

// A throwing initialisation still counts as the call.
TEST_F(ScannerManager, ThrowingInitialisationLeavesThePlugInActive)
{
    const fs::path path = Install("throwing", "t.scanner");
    Manager().Initialize(modules_);
    // Counted once even though the call threw, and the module is still the active one.
    EXPECT_EQ(Control(path).initialized, 1);
    EXPECT_EQ(Manager().GetActiveScanner()->GetName(), "T");
}

class Scanning : public ScannerManager {
protected:
    void SetUp() override
    {
        // Each Scanning test starts with p1 installed, initialised and active, with the start-up
        // lines drained. Control works here only because Initialize has loaded the module.
        path_ = Install("p1", "p1.scanner");
        Manager().Initialize(modules_);
        TakeProtocol();
        control_ = &Control(path_);
    }
    // Writes the script into the plug-in's control block: the states reported pass by pass with
    // their progress values, then the state reached after them. Resetting step lets the same block
    // be scripted again between scans in one test.
    void Script(std::initializer_list<int> states, std::initializer_list<double> progress, int endState)
    {
        int i = 0;
        for (int s : states)
            control_->states[i++] = s;
        // steps counts the states written, so an empty list makes the first state read the end
        // state.
        control_->steps = i;
        i = 0;
        for (double p : progress)
            control_->progress[i++] = p;
        control_->end_state = endState;
        control_->step = 0;
    }
    fs::path path_;
    test_scanner_control_t* control_ = nullptr;
};

TEST_F(Scanning, ProgressIsRoundedAndKeptBelowTheMaximum)
{
    Manager().SetTransformationHandle(55);
    Manager().Settings().m_output_mc = 1;
    // Six passes, the last three probing edges: NaN and -3.0 become 0, and 12.49 rounds down to
    // 12. Per the expected updates, state 5 reads "Scanning", 2 "Positioning" and 4 "Waiting for
    // sync...", and end state 0 fetches the image.
    Script({5, 5, 5, 5, 2, 4}, {98.4, 98.6, 100.0, std::numeric_limits<double>::quiet_NaN(), -3.0, 12.49}, 0);
    Manager().Scan();
    // 98.4 rounds to 98 and 98.6 to 99, while 100.0 is held at 99, below the maximum.
    EXPECT_EQ(ui_.updates, (Strings{"98 Scanning", "99 Scanning", "99 Scanning", "0 Scanning", "0 Positioning",
                                    "12 Waiting for sync..."}));
    EXPECT_EQ(control_->started, 1);
    EXPECT_EQ(control_->images, 1);
    EXPECT_EQ(control_->aborted, 0);
    // One transformation of the fetched image, handle 1, with the transformation handle 55 set
    // above.
    EXPECT_EQ(imaging_.With("transform"), Strings{"transform 1 55 900"});
    EXPECT_EQ(imaging_.calls.back(), "delete 1") << "the raw handle goes after the transformation";
    EXPECT_EQ(views_.calls, (Strings{"open image - multichannel", "show 100 in image - multichannel#1"}));
    EXPECT_EQ(TakeProtocol(), "");
}

TEST_F(Scanning, FirstStateOutsideTheScanFetchesTheImageUnlessItIsAnError)
{
    // With an empty script the end state is the first state read: 3 fetches the image without any
    // progress update.
    Script({}, {}, 3);
    Manager().Scan();
    EXPECT_TRUE(ui_.updates.empty());
    EXPECT_EQ(control_->images, 1);
    EXPECT_EQ(TakeProtocol(), "");

    // State 6 fetches nothing and writes the scan error text.
    Script({}, {}, 6);
    Manager().Scan();
    EXPECT_EQ(control_->images, 1) << "nothing fetched in state 6";
    EXPECT_EQ(TakeProtocol(), ScanError);
}

// Abort pressed at the second update. The plug-in's state is read again
// after the update: only a scan still running is aborted.
TEST_F(Scanning, AbortStopsARunningScanWithAProtocolLine)
{
    // Each case scripts three progress values, and the abort comes at the second update. The state
    // read right after that update is the third state when three are scripted and the end state
    // when two are. A third 5 is aborted; end state 0 fetches the image; end state 6 writes the
    // scan error, after "scan cancelled" if an abort came first.
    const struct {
        const char* name;
        std::initializer_list<int> states; // pass by pass, then the end state
        int endState;
        int aborted;
        int images;
        std::string protocol;
    } cases[] = {
        {"while scanning", {5, 5, 5}, 0, 1, 0, "scan cancelled\n"},
        {"as the scan ended", {5, 5}, 0, 0, 1, ""},
        {"as the scan failed", {5, 5}, 6, 0, 0, ScanError},
        {"an error state after the abort", {5, 5, 5}, 6, 1, 0, "scan cancelled\n" + ScanError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The plug-in's counters add up over the cases, so each case compares the change from
        // these values.
        const int aborted = control_->aborted;
        const int images = control_->images;
        ui_.updates.clear();
        ui_.abortAtUpdate = 1;
        Script(c.states, {10, 20, 30}, c.endState);
        Manager().Scan();
        // Aborting at the second update means no third update, whether or not the scan was still
        // running.
        EXPECT_EQ(ui_.updates.size(), 2u);
        EXPECT_EQ(control_->aborted - aborted, c.aborted);
        EXPECT_EQ(control_->images - images, c.images);
        EXPECT_EQ(TakeProtocol(), c.protocol);
    }
}

TEST_F(Scanning, BadImageFromThePlugInIsRefusedBeforeTheLibrarySeesIt)
{
    // The plug-in returns an image the check refuses, so nothing reaches the image store or the
    // views.
    control_->bad_image = 1;
    Script({}, {}, 0);
    EXPECT_EQ(ThrownBy<IScannerBase::Exception>([&] { Manager().Scan(); }), "invalid image from scanner");
    EXPECT_TRUE(imaging_.images.calls.empty()) << "nothing registered";
    EXPECT_TRUE(views_.calls.empty());
}

// One way the results can fail: the transformation throws, or the conversion in the no-output
// fallback throws. error is the expected text of what Scan throws.
struct KeptScanCase {
    const char* name;
    bool transformThrows;
    bool conversionThrows;
    std::string error; // raised after the scan was kept; empty: none
};

void PrintTo(const KeptScanCase& c, std::ostream* out)
{
    *out << c.name;
}

class KeptScan : public Scanning, public ::testing::WithParamInterface<KeptScanCase> {};

// A scan the library gave nothing for stays in a window of its own, as a
// copy of the plug-in's pixels; the borrowed handle still goes.
TEST_P(KeptScan, AScanWithoutResultsStaysInARawScannerImageWindow)
{
    const KeptScanCase& c = GetParam();
    Manager().SetTransformationHandle(55);
    // With conversionThrows no output is selected, so the manager takes the no-output fallback,
    // whose conversion then throws. Otherwise spectral output goes to the transformation, which
    // throws.
    Manager().Settings().m_output_spectral = c.conversionThrows ? 0 : 1; // none: the fallback
    imaging_.transformThrows = c.transformThrows;
    imaging_.images.conversionThrows = c.conversionThrows;
    Script({}, {}, 0);
    // Only the failed transformation escapes Scan; the failed fallback still keeps the scan and
    // throws nothing.
    EXPECT_EQ(ThrownBy<IImageManager::Exception>([&] { Manager().Scan(); }), c.error.empty() ? "(nothing thrown)" : c.error);
    // In both cases the kept copy is handle 2, after the plug-in's image at handle 1, in a window
    // of its own.
    EXPECT_EQ(views_.calls, (Strings{"open raw scanner image", "show 2 in raw scanner image#1"}));
    EXPECT_EQ(imaging_.calls.back(), "delete 1") << "the borrowed handle";
    // Asking the plug-in again gives its own descriptor, whose samples the copy must equal without
    // sharing its memory.
    const raster_descriptor_t scanned = Manager().GetActiveScanner()->GetImage();
    const raster_descriptor_t& kept = imaging_.images.GetDescriptor(2);
    EXPECT_NE(kept.data, scanned.data) << "the store's own pixels";
    EXPECT_TRUE(vistaro_test::SameSamples(kept, scanned));
    TakeProtocol();
}

INSTANTIATE_TEST_SUITE_P(Cases, KeptScan,
                         ::testing::Values(KeptScanCase{"failed_transformation", true, false,
                                                        "raw transformation failed: out of memory"},
                                           KeptScanCase{"failed_fallback", false, true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Scanning, AnUnknownConditionIsRefusedBeforeTheScanStarts)
{
    Manager().SetTransformationHandle(55);
    Manager().Settings().m_output_lab = 1;
    // Lab output needs a measurement condition. M9 is refused before the plug-in is started, so
    // there is no start, no update and no view.
    Manager().Settings().m_meascond = "M9";
    Script({5}, {10}, 0);
    EXPECT_EQ(ThrownBy<vistaro::VistaroException>([&] { Manager().Scan(); }), "unknown measurement condition M9");
    EXPECT_EQ(control_->started, 0);
    EXPECT_TRUE(ui_.updates.empty());
    EXPECT_TRUE(views_.calls.empty());
    EXPECT_EQ(TakeProtocol(), "unknown measurement condition M9\n");
}

TEST(ScannerImageCheck, RefusesDescriptorsThatWouldReachOutsideTheMemory)
{
    std::vector<unsigned char> memory(4 * 3 * 2);
    // A 4 × 2 image of three 8-bit channels. 3 × 8 = 24 per pixel, 4 × 24 = 96 per line, and two
    // lines of 96 fill the 24 bytes exactly, so the good descriptor has no slack.
    raster_descriptor_t good(libutil::vector2t_t<int>{4, 2}, 3);
    good.data = memory.data();
    good.data_size = static_cast<std::int32_t>(memory.size());
    good.bits_per_sample = 8;
    good.channel_pitch = 8;
    good.pixel_pitch = 24;
    good.line_pitch = 96;
    EXPECT_NO_THROW(vistaro::CheckScannerImage(good));
    const auto bad = [&good](auto change) {
        raster_descriptor_t d = good;
        change(d);
        return ThrownBy<IScannerBase::Exception>([&d] { vistaro::CheckScannerImage(d); });
    };
    const std::string refused = "invalid image from scanner";
    EXPECT_EQ(bad([](raster_descriptor_t& d) { d.data = nullptr; }), refused);
    EXPECT_EQ(bad([](raster_descriptor_t& d) { d.size.x = 0; }), refused);
    EXPECT_EQ(bad([](raster_descriptor_t& d) { d.size.y = 0; }), refused);
    EXPECT_EQ(bad([](raster_descriptor_t& d) { d.bits_per_sample = 12; }), refused);
    EXPECT_EQ(bad([](raster_descriptor_t& d) { d.line_pitch = 100; }), refused);
    // One byte short of what the two lines need.
    EXPECT_EQ(bad([](raster_descriptor_t& d) { d.data_size -= 1; }), refused);
    // Three lines of 96 would need 36 bytes, more than the 24 given.
    EXPECT_EQ(bad([](raster_descriptor_t& d) { d.size.y = 3; }), refused);
}

TEST(ScanProgressValue, RoundsClampsAndMapsNaNToZero)
{
    // Rounds to nearest (98.6 gives 99, 0.5 gives 1), then clamps to 0..99, so 100.0 and 1e300
    // give 99 and -0.4 gives 0; NaN gives 0.
    EXPECT_EQ(vistaro::ScanProgressValue(98.4), 98);
    EXPECT_EQ(vistaro::ScanProgressValue(98.6), 99);
    EXPECT_EQ(vistaro::ScanProgressValue(100.0), 99);
    EXPECT_EQ(vistaro::ScanProgressValue(1e300), 99);
    EXPECT_EQ(vistaro::ScanProgressValue(std::nan("")), 0);
    EXPECT_EQ(vistaro::ScanProgressValue(-0.4), 0);
    EXPECT_EQ(vistaro::ScanProgressValue(0.5), 1);
}

TEST_F(ScannerManager, ActivatingShutsTheOldPlugInDownAndInitialisesTheNewOne)
{
    const fs::path p1 = Install("p1", "a.scanner");
    const fs::path p2 = Install("p2", "b.scanner");
    Install("p3", "c.scanner");
    Manager().Initialize(modules_);
    TakeProtocol();

    // The UI callback activates P2 from the list, as if the operator chose it there.
    ui_.onManage = [](const std::function<void(const std::string&)>& activate) { activate("P2"); };
    Manager().ManageScanners();
    // a, b and c hold P1, P2 and P3, so the list is in reversed load order.
    EXPECT_EQ(ui_.listed, (Strings{"P3", "P2", "P1"})) << "last loaded first";
    EXPECT_EQ(Control(p1).shut_down, 1);
    EXPECT_EQ(Control(p2).initialized, 1);
    EXPECT_EQ(configuration_.Get("use_scanner", ""), "P2");
    EXPECT_EQ(TakeProtocol(), "scanner activated: P2\n");

    // Activating the already active module shuts it down and initialises it again.
    Manager().UseScanner("P2");
    EXPECT_EQ(Control(p2).shut_down, 1) << "the same plug-in again";
    EXPECT_EQ(Control(p2).initialized, 2);

    // An unknown name changes nothing and writes no line: the only line drained below comes from
    // activating P2 again.
    Manager().UseScanner("P9");
    EXPECT_EQ(Manager().ActiveIndex(), 1);
    EXPECT_EQ(TakeProtocol(), "scanner activated: P2\n");

    Manager().Shutdown();
    EXPECT_EQ(Control(p2).shut_down, 2);
    // After Shutdown, the settings call still goes to the last active module.
    Manager().ShowScannerSettings();
    EXPECT_EQ(Control(p2).settings_shown, 1);
}

// Not "activated": a box names the module and the reason; the module stays
// chosen.
TEST_F(ScannerManager, ActivatingAThrowingPlugInLogsAndShowsTheReason)
{
    Install("p1", "a.scanner");
    Install("throwing", "b.scanner");
    Manager().Initialize(modules_);
    TakeProtocol();
    // Activating the failing module writes the reason to the protocol and shows it in a box, yet T
    // stays active and stored.
    Manager().UseScanner("T");
    EXPECT_EQ(TakeProtocol(), "couldn't initialize scanner T, reason given: no camera connected\n");
    EXPECT_EQ(ui_.messages, Strings{"Scanner error: scanner module \"T\" could not be initialized: no camera "
                                    "connected\nIt stays chosen: Scan now tries to initialize it again."});
    EXPECT_EQ(Manager().GetActiveScanner()->GetName(), "T");
    EXPECT_EQ(configuration_.Get("use_scanner", ""), "T");
}

// A module whose initialization failed, at the start or on activation, is
// initialized again by the next scan, which is refused with the reason while
// that fails and runs once it succeeds; later scans do not initialize again.
TEST_F(ScannerManager, AScanInitializesAFailedModuleAgainFirst)
{
    const fs::path p1 = Install("p1", "a.scanner");
    const fs::path p2 = Install("p2", "b.scanner");
    const std::string refused = "scanner module \"P2\" could not be initialized: no camera connected";
    // Loading here makes the control blocks reachable by Control before the loop's first
    // Initialize. The counters then persist across managers, so each round reads its baseline
    // first.
    Manager().LoadScannerModules(modules_); // the control blocks are there from now on
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "at the start" : "on activation");
        // Each round starts from a fresh manager. use_scanner decides whether P2 fails at the
        // start or on activation from P1.
        manager_.reset();
        configuration_.Set("use_scanner", atStart ? "P2" : "P1");
        Control(p2).init_fails = 1;
        Manager().Initialize(modules_);
        if (!atStart)
            Manager().UseScanner("P2");
        TakeProtocol();
        test_scanner_control_t& control = Control(p2);
        const int initialized = control.initialized;
        const int started = control.started;

        // The scan first initialises P2 again, which fails, so the scan is refused with the reason
        // and never starts.
        EXPECT_EQ(ThrownBy<IScannerBase::Exception>([&] { Manager().Scan(); }), refused);
        EXPECT_EQ(control.initialized, initialized + 1);
        EXPECT_EQ(control.started, started) << "no scan";
        EXPECT_EQ(TakeProtocol(), refused + "\n");

        // Initialisation now succeeds, and zero steps with end state 0 make the scan end at once
        // with the image fetched.
        control.init_fails = 0;
        control.steps = 0;
        control.end_state = 0;
        EXPECT_EQ(ThrownBy<IScannerBase::Exception>([&] { Manager().Scan(); }), "(nothing thrown)");
        EXPECT_EQ(control.initialized, initialized + 2);
        EXPECT_EQ(control.started, started + 1);
        EXPECT_EQ(TakeProtocol(), "scanner \"P2\" has been initialized\n");
        // Once initialised, the next scan only scans.
        Manager().Scan();
        EXPECT_EQ(control.initialized, initialized + 2) << "initialized once";
        EXPECT_EQ(control.started, started + 2);
        // P1 is never scanned in either round.
        EXPECT_EQ(Control(p1).started, 0);
    }
}

TEST_F(ScannerManager, ShutdownSwallowsEveryFailure)
{
    // Shutdown with nothing loaded.
    EXPECT_NO_THROW(Manager().Shutdown()) << "no scanners available";
    Install("version0", "a.scanner");
    EXPECT_THROW(Manager().Initialize(modules_), IScannerBase::Exception);
    // Shutdown after a start refused for the interface version throws nothing either.
    EXPECT_NO_THROW(Manager().Shutdown()) << "unsupported interface";
}

} // namespace
