// The calibration run's steps with stand-in services: the status texts and
// protocol lines of each path, and the archive's path.
#include "core/colour_calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <string>
#include <vector>

#include "test_support/scratch_dir.h"
#include "vistaro_test/protocol_lines.h"

namespace {

namespace fs = std::filesystem;
using vistaro::CalibrationRequest;

const std::string Detecting = "detecting chart ID...";
const std::string Computing = "Computing calibration...";
const std::string Success = "Success!";

// Where a case's services and files live.
struct Bench {
    // Returned by services.dataRoot; archives are written below it.
    test_support::scratch_dir root; // the data root
    // Holds reference files and the files the download service writes.
    test_support::scratch_dir files;
    // Makes dataRoot return an empty path, which the run reports as "system error!".
    bool noRoot = false;
    // Every service call appends a line here; cases compare the exact sequence, so order and
    // absence both matter.
    std::vector<std::string> calls;
    // Path of the last file written by the download service; the runs are expected to delete it.
    std::string downloaded;
    // Raised by the download's progress callback's answer (false: cancelled).
    bool downloadAborted = false;
    // The library's answer to loading the new condition.
    int loadResult = 0;
    // The folder the library reads conditions from; empty: it cannot tell.
    fs::path libraryFolder;

    // Expected archive location under lower-case folders. As ArchivePath shows, the id is
    // lower-cased and everything from its first '.' is dropped.
    fs::path Archive(const std::string& name) const { return root.path() / "velmora" / "qxapi" / name; }

    // The lambdas capture this, so the Bench must outlive the services. detect supplies the chart
    // id, downloads picks between a written file and "connection refused", result and log are
    // calibrate's return value and text, and statistics runs inside logStatistics so a case can
    // make it throw.
    vistaro::CalibrationServices Services(std::function<std::string()> detect, bool downloads, int result,
                                          const char* log, std::function<void()> statistics = {})
    {
        vistaro::CalibrationServices services;
        services.dataRoot = [this] { return noRoot ? fs::path() : root.path(); };
        services.detectChartId = [this, detect](unsigned image) {
            calls.push_back("detect " + std::to_string(image));
            return detect();
        };
        services.download = [this, downloads](const std::string& id, const vistaro::DownloadProgress& progress) {
            calls.push_back("download " + id);
            // Progress is reported as 10 of 40. A false answer aborts with DownloadCancelled;
            // CancelAbortsTheDownload expects the run to turn this into 25 and then −1 on its own
            // progress callback.
            if (progress && !progress(10, 40)) {
                downloadAborted = true;
                return vistaro::DownloadResult{{}, vistaro::DownloadCancelled};
            }
            if (downloads)
                downloaded = files.write_file("download-" + id, "CGATS").string();
            return downloads ? vistaro::DownloadResult{downloaded, {}}
                             : vistaro::DownloadResult{{}, "connection refused"};
        };
        // The text comes back through the out-parameter; a null log leads the run to write "(no
        // detailed error info available)" to the protocol.
        services.calibrate = [this, result, log](unsigned image, const std::string& reference,
                                                 const std::string& output, const char** text) {
            calls.push_back("calibrate " + std::to_string(image) + " " + reference + " " + output);
            *text = log;
            return result;
        };
        services.logStatistics = [this, statistics] {
            calls.push_back("statistics");
            if (statistics)
                statistics();
        };
        // An empty path means the library cannot tell; the run then loads without comparing
        // folders.
        services.conditionFolder = [this] { return libraryFolder; };
        services.loadCondition = [this](const std::string& condition) {
            calls.push_back("load " + condition);
            return loadResult;
        };
        // Gives failed loads a readable name, as in "Error15" in the load-failure status.
        services.errorName = [](int code) { return "Error" + std::to_string(code); };
        return services;
    }
};

struct Outcome {
    std::vector<std::string> statuses;
    std::string protocol;
    std::string error;
};

// Runs the calibration, passes its returned error to ReportRunEnd so the end-of-run status is
// captured too, then reads the protocol text through TakeProtocol.
Outcome RunSteps(const CalibrationRequest& request, const vistaro::CalibrationServices& services,
                 const vistaro::CalibrationRunControl& control = {})
{
    Outcome outcome;
    auto status = [&outcome](const std::string& text) { outcome.statuses.push_back(text); };
    outcome.error = vistaro::RunColourCalibration(request, services, status, control);
    vistaro::ReportRunEnd(outcome.error, status);
    outcome.protocol = vistaro_test::TakeProtocol();
    return outcome;
}

// The id determines the reference file name ref123456.txt and the download id.
std::string ChartId()
{
    return "123456";
}

// Each refusal leaves exactly one status and no protocol text, and calls no service, so these
// checks run before detection.
TEST(ColourCalibrationRun, RefusalsBeforeTheReference)
{
    Bench bench;
    const fs::path archive = bench.Archive("m1.dat");
    struct Case {
        const char* name;
        std::function<void(CalibrationRequest&)> set;
        bool archiveExists;
        std::string status;
    };
    // An existing file, used where a case must get past the reference check to reach the folder
    // check.
    const std::string present = bench.files.write_file("ref.txt", "CGATS").string();
    // The existing archive, whatever case its name has, and the box to tick.
    const std::string exists = "Output file exists! " + (bench.root.path() / "Velmora" / "qxapi" / "M1.DAT").string() +
                               " is kept; tick \"overwrite existing dataset on disk\" to replace it.";
    // The default request's id leads to m1, so an existing M1.DAT is found whatever the letter
    // case of its folders or name. "M1.x" reaches the same archive because the suffix is dropped.
    const Case cases[] = {
        {"empty id", [](CalibrationRequest& r) { r.conditionId = ""; }, false,
         "Please specify a measurement condition ID."},
        {"id with a separator", [](CalibrationRequest& r) { r.conditionId = "a/b"; }, false,
         "invalid measurement condition id"},
        {"id leaving the folder", [](CalibrationRequest& r) { r.conditionId = "..x"; }, false,
         "invalid measurement condition id"},
        {"archive exists, manual without file",
         [](CalibrationRequest& r) { r.manual = true; }, true, exists},
        {"archive of the id in other letter cases exists",
         [](CalibrationRequest& r) { r.conditionId = "M1.x"; }, true, exists},
        {"manual without file", [](CalibrationRequest& r) { r.manual = true; }, false,
         "Please specify a reference file."},
        {"manual, file missing",
         [&](CalibrationRequest& r) {
             r.manual = true;
             // A missing file is reported by name and by the folder it was looked for in.
             r.referenceFile = (bench.files.path() / "missing.txt").string();
         },
         false, "missing.txt not found in " + bench.files.path().string()},
        {"manual, file missing in the working folder",
         [](CalibrationRequest& r) {
             r.manual = true;
             // A bare name is resolved against the current working folder, and the status names
             // that folder.
             r.referenceFile = "ref100002-missing.txt";
         },
         false, "ref100002-missing.txt not found in the working folder " + fs::current_path().string()},
        {"automatic, local folder empty", [](CalibrationRequest& r) { r.download = false; }, false,
         "Please specify a local search folder."},
        {"manual, local folder empty",
         [&](CalibrationRequest& r) {
             // With manual and no download, an empty local folder gives the folder-not-found text
             // rather than the please-specify text of the automatic case.
             r.manual = true;
             r.download = false;
             r.referenceFile = present;
         },
         false, "Local search folder not found or is not a directory"},
        {"local folder is a file",
         [&](CalibrationRequest& r) {
             r.download = false;
             // A path to a regular file is refused just like a missing folder.
             r.localFolder = present;
         },
         false, "Local search folder not found or is not a directory"},
    };
    for (const Case& c : cases) {
        // Removes any archive written for an earlier case, so only cases that set archiveExists
        // see one.
        fs::remove_all(bench.root.path() / "Velmora");
        if (c.archiveExists)
            bench.root.write_file(fs::path("Velmora") / "qxapi" / "M1.DAT", "archive");
        CalibrationRequest request;
        c.set(request);
        bench.calls.clear();
        // ChartId, a working download and a calibration returning 0 with no log: only the request
        // decides whether the run is refused.
        const Outcome outcome = RunSteps(request, bench.Services(ChartId, true, 0, nullptr));
        EXPECT_EQ(outcome.statuses, std::vector<std::string>{c.status}) << c.name;
        EXPECT_EQ(outcome.protocol, "") << c.name;
        EXPECT_TRUE(bench.calls.empty()) << c.name;
    }
}

TEST(ColourCalibrationRun, PathsToTheReferenceAndTheCalibration)
{
    Bench bench;
    const std::string archive = bench.Archive("m1.dat").string();
    // refdata holds the file for chart 123456; the other folder holds only a different chart's
    // file, so a lookup there for 123456 misses.
    const fs::path folder = bench.files.path() / "refdata";
    const std::string local = bench.files.write_file("refdata/ref123456.txt", "CGATS").string();
    const fs::path otherFolder = bench.files.write_file("other/ref654321.txt", "CGATS").parent_path();
    const std::string manual = bench.files.write_file("chosen.txt", "CGATS").string();
    // Where Services writes the downloaded file for 123456; checked to be gone after each case.
    const std::string downloadedPath = (bench.files.path() / "download-123456").string();
    // Detection that throws and detection that returns an empty id both end with the
    // manual-reference status; only the throw writes a protocol line.
    auto throwing = []() -> std::string { throw std::runtime_error("scanner"); };
    auto unreadable = [] { return std::string(); };
    struct Case {
        const char* name;
        std::function<void(CalibrationRequest&)> set;
        std::function<std::string()> detect;
        bool downloads;
        int result;
        const char* log;
        std::vector<std::string> statuses;
        std::string protocol;
        std::vector<std::string> calls;
    };
    const std::string computeLocal = "calibrate 7 " + local + " " + archive;
    // Unless a case changes it, the request downloads. A failed download falls back to the local
    // folder only when one is given, and a manual reference skips detection, download and folder
    // entirely.
    const Case cases[] = {
        {"download", {}, ChartId, true, 0, nullptr,
         {Detecting, "detected chart: 123456, trying to download...", Computing, Success}, "",
         {"detect 7", "download 123456", "calibrate 7 " + downloadedPath + " " + archive, "statistics", "load m1"}},
        {"local folder",
         [&](CalibrationRequest& r) {
             r.download = false;
             r.localFolder = folder.string();
         },
         ChartId, true, 0, nullptr, {Detecting, "detected chart: 123456", Computing, Success}, "",
         {"detect 7", computeLocal, "statistics", "load m1"}},
        {"download failed, falls back to the folder",
         [&](CalibrationRequest& r) { r.localFolder = folder.string(); }, ChartId, false, 0, nullptr,
         {Detecting, "detected chart: 123456, trying to download...", "Could not download file: connection refused",
          Computing, Success},
         "", {"detect 7", "download 123456", computeLocal, "statistics", "load m1"}},
        // The last status tells why the download failed; no folder the
        // operator did not give (the working folder) is looked in.
        {"download failed, no folder", {}, ChartId, false, 0, nullptr,
         {Detecting, "detected chart: 123456, trying to download...", "Could not download file: connection refused"},
         "ref123456.txt (chart 123456) not looked for in a local folder: none given\n", {"detect 7", "download 123456"}},
        // The file, the chart and the folder looked in.
        {"local folder without the chart's file",
         [&](CalibrationRequest& r) {
             r.download = false;
             r.localFolder = otherFolder.string();
         },
         ChartId, true, 0, nullptr,
         {Detecting, "detected chart: 123456", "ref123456.txt (chart 123456) not found in " + otherFolder.string()},
         "ref123456.txt (chart 123456) not found in " + otherFolder.string() + "\n", {"detect 7"}},
        {"scan throws", {}, throwing, true, 0, nullptr,
         {Detecting, "Chart ID could not be read. Please specify reference data manually."},
         "critical error during bar code scan.\n", {"detect 7"}},
        {"no chart id", {}, unreadable, true, 0, nullptr,
         {Detecting, "Chart ID could not be read. Please specify reference data manually."}, "", {"detect 7"}},
        {"manual, download selected, folder not looked at",
         [&](CalibrationRequest& r) {
             r.manual = true;
             r.referenceFile = manual;
         },
         ChartId, true, 0, nullptr, {Computing, Success}, "",
         {"calibrate 7 " + manual + " " + archive, "statistics", "load m1"}},
        {"calibration fails with a log",
         [&](CalibrationRequest& r) {
             r.manual = true;
             r.referenceFile = manual;
         },
         ChartId, true, -1, "markers missing", {Computing, "Calibration failed; see protocol for details"},
         "markers missing\n", {"calibrate 7 " + manual + " " + archive}},
        {"calibration fails without a log",
         [&](CalibrationRequest& r) {
             r.manual = true;
             r.referenceFile = manual;
         },
         ChartId, true, -1, nullptr, {Computing, "Calibration failed; see protocol for details"},
         "(no detailed error info available)\n", {"calibrate 7 " + manual + " " + archive}},
    };
    for (const Case& c : cases) {
        CalibrationRequest request;
        // The image number reaches detect and calibrate and appears in the expected call lines.
        request.image = 7;
        if (c.set)
            c.set(request);
        bench.calls.clear();
        const Outcome outcome = RunSteps(request, bench.Services(c.detect, c.downloads, c.result, c.log));
        EXPECT_EQ(outcome.statuses, c.statuses) << c.name;
        EXPECT_EQ(outcome.protocol, c.protocol) << c.name;
        EXPECT_EQ(bench.calls, c.calls) << c.name;
        // Only exceptions produce a returned error; refusals and failures here report through
        // statuses and the protocol.
        EXPECT_EQ(outcome.error, "") << c.name;
        // Holds for every path, including the one that calibrated from the downloaded file.
        EXPECT_FALSE(fs::exists(downloadedPath)) << c.name << ": the download is removed after the run";
    }
}

// The library loads the new condition at once from the archive just written;
// otherwise the last status says where the archive is and why the library
// does not use it.
TEST(ColourCalibrationRun, TheNewConditionIsLoadedOrTheStatusSaysWhyNot)
{
    Bench bench;
    const std::string manual = bench.files.write_file("chosen.txt", "CGATS").string();
    // The id "m2.5" becomes the archive m2.dat and the loaded condition "m2".
    const fs::path archive = bench.Archive("m2.dat");
    const std::string written = "The calibration is written to " + archive.string();
    const fs::path elsewhere = bench.files.path();
    struct Case {
        const char* name;
        int loadResult;
        bool loader;
        fs::path libraryFolder;
        std::string last;
        bool loads;
    };
    // Load result 0 succeeds, 15 counts as a failure and names the error, and 2 asks for a
    // restart. A known folder other than the archive's means no load is tried, and a missing
    // loader also asks for a restart.
    const Case cases[] = {
        {"loaded", 0, true, {}, Success, true},
        {"loaded from the library's folder", 0, true, archive.parent_path(), Success, true},
        {"the library reads another folder", 0, true, elsewhere,
         written + ", but the library reads measurement conditions from " + elsewhere.string() +
             ", so it does not use it.",
         false},
        {"the load fails", 15, true, {},
         written + ", but loading measurement condition m2 from it failed (Error15), so the condition loaded "
                   "before stays in use; see protocol for details.",
         true},
        {"the library cannot load now", 2, true, {}, written + "; restart the program to use it.", true},
        {"no loader", 0, false, {}, written + "; restart the program to use it.", false},
    };
    for (const Case& c : cases) {
        CalibrationRequest request;
        request.image = 7;
        request.conditionId = "m2.5";
        request.manual = true;
        request.referenceFile = manual;
        bench.calls.clear();
        bench.loadResult = c.loadResult;
        bench.libraryFolder = c.libraryFolder;
        vistaro::CalibrationServices services = bench.Services(ChartId, true, 0, nullptr);
        // With no loader the run cannot load the condition at all, so the status asks for a
        // restart.
        if (!c.loader)
            services.loadCondition = nullptr;
        const Outcome outcome = RunSteps(request, services);
        EXPECT_EQ(outcome.statuses, (std::vector<std::string>{Computing, c.last})) << c.name;
        // A non-success final status is also written as a protocol line.
        EXPECT_EQ(outcome.protocol, c.last == Success ? "" : c.last + "\n") << c.name;
        std::vector<std::string> calls = {"calibrate 7 " + manual + " " + archive.string(), "statistics"};
        if (c.loads)
            calls.push_back("load m2");
        EXPECT_EQ(bench.calls, calls) << c.name;
        EXPECT_EQ(outcome.error, "") << c.name;
    }
}

// A data root whose folders cannot be made ends the run with the reason.
TEST(ColourCalibrationRun, AFolderThatCannotBeMadeIsNamedWithTheReason)
{
    Bench bench;
    // A file named like the first folder makes creating the folders fail with not_a_directory.
    bench.root.write_file("velmora", "a file where the folder belongs");
    CalibrationRequest request;
    request.image = 7;
    request.manual = true;
    request.referenceFile = bench.files.write_file("chosen.txt", "CGATS").string();
    const Outcome outcome = RunSteps(request, bench.Services(ChartId, true, 0, nullptr));
    const std::string text = "The folder " + (bench.root.path() / "velmora" / "qxapi").string() +
                             " cannot be created: " + std::make_error_code(std::errc::not_a_directory).message();
    EXPECT_EQ(outcome.statuses, (std::vector<std::string>{Computing, text}));
    EXPECT_EQ(outcome.protocol, text + "\n");
    // The manual reference skips detection and download, and the folder error stops the run before
    // calibrate.
    EXPECT_TRUE(bench.calls.empty());
}

TEST(ColourCalibrationRun, CancelAbortsTheDownloadAndSkipsTheLaterSteps)
{
    Bench bench;
    const std::string archive = bench.Archive("m1.dat").string();
    const std::string downloadedPath = (bench.files.path() / "download-123456").string();
    struct Case {
        const char* name;
        std::string cancelAfter; // the call after which the operator cancels; empty: before the run
        std::vector<std::string> calls;
        std::vector<std::string> statuses;
        std::vector<int> progress;
    };
    const std::string trying = "detected chart: 123456, trying to download...";
    const Case cases[] = {
        {"before the run", "", {}, {"Cancelled."}, {}},
        {"during the detection", "detect 7", {"detect 7"}, {Detecting, "Cancelled."}, {}},
        {"during the download", "download 123456", {"detect 7", "download 123456"},
         {Detecting, trying, "Cancelled."}, {25, -1}},
    };
    for (const Case& c : cases) {
        bench.calls.clear();
        bench.downloadAborted = false;
        std::vector<int> progress;
        vistaro::CalibrationRunControl control;
        // Polled by the run; true from the start when cancelAfter is empty, otherwise once the
        // named call has been recorded.
        control.cancelled = [&] {
            return c.cancelAfter.empty() ||
                   std::find(bench.calls.begin(), bench.calls.end(), c.cancelAfter) != bench.calls.end();
        };
        control.progress = [&progress](int percent) { progress.push_back(percent); };
        CalibrationRequest request;
        request.image = 7;
        const Outcome outcome = RunSteps(request, bench.Services(ChartId, true, 0, nullptr), control);
        EXPECT_EQ(outcome.statuses, c.statuses) << c.name;
        EXPECT_EQ(bench.calls, c.calls) << c.name;
        EXPECT_EQ(progress, c.progress) << c.name;
        // Only a cancel during the download makes the progress callback answer false.
        EXPECT_EQ(bench.downloadAborted, !c.progress.empty()) << c.name;
        EXPECT_EQ(outcome.protocol, "") << c.name;
        // A cancelled run writes no archive and leaves no downloaded file.
        EXPECT_FALSE(fs::exists(archive)) << c.name;
        EXPECT_FALSE(fs::exists(downloadedPath)) << c.name;
    }
}

// The throw comes from logStatistics after calibrate succeeded. A std::exception's message becomes
// the error and a protocol line; any other thrown value gets a fixed text.
TEST(ColourCalibrationRun, AnExceptionEndsTheRunWithTheAsynchronousStatus)
{
    Bench bench;
    CalibrationRequest request;
    request.manual = true;
    request.referenceFile = bench.files.write_file("chosen.txt", "CGATS").string();
    const Outcome standard =
        RunSteps(request, bench.Services(ChartId, true, 0, nullptr, [] { throw std::out_of_range("no values"); }));
    EXPECT_EQ(standard.statuses,
              (std::vector<std::string>{Computing, "Asynchronous exception, please check log"}));
    EXPECT_EQ(standard.error, "no values");
    EXPECT_EQ(standard.protocol, "no values\n");

    const Outcome other = RunSteps(request, bench.Services(ChartId, true, 0, nullptr, [] { throw 42; }));
    EXPECT_EQ(other.error, "unknown exception in async. process");
    EXPECT_EQ(other.protocol, "unknown exception in async. process\n");
}

TEST(ColourCalibrationRun, NoDataRootIsASystemError)
{
    Bench bench;
    bench.noRoot = true;
    // A default request runs into the missing data root first, and the protocol says which sources
    // were tried.
    const Outcome outcome = RunSteps(CalibrationRequest{}, bench.Services(ChartId, true, 0, nullptr));
    EXPECT_EQ(outcome.statuses, std::vector<std::string>{"system error!"});
    EXPECT_EQ(outcome.protocol,
              "No folder for the calibration data: neither ALLUSERSPROFILE nor a home folder is set.\n");
}

// Names are lower-cased and cut at the first '.'. Existing folders are reused in their own case.
// An existing archive in any case is preferred, and of several the byte-wise first wins: "M2.DAT"
// sorts before "m2.dat" since 'M' is below 'm'. A folder with an archive's name is ignored.
TEST(ColourCalibrationRun, ArchivePaths)
{
    test_support::scratch_dir dir;
    const fs::path root = dir.path() / "Data Root";
    EXPECT_EQ(vistaro::ArchivePath(root, "M1"), root / "velmora" / "qxapi" / "m1.dat");
    EXPECT_EQ(vistaro::ArchivePath(root, "M2.5"), root / "velmora" / "qxapi" / "m2.dat");
    EXPECT_EQ(vistaro::ArchivePath(root, "M2"), root / "velmora" / "qxapi" / "m2.dat");
    EXPECT_EQ(vistaro::ArchivePath(fs::path(), "M1"), std::nullopt);
    // Existing folders of another case are the same folders.
    fs::create_directories(root / "Velmora" / "QxApi");
    EXPECT_EQ(vistaro::ArchivePath(root, "Cond_A-1"), root / "Velmora" / "QxApi" / "cond_a-1.dat");
    // An existing archive of the id in another case is the archive; of
    // several, the first by the bytes of the names, as the library takes it.
    const fs::path folder = root / "Velmora" / "QxApi";
    dir.write_file(fs::path("Data Root") / "Velmora" / "QxApi" / "m2.dat", "archive");
    EXPECT_EQ(vistaro::ArchivePath(root, "M2"), folder / "m2.dat");
    dir.write_file(fs::path("Data Root") / "Velmora" / "QxApi" / "M2.DAT", "archive");
    EXPECT_EQ(vistaro::ArchivePath(root, "M2"), folder / "M2.DAT");
    EXPECT_EQ(vistaro::ArchivePath(root, "m2.5"), folder / "M2.DAT");
    fs::create_directory(folder / "M3.DAT");
    EXPECT_EQ(vistaro::ArchivePath(root, "m3"), folder / "m3.dat") << "a folder is no archive";

    // Letters, digits, '-', '_' and a single '.' pass. Empty ids, any "..", path separators,
    // spaces and the escaped bytes are refused.
    for (const char* id : {"M1", "m-2.5", "A_b"})
        EXPECT_TRUE(vistaro::IsValidConditionId(id)) << id;
    for (const char* id : {"", ".", "..", "a/b", "a\\b", "x..y", "M 1", "M\xC3\xA9"})
        EXPECT_FALSE(vistaro::IsValidConditionId(id)) << id;
}

} // namespace
