// The calibration run's steps with stand-in services: the status texts and
// protocol lines of each path, and the archive's path.
#include "core/colour_calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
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
    test_support::scratch_dir root; // the data root
    test_support::scratch_dir files;
    bool noRoot = false;
    std::vector<std::string> calls;
    std::string downloaded;
    // Raised by the download's progress callback's answer (false: cancelled).
    bool downloadAborted = false;
    // The library's answer to loading the new condition.
    int loadResult = 0;

    fs::path Archive(const std::string& name) const { return root.path() / "velmora" / "qxapi" / name; }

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
            if (progress && !progress(10, 40)) {
                downloadAborted = true;
                return vistaro::DownloadResult{{}, vistaro::DownloadCancelled};
            }
            if (downloads)
                downloaded = files.write_file("download-" + id, "CGATS").string();
            return downloads ? vistaro::DownloadResult{downloaded, {}}
                             : vistaro::DownloadResult{{}, "connection refused"};
        };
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
        services.loadCondition = [this](const std::string& condition) {
            calls.push_back("load " + condition);
            return loadResult;
        };
        return services;
    }
};

struct Outcome {
    std::vector<std::string> statuses;
    std::string protocol;
    std::string error;
};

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

std::string ChartId()
{
    return "123456";
}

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
    const std::string present = bench.files.write_file("ref.txt", "CGATS").string();
    const Case cases[] = {
        {"empty id", [](CalibrationRequest& r) { r.conditionId = ""; }, false,
         "Please specify a measurement condition ID."},
        {"id with a separator", [](CalibrationRequest& r) { r.conditionId = "a/b"; }, false,
         "invalid measurement condition id"},
        {"id leaving the folder", [](CalibrationRequest& r) { r.conditionId = "..x"; }, false,
         "invalid measurement condition id"},
        {"archive exists, manual without file",
         [](CalibrationRequest& r) { r.manual = true; }, true, "Output file exists!"},
        {"manual without file", [](CalibrationRequest& r) { r.manual = true; }, false,
         "Please specify a reference file."},
        {"manual, file missing",
         [&](CalibrationRequest& r) {
             r.manual = true;
             r.referenceFile = (bench.files.path() / "missing.txt").string();
         },
         false, "File not found: "},
        {"automatic, local folder empty", [](CalibrationRequest& r) { r.download = false; }, false,
         "Please specify a local search folder."},
        {"manual, local folder empty",
         [&](CalibrationRequest& r) {
             r.manual = true;
             r.download = false;
             r.referenceFile = present;
         },
         false, "Local search folder not found or is not a directory"},
        {"local folder is a file",
         [&](CalibrationRequest& r) {
             r.download = false;
             r.localFolder = present;
         },
         false, "Local search folder not found or is not a directory"},
    };
    for (const Case& c : cases) {
        fs::remove_all(bench.root.path() / "velmora");
        if (c.archiveExists)
            bench.root.write_file(fs::path("velmora") / "qxapi" / "m1.dat", "archive");
        CalibrationRequest request;
        c.set(request);
        bench.calls.clear();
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
    const fs::path folder = bench.files.path() / "refdata";
    const std::string local = bench.files.write_file("refdata/ref123456.txt", "CGATS").string();
    const std::string manual = bench.files.write_file("chosen.txt", "CGATS").string();
    const std::string downloadedPath = (bench.files.path() / "download-123456").string();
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
    const Case cases[] = {
        {"download", {}, ChartId, true, 0, nullptr,
         {Detecting, "detected chart: 123456, trying to download...", Computing, Success}, "",
         {"detect 7", "download 123456", "calibrate 7 " + downloadedPath + " " + archive, "statistics", "load M1"}},
        {"local folder",
         [&](CalibrationRequest& r) {
             r.download = false;
             r.localFolder = folder.string();
         },
         ChartId, true, 0, nullptr, {Detecting, "detected chart: 123456", Computing, Success}, "",
         {"detect 7", computeLocal, "statistics", "load M1"}},
        {"download failed, falls back to the folder",
         [&](CalibrationRequest& r) { r.localFolder = folder.string(); }, ChartId, false, 0, nullptr,
         {Detecting, "detected chart: 123456, trying to download...", "Could not download file: connection refused",
          Computing, Success},
         "", {"detect 7", "download 123456", computeLocal, "statistics", "load M1"}},
        // The last status tells why the download failed.
        {"download failed, no folder", {}, ChartId, false, 0, nullptr,
         {Detecting, "detected chart: 123456, trying to download...", "Could not download file: connection refused"},
         "File not found in local search folder.\n", {"detect 7", "download 123456"}},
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
         {"calibrate 7 " + manual + " " + archive, "statistics", "load M1"}},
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
        request.image = 7;
        if (c.set)
            c.set(request);
        bench.calls.clear();
        const Outcome outcome = RunSteps(request, bench.Services(c.detect, c.downloads, c.result, c.log));
        EXPECT_EQ(outcome.statuses, c.statuses) << c.name;
        EXPECT_EQ(outcome.protocol, c.protocol) << c.name;
        EXPECT_EQ(bench.calls, c.calls) << c.name;
        EXPECT_EQ(outcome.error, "") << c.name;
        EXPECT_FALSE(fs::exists(downloadedPath)) << c.name << ": the download is removed after the run";
    }
}

// The library loads the new condition at once; when it cannot, the last
// status names the restart that loads it.
TEST(ColourCalibrationRun, TheNewConditionIsLoadedOrTheRestartNamed)
{
    Bench bench;
    const std::string manual = bench.files.write_file("chosen.txt", "CGATS").string();
    const std::string restart = "measurement condition M2 is written; restart the program to use it";
    const struct {
        const char* name;
        int loadResult;
        bool loader;
        std::string last;
    } cases[] = {{"loaded", 0, true, Success},
                 {"not loaded", 13, true, restart},
                 {"no loader", 0, false, restart}};
    for (const auto& c : cases) {
        CalibrationRequest request;
        request.image = 7;
        request.conditionId = "m2.5";
        request.manual = true;
        request.referenceFile = manual;
        bench.calls.clear();
        bench.loadResult = c.loadResult;
        vistaro::CalibrationServices services = bench.Services(ChartId, true, 0, nullptr);
        if (!c.loader)
            services.loadCondition = nullptr;
        const Outcome outcome = RunSteps(request, services);
        EXPECT_EQ(outcome.statuses, (std::vector<std::string>{Computing, c.last})) << c.name;
        const std::vector<std::string> calls = {"calibrate 7 " + manual + " " + bench.Archive("m2.dat").string(),
                                                "statistics", "load M2"};
        EXPECT_EQ(bench.calls, std::vector<std::string>(calls.begin(), calls.end() - (c.loader ? 0 : 1))) << c.name;
        EXPECT_EQ(outcome.error, "") << c.name;
    }
    EXPECT_EQ(vistaro::ArchiveCondition("/data/velmora/qxapi/cond_a-1.dat"), "COND_A-1");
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
        EXPECT_EQ(bench.downloadAborted, !c.progress.empty()) << c.name;
        EXPECT_EQ(outcome.protocol, "") << c.name;
        EXPECT_FALSE(fs::exists(archive)) << c.name;
        EXPECT_FALSE(fs::exists(downloadedPath)) << c.name;
    }
}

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
    const Outcome outcome = RunSteps(CalibrationRequest{}, bench.Services(ChartId, true, 0, nullptr));
    EXPECT_EQ(outcome.statuses, std::vector<std::string>{"system error!"});
    EXPECT_EQ(outcome.protocol,
              "No folder for the calibration data: neither ALLUSERSPROFILE nor a home folder is set.\n");
}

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

    for (const char* id : {"M1", "m-2.5", "A_b"})
        EXPECT_TRUE(vistaro::IsValidConditionId(id)) << id;
    for (const char* id : {"", ".", "..", "a/b", "a\\b", "x..y", "M 1", "M\xC3\xA9"})
        EXPECT_FALSE(vistaro::IsValidConditionId(id)) << id;
}

} // namespace
