/*
 * Expects isRunningTests() to be true within the test program itself.
 */
#include "UXEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(UXEnvironmentTest, TestsRunUnderTheHarness)
{
    EXPECT_TRUE(isRunningTests());
}

} // namespace
