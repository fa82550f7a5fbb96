/*
 * Checks a collector of log text that accepts appends from any thread and delivers them to a
 * single registered view. Text appended before a view exists, or from another thread, is queued
 * and triggers the wake-up callback, and Flush later hands the queue to the view in order. Text
 * appended on the registering thread reaches the view at once. Other cases cover refusal of a
 * second view, each thread's order under concurrent flushing, Printf truncation, wide-text
 * conversion, mirroring to standard error and the framing of library log lines.
 */
#include "core/protocol.h"
#include "vistaro_test/protocol_lines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using vistaro::CProtocol;

using RecordingView = vistaro_test::ProtocolLines;

TEST(Protocol, GuiThreadAppendShowsAtOnceWorkerAppendAfterTheIdleFlush)
{
    CProtocol protocol;
    int wakeUps = 0;
    // Each queued append calls this once, while an append shown at once does not, as the counts 2
    // and then 3 show.
    protocol.SetWakeUp([&wakeUps] { ++wakeUps; });
    protocol.Append("before the window, ");
    protocol.Append("in order\n");
    EXPECT_EQ(wakeUps, 2);

    RecordingView view;
    // Register reports whether the view was taken. The following Flush delivers the text queued
    // before it, joined exactly as appended.
    ASSERT_TRUE(protocol.Register(view));
    protocol.Flush(view);
    EXPECT_EQ(view.text, "before the window, in order\n");

    protocol.Append("gui ");
    EXPECT_EQ(view.text, "before the window, in order\ngui ") << "shown at once, no line end added";
    EXPECT_EQ(view.repaints, 1);

    // A worker's append only queues: the view is unchanged until the next Flush, and the wake-up
    // count rises by one.
    std::thread([&protocol] { protocol.Append("worker\n"); }).join();
    EXPECT_EQ(view.text, "before the window, in order\ngui ");
    EXPECT_EQ(wakeUps, 3);
    protocol.Flush(view);
    EXPECT_EQ(view.text, "before the window, in order\ngui worker\n");

    const int scrolls = view.scrolls;
    protocol.Flush(view);
    EXPECT_EQ(view.scrolls, scrolls) << "an empty queue changes nothing";
}

TEST(Protocol, OneViewAtATimeAndUnregisteredViewsGetNothing)
{
    CProtocol protocol;
    RecordingView first, second;
    EXPECT_TRUE(protocol.Register(first));
    // A second view is refused while the first is registered.
    EXPECT_FALSE(protocol.Register(second));
    protocol.Unregister(first);
    // No view is registered now, so the text is queued and reaches only the next view that
    // flushes.
    protocol.Append("queued\n");
    EXPECT_EQ(first.text, "");
    EXPECT_TRUE(protocol.Register(second));
    protocol.Flush(second);
    EXPECT_EQ(second.text, "queued\n");
}

TEST(Protocol, EveryThreadsOrderSurvivesAConcurrentFlush)
{
    constexpr int Threads = 4;
    constexpr int Lines = 2000;
    CProtocol protocol;
    RecordingView view;
    protocol.Register(view);
    std::atomic<bool> done{false};
    // Flushes continuously while the writers run, so delivery interleaves with appends.
    std::thread flusher([&] {
        while (!done)
            protocol.Flush(view);
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&protocol, t] {
            for (int n = 0; n < Lines; ++n)
                protocol.Append(std::to_string(t) + ":" + std::to_string(n) + "\n");
        });
    for (std::thread& writer : writers)
        writer.join();
    done = true;
    flusher.join();
    // Picks up anything appended after the flusher's last pass.
    protocol.Flush(view);

    // next[t] is the number expected next from thread t. Lines of different threads may
    // interleave, but each thread's must run 0, 1, 2 and so on, with no gaps or repeats.
    std::vector<int> next(Threads, 0);
    std::size_t at = 0;
    int lines = 0;
    while (at < view.text.size()) {
        const std::size_t end = view.text.find('\n', at);
        // Every line must end in a newline, so no line was split across flushes.
        ASSERT_NE(end, std::string::npos);
        const std::string line = view.text.substr(at, end - at);
        const int t = std::stoi(line.substr(0, line.find(':')));
        EXPECT_EQ(std::stoi(line.substr(line.find(':') + 1)), next[t]++) << line;
        at = end + 1;
        ++lines;
    }
    EXPECT_EQ(lines, Threads * Lines);
}

TEST(Protocol, PrintfCutsAt2047AndWideTextIsUtf8)
{
    CProtocol protocol;
    RecordingView view;
    // The formatted text is 3002 characters, 3000 x's plus "|5", and only the first 2047 are kept,
    // so "|5" is lost too. The view receives it by Flush without having been registered.
    protocol.Printf("%s|%d", std::string(3000, 'x').c_str(), 5);
    protocol.Flush(view);
    EXPECT_EQ(view.text, std::string(2047, 'x'));

    view.text.clear();
    // The three characters take two, three and four UTF-8 bytes.
    protocol.AppendWide(L"\u00e9\u20ac\U0001F600\n");
    protocol.Flush(view);
    EXPECT_EQ(view.text, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n");
}

TEST(Protocol, MirrorCopiesEveryTextToStandardError)
{
    CProtocol protocol;
    // While on, appends from any thread are copied, the worker's included; after SetMirror(false)
    // nothing more is copied.
    protocol.SetMirror(true);
    ::testing::internal::CaptureStderr();
    protocol.Append("Init ");
    std::thread([&protocol] { protocol.Append("complete.\n"); }).join();
    protocol.SetMirror(false);
    protocol.Append("not mirrored\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Init complete.\n");
}

TEST(Protocol, LibraryLinesAreFramed)
{
    // Each line gets a prefix and a newline, and the level does not appear. A null text gives a
    // framed empty line.
    vistaro::ApiLogSink(4, "QxApi init complete");
    vistaro::ApiLogSink(0, nullptr);
    EXPECT_EQ(vistaro_test::TakeProtocol(), "[QXAPI] QxApi init complete\n[QXAPI] \n");
}

} // namespace
