#include <gtest/gtest.h>

#include "base/winapi.h"
#include "support.h"

int main(int argc, char** argv)
{
    // No test may ever wait on a modal box, also outside the fixture.
    win.MessageBoxExW = recordBox;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    return RUN_ALL_TESTS();
}
