// The main of the core and library tests: every test starts with an empty
// protocol.
#include <gtest/gtest.h>

#include "vistaro_test/protocol_lines.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new vistaro_test::EmptyProtocolBeforeEachTest);
    return RUN_ALL_TESTS();
}
