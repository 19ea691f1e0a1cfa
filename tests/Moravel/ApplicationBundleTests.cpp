#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

// The application's static library must bring its resources and information dictionary into
// the program that links it. (The shared libraries register theirs when they are loaded.)
TEST(ApplicationBundles, ApplicationBundleIsLinkedIn)
{
    const platform::Bundle &bundle = platform::Bundle::named("Moravel");
    EXPECT_EQ(bundle.bundleIdentifier(), "com.halvern.Moravel");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(platform::Bundle::NameKey).toString(), "Moravel");
}
