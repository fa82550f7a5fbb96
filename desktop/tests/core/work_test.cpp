/*
 * Tests background jobs that run behind a wait UI: CWork, RunInBackground, RunBehindWaitUi and
 * CImageIO each get their wait UI from the factory the fixture installs, which records every
 * WaitSpec and every Pulse, Update and WakeIdle call into one WaitRecord. CWork keeps a job's
 * failure as failed() and error() and writes one protocol line for it, while RunInBackground and
 * CImageIO raise the job's exception again in the caller. Jobs that must outlast a pulse spin on
 * the recorded counters, so they end only once the waiting side has pulsed. The ImageIO tests bind
 * the fake library in a fresh process before any image call.
 */
#include "core/work.h"

#include <gtest/gtest.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi_exception.h>

#include <test_support/fresh_process.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/qxapi_binding.h"
#include <vistaro_test/fake_installation.h>
#include "vistaro_test/protocol_lines.h"

namespace {

using vistaro::CImageIO;
using vistaro::CWork;

// What the wait dialogs of one test were asked to do.
struct WaitRecord {
    // One entry per wait UI the factory made, in order, so its size counts the waits a call
    // started.
    std::vector<vistaro::WaitSpec> specs;
    // Atomic because a job on the worker thread polls these counters while the waiting side raises
    // them.
    std::atomic<int> pulses{0};
    std::atomic<int> wakeUps{0};
    // Every percent passed to Update, in order; the last one is what the dialog showed at the end.
    std::vector<int> percents;
};

class RecordingWaitUi final : public vistaro::WaitUi {
public:
    // Holds a reference only: the fixture owns the record and outlives every UI the factory makes.
    explicit RecordingWaitUi(WaitRecord& record) : record_(record) {}
    void Pulse() override { ++record_.pulses; }
    void Update(int percent) override { record_.percents.push_back(percent); }
    void WakeIdle() override { ++record_.wakeUps; }

private:
    WaitRecord& record_;
};

class Work : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Empties the protocol so that a later TakeProtocol in the test returns only this test's
        // lines.
        vistaro_test::TakeProtocol(); // what earlier tests of the process left queued
        // Each wait asks the factory once, so every wait adds exactly one spec here.
        vistaro::SetWaitUiFactory([this](const vistaro::WaitSpec& spec) {
            record_.specs.push_back(spec);
            return std::make_unique<RecordingWaitUi>(record_);
        });
    }
    // An empty factory stops later tests from calling back into this fixture after it is
    // destroyed.
    void TearDown() override { vistaro::SetWaitUiFactory({}); }

    WaitRecord record_;
};

TEST_F(Work, ResultOfAQuickJob)
{
    // Even a job that ends at once gets one wait UI with the caller's message; a plain job's spec
    // has imageIO false.
    const CWork<unsigned> work([] { return 42u; }, "initializing API");
    EXPECT_FALSE(work.failed());
    EXPECT_EQ(work.result, 42u);
    ASSERT_EQ(record_.specs.size(), 1u);
    EXPECT_EQ(record_.specs[0].message, "initializing API");
    EXPECT_FALSE(record_.specs[0].imageIO);
    EXPECT_EQ(vistaro_test::TakeProtocol(), "");
}

TEST_F(Work, ExceptionsEndTheJobWithOneProtocolLine)
{
    // Four failing jobs of different kinds, each logging one line in this order: a standard
    // exception gives its what() text, a thrown int gives an empty error and a line without text,
    // an empty std::function fails when called, and qxapi::Exception gives its message.
    const CWork<void> disk([] { throw std::runtime_error("disk gone"); }, "job");
    EXPECT_TRUE(disk.failed());
    EXPECT_EQ(disk.error(), "disk gone") << "the text for the caller's message";
    const CWork<unsigned> number([]() -> unsigned { throw 5; }, "job");
    EXPECT_TRUE(number.failed());
    EXPECT_EQ(number.error(), "");
    EXPECT_TRUE(CWork<void>(std::function<void()>(), "job").failed());
    const CWork<unsigned> data([]() -> unsigned { throw qxapi::Exception("no data"); }, "job");
    EXPECT_TRUE(data.failed());
    EXPECT_EQ(data.error(), "no data");
    EXPECT_EQ(vistaro_test::TakeProtocol(), "Exception in background process: disk gone.\n"
                          "Exception in background process.\n"
                          "Exception in background process: bad_function_call.\n"
                          "Exception in background process: no data.\n");
}

TEST_F(Work, LongJobsPulseEveryTenthStepAndTheUnsignedVariantWakesIdle)
{
    // Builds a job that spins until the wait UI has been pulsed count times; if the waiting side
    // never pulses while the job runs, the test hangs instead of failing.
    const auto until_pulses = [this](int count) {
        return [this, count] {
            while (record_.pulses < count)
                std::this_thread::yield();
        };
    };
    // The void variant pulses but never calls WakeIdle.
    CWork<void> quiet(until_pulses(2), "void job");
    EXPECT_GE(record_.pulses, 2);
    EXPECT_EQ(record_.wakeUps, 0);

    // Resets the shared counter so the second job waits for pulses of its own.
    record_.pulses = 0;
    CWork<unsigned> waking([&] { until_pulses(2)(); return 0u; }, "unsigned job");
    EXPECT_GE(record_.pulses, 2);
    // The unsigned variant calls WakeIdle once for each pulse.
    EXPECT_EQ(record_.wakeUps, record_.pulses);
}

TEST_F(Work, RunInBackgroundRaisesTheJobsExceptionAsItWasThrown)
{
    // Written on the worker and read here after RunInBackground has returned.
    std::thread::id worker;
    vistaro::RunInBackground([&worker] { worker = std::this_thread::get_id(); }, "please wait, cropping image");
    EXPECT_NE(worker, std::this_thread::get_id()) << "on a worker thread";
    ASSERT_EQ(record_.specs.size(), 1u);
    EXPECT_EQ(record_.specs[0].message, "please wait, cropping image");
    EXPECT_FALSE(record_.specs[0].imageIO);

    try {
        // The exception reaches the caller with its own type, message and code, and no protocol
        // line is written.
        vistaro::RunInBackground([] { throw IImageManager::Exception("unknown image handle", 5); }, "job");
        ADD_FAILURE() << "not raised";
    } catch (const IImageManager::Exception& error) {
        EXPECT_EQ(error.message, "unknown image handle");
        EXPECT_EQ(error.code, 5);
    }
    EXPECT_EQ(vistaro_test::TakeProtocol(), "") << "raised, not logged";
}

// A wait UI that fails at its first pulse.
class FailingWaitUi final : public vistaro::WaitUi {
public:
    // Lets the job see that the UI has failed, so it can end afterwards.
    explicit FailingWaitUi(std::atomic<bool>& pulsed) : pulsed_(pulsed) {}
    void Pulse() override
    {
        pulsed_ = true;
        throw std::runtime_error("no dialog");
    }
    void Update(int) override {}
    void WakeIdle() override {}

private:
    std::atomic<bool>& pulsed_;
};

TEST_F(Work, AFailingWaitUiLeavesAfterTheWorkerHasEnded)
{
    std::atomic<bool> pulsed{false};
    // Replaces the fixture's recording factory for this test; TearDown still resets it.
    vistaro::SetWaitUiFactory(
        [&pulsed](const vistaro::WaitSpec&) { return std::make_unique<FailingWaitUi>(pulsed); });
    bool ended = false;
    // The job ends only after Pulse has thrown; ended being true once the exception arrives shows
    // the worker was joined first, without which the job would outlive the locals it references.
    EXPECT_THROW(vistaro::RunBehindWaitUi(
                     {"job", false},
                     [&] {
                         while (!pulsed)
                             std::this_thread::yield();
                         ended = true;
                     },
                     false, nullptr),
                 std::runtime_error);
    EXPECT_TRUE(ended) << "joined before the exception left";
}

// CImageIO against the fake library's image manager, bound in a fresh
// process.
class ImageIO : public Work {
protected:
    // Each ImageIO test gets a fake installation before its body runs.
    vistaro_test::Installation installation_ = vistaro_test::Installation::Of("ok");
};

TEST_F(ImageIO, LoadShowsTheTruncatedPercentage)
{
    // The library is bound once per process, so each test binds it in a process of its own.
    test_support::in_fresh_process([this] {
        vistaro::PreloadInstalledQxapi();
        // Mode 0 loads and shows "loading image" with imageIO set; the fake manager is expected to
        // return handle 7.
        const CImageIO io(0, "scan.tif", 0);
        EXPECT_EQ(io.handle, 7u);
        ASSERT_EQ(record_.specs.size(), 1u);
        EXPECT_EQ(record_.specs[0].message, "loading image");
        EXPECT_TRUE(record_.specs[0].imageIO);
        ASSERT_FALSE(record_.percents.empty());
        // The last percent must be the truncated value, 99, not rounded up.
        EXPECT_EQ(record_.percents.back(), 99);
    });
}

TEST_F(ImageIO, WorkerErrorsAreRaisedAgainByKind)
{
    test_support::in_fresh_process([this] {
        vistaro::PreloadInstalledQxapi();
        try {
            // The error kind depends on the file: an unknown extension raises
            // IImageManager::Exception with its code, another file raises qxapi::Exception with
            // code -1.
            CImageIO(0, "scan.xyz", 0);
            ADD_FAILURE() << "nothing thrown";
        } catch (const IImageManager::Exception& error) {
            EXPECT_EQ(error.message, "Unknown image format! File extension must match.");
            EXPECT_EQ(error.code, 8);
        }
        try {
            CImageIO(0, "odd.tif", 0);
            ADD_FAILURE() << "nothing thrown";
        } catch (const qxapi::Exception& error) {
            EXPECT_EQ(error.message, "Fixme: unknown exception in thread");
            EXPECT_EQ(error.code, -1);
        }
        // Both calls pass 3 as the third argument, mode 0 reading and mode 1 saving; catching
        // qxapi::Exception first fails the test if the error arrives as that kind instead of a
        // plain standard exception.
        for (const auto& [mode, path, text] : {std::tuple{0, "std.tif", "read failed"},
                                               std::tuple{1, "out.tif", "fake library failure"}}) {
            try {
                CImageIO(mode, path, 3);
                ADD_FAILURE() << "nothing thrown";
            } catch (const qxapi::Exception&) {
                ADD_FAILURE() << "a plain standard exception expected";
            } catch (const std::exception& error) {
                EXPECT_EQ(std::string(error.what()), text);
            }
        }
        // The saving call of mode 1 was the last wait and carries its own message.
        EXPECT_EQ(record_.specs.back().message, "saving image");
    });
}

} // namespace
