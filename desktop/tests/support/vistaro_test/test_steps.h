// Tells the watcher of a test process's limit (test_limit.h) which test
// runs, and when the tests have ended.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vistaro_test/test_limit.h"

namespace vistaro_test {

class TestSteps final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        SetProcessStep(std::string("the test ") + test.test_suite_name() + "." + test.name());
    }
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        SetProcessStep(std::string("after the test ") + test.test_suite_name() + "." + test.name());
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { SetProcessStep("its end: after its tests"); }
};

} // namespace vistaro_test
