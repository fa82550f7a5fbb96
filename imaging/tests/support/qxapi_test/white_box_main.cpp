// The main of the white-box binaries: every test starts from the library's
// state at load, whatever ran before it in the process, so a binary passes
// run whole, in shards or in any order.
#include <gtest/gtest.h>

#include "qxapi_test/library_state.h"

namespace {

class ResetBeforeEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { library_state::ResetToLoad(); }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
    return RUN_ALL_TESTS();
}
