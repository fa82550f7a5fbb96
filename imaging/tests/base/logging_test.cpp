#include "base/logging.h"

#include <qxapi/qxapi_base.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
using qxapi::LogMessage;

constexpr auto DeliveryTimeout = std::chrono::seconds(10);

struct Delivery {
    int sink;
    unsigned level;
    std::string text;
    bool operator==(const Delivery&) const = default;
};

void PrintTo(const Delivery& d, std::ostream* os)
{
    *os << "sink " << d.sink << " level " << d.level << " \"" << d.text << '"';
}

// Every line any test sink receives, in order of arrival.
class Deliveries {
public:
    void Add(int sink, unsigned level, const char* text)
    {
        std::lock_guard lock(mutex_);
        lines_.push_back({sink, level, text});
        arrived_.notify_all();
    }

    // Waits until the sink has received text; false on timeout.
    bool WaitFor(int sink, const std::string& text)
    {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, DeliveryTimeout, [&] {
            for (const Delivery& d : lines_)
                if (d.sink == sink && d.text == text)
                    return true;
            return false;
        });
    }

    void Clear()
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

    std::vector<Delivery> Of(int sink)
    {
        std::lock_guard lock(mutex_);
        std::vector<Delivery> result;
        for (const Delivery& d : lines_)
            if (d.sink == sink)
                result.push_back(d);
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Delivery> lines_;
};

Deliveries Received;

template <int Id>
void Sink(unsigned level, const char* text)
{
    Received.Add(Id, level, text);
}

// Takes every line. Lines are handled one at a time, so once the probe has
// the level-0 drain line, every line queued before it has been handed to
// every sink (sinks at the default level never see the drain line).
constexpr int Probe = 0;
const std::string Drained = "drained";

void AddProbe()
{
    QVEX_AddLogSinkFunction(&Sink<Probe>);
    QVEX_SetLogLevel(&Sink<Probe>, 0);
}

void Drain()
{
    LogMessage(0, Drained);
    ASSERT_TRUE(Received.WaitFor(Probe, Drained));
}

struct LevelCase {
    int sink_level; // negative: the level a sink gets when registered
    int line_level;
    bool delivered;
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << "sink " << c.sink_level << " line " << c.line_level;
}

// Each test sees only the lines of its own sinks (the library's log is
// reset before each test by the binary's main).
class Logging : public ::testing::Test {
protected:
    Logging() { Received.Clear(); }
};

class SinkLevel : public ::testing::TestWithParam<LevelCase> {
protected:
    SinkLevel() { Received.Clear(); }
};

TEST_P(SinkLevel, LineReachesSinkWhenItsLevelIsAtLeastTheSinks)
{
    const LevelCase& c = GetParam();
    QVEX_AddLogSinkFunction(&Sink<1>);
    if (c.sink_level >= 0)
        QVEX_SetLogLevel(&Sink<1>, static_cast<unsigned>(c.sink_level));
    AddProbe();
    qxapi::StartLoggingThread();

    LogMessage(c.line_level, "line");
    Drain();

    const bool got = !Received.Of(1).empty() && Received.Of(1).front() == Delivery{1, unsigned(c.line_level), "line"};
    EXPECT_EQ(got, c.delivered);
}

INSTANTIATE_TEST_SUITE_P(Levels, SinkLevel,
                         ::testing::Values(LevelCase{-1, 3, false}, LevelCase{-1, 4, true}, LevelCase{-1, 5, true},
                                           LevelCase{3, 3, true}, LevelCase{0, 0, true}, LevelCase{5, 4, false},
                                           LevelCase{5, 5, true}));

// Lines reach the sinks without a trailing line end, whether or not their
// callers ended them with one; nothing is added, line ends inside stay.
TEST_F(Logging, LinesQueuedBeforeTheThreadStartsArriveInOrderWithoutAdditionsOrTrailingLineEnds)
{
    EXPECT_FALSE(qxapi::LoggingActive);
    LogMessage(4, "first\n");
    LogMessage(4, "second");
    LogMessage(5, "third\r\n\n");
    LogMessage(4, "two\n\tlines");
    LogMessage(4, "\n");
    AddProbe();

    qxapi::StartLoggingThread();
    EXPECT_TRUE(qxapi::LoggingActive);
    Drain();

    const std::vector<Delivery> want = {{Probe, 4, "first"},        {Probe, 4, "second"}, {Probe, 5, "third"},
                                        {Probe, 4, "two\n\tlines"}, {Probe, 4, ""},       {Probe, 0, Drained}};
    EXPECT_EQ(Received.Of(Probe), want);
}

TEST_F(Logging, LinesAfterStopWaitForTheNextStart)
{
    AddProbe();
    qxapi::StartLoggingThread();
    Drain();
    qxapi::StopLoggingThread();
    EXPECT_TRUE(qxapi::LoggingActive);

    LogMessage(4, "while stopped");
    qxapi::StartLoggingThread();
    LogMessage(4, "after restart");
    ASSERT_TRUE(Received.WaitFor(Probe, "after restart"));

    const std::vector<Delivery> want = {
        {Probe, 0, Drained}, {Probe, 4, "while stopped"}, {Probe, 4, "after restart"}};
    EXPECT_EQ(Received.Of(Probe), want);
}

TEST(SinkRegistry, LevelsOfRegisteredAndUnknownSinks)
{
    EXPECT_EQ(QVEX_GetLogLevel(&Sink<1>), 0u);
    QVEX_SetLogLevel(&Sink<1>, 2);
    EXPECT_EQ(QVEX_GetLogLevel(&Sink<1>), 0u) << "setting a level does not register";
    QVEX_RemoveLogSinkFunction(&Sink<1>);

    QVEX_AddLogSinkFunction(&Sink<1>);
    EXPECT_EQ(QVEX_GetLogLevel(&Sink<1>), 4u);
    QVEX_SetLogLevel(&Sink<1>, 0);
    EXPECT_EQ(QVEX_GetLogLevel(&Sink<1>), 0u);
    QVEX_AddLogSinkFunction(&Sink<1>);
    EXPECT_EQ(QVEX_GetLogLevel(&Sink<1>), 4u) << "adding again resets the level";

    QVEX_RemoveLogSinkFunction(&Sink<1>);
    EXPECT_EQ(QVEX_GetLogLevel(&Sink<1>), 0u);

    EXPECT_EQ(QVEX_AddLogSinkFunction(nullptr), 0);
    EXPECT_EQ(QVEX_SetLogLevel(nullptr, 3), 0);
    EXPECT_EQ(QVEX_GetLogLevel(nullptr), 0u);
}

TEST_F(Logging, SinkAddedTwiceGetsEachLineOnce)
{
    QVEX_AddLogSinkFunction(&Sink<1>);
    QVEX_AddLogSinkFunction(&Sink<1>);
    AddProbe();
    qxapi::StartLoggingThread();
    LogMessage(4, "once");
    Drain();
    EXPECT_EQ(Received.Of(1), (std::vector<Delivery>{{1, 4, "once"}}));
}

TEST_F(Logging, RemovedSinkGetsNothingMore)
{
    QVEX_AddLogSinkFunction(&Sink<1>);
    AddProbe();
    qxapi::StartLoggingThread();
    LogMessage(4, "before");
    ASSERT_TRUE(Received.WaitFor(1, "before"));
    QVEX_RemoveLogSinkFunction(&Sink<1>);
    LogMessage(4, "after");
    Drain();
    EXPECT_EQ(Received.Of(1), (std::vector<Delivery>{{1, 4, "before"}}));
}

// Calls back into the library from inside its call: the sink lock is
// recursive and LogMessage takes only the queue lock.
void ReentrantSink(unsigned level, const char* text)
{
    const unsigned own = QVEX_GetLogLevel(&ReentrantSink);
    QVEX_SetLogLevel(&ReentrantSink, own);
    if (std::string(text) == "outer")
        LogMessage(4, "inner");
    Received.Add(2, level, text);
}

TEST_F(Logging, SinkThatCallsIntoTheLibraryDoesNotDeadlock)
{
    QVEX_AddLogSinkFunction(&ReentrantSink);
    qxapi::StartLoggingThread();
    LogMessage(4, "outer");
    ASSERT_TRUE(Received.WaitFor(2, "inner"));
    EXPECT_EQ(Received.Of(2), (std::vector<Delivery>{{2, 4, "outer"}, {2, 4, "inner"}}));
}

void ThrowingSink(unsigned level, const char* text)
{
    Received.Add(3, level, text);
    throw std::runtime_error("sink failed");
}

TEST_F(Logging, ThrowingSinkLosesOnlyItsCallAndTheThreadGoesOn)
{
    QVEX_AddLogSinkFunction(&ThrowingSink);
    QVEX_AddLogSinkFunction(&Sink<1>);
    AddProbe();
    qxapi::StartLoggingThread();
    LogMessage(4, "one");
    LogMessage(4, "two");
    Drain();

    EXPECT_EQ(Received.Of(1), (std::vector<Delivery>{{1, 4, "one"}, {1, 4, "two"}}));
    EXPECT_EQ(Received.Of(3), (std::vector<Delivery>{{3, 4, "one"}, {3, 4, "two"}}));
}

// Replaces itself by Sink<1> from inside its call.
void HandOverSink(unsigned level, const char* text)
{
    Received.Add(4, level, text);
    QVEX_RemoveLogSinkFunction(&HandOverSink);
    QVEX_AddLogSinkFunction(&Sink<1>);
}

TEST_F(Logging, SinksChangedFromInsideASinkTakeEffectWithoutBreakingDelivery)
{
    QVEX_AddLogSinkFunction(&HandOverSink);
    AddProbe();
    qxapi::StartLoggingThread();
    LogMessage(4, "one");
    ASSERT_TRUE(Received.WaitFor(Probe, "one"));
    LogMessage(4, "two");
    Drain();

    EXPECT_EQ(Received.Of(4), (std::vector<Delivery>{{4, 4, "one"}}));
    EXPECT_EQ(Received.Of(1), (std::vector<Delivery>{{1, 4, "two"}}));
}

} // namespace
