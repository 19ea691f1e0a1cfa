// The platform layer is one shared library: every deliverable registers its classes in, and
// looks them up from, the same process-wide registry, whichever library asks.

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Object.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

std::string libraryDefining(const void *address)
{
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

} // namespace

TEST(PlatformSharing, RegistryLivesInThePlatformLibraryAlone)
{
    const auto lookup = &platform::ClassRegistry::classNamed;
    const std::string library = libraryDefining(reinterpret_cast<const void *>(lookup));
    EXPECT_NE(library.find("libPlatform.so"), std::string::npos) << library;
}

TEST(PlatformSharing, ClassesOfEveryLibraryMeetInOneRegistry)
{
    // HVArrayController is registered by HVKitCore over the platform's array controller;
    // HVValueController by MRKit over its own HVController.
    const platform::ClassInfo *arrayController = platform::ClassRegistry::classNamed(QStringLiteral("HVArrayController"));
    ASSERT_NE(arrayController, nullptr);
    ASSERT_NE(arrayController->superclass(), nullptr);
    EXPECT_EQ(arrayController->superclass(), platform::ClassRegistry::classNamed(QStringLiteral("NSArrayController")));

    const auto object = platform::ClassRegistry::createObject(QStringLiteral("HVValueController"));
    ASSERT_TRUE(object);
    const platform::ClassInfo &cls = platform::ClassRegistry::classOfObject(*object);
    EXPECT_EQ(&cls, platform::ClassRegistry::classNamed(QStringLiteral("HVValueController")));
    EXPECT_TRUE(cls.isSubclassOf(QStringLiteral("HVController")));
    EXPECT_EQ(cls.classChain().last(), &platform::ClassRegistry::rootClass());
}
