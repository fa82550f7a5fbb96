// A protocol window stand-in for tests: records what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/protocol.h"

namespace vistaro_test {

struct ProtocolLines final : vistaro::ProtocolView {
    std::string text;
    int scrolls = 0;
    int repaints = 0;
    void AppendRaw(const std::string& utf8) override { text += utf8; }
    void ScrollToEnd() override { ++scrolls; }
    void Repaint() override { ++repaints; }
};

// Everything g_protocol holds queued, taken out of it.
inline std::string TakeProtocol()
{
    ProtocolLines lines;
    vistaro::g_protocol.Flush(lines);
    return lines.text;
}

// Empties g_protocol before every test, whatever earlier tests left in it:
// the mains of the desktop test binaries install it.
class EmptyProtocolBeforeEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { TakeProtocol(); }
};

} // namespace vistaro_test
