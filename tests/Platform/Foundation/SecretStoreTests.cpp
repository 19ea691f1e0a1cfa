#include "Platform/Foundation/SecretStore.h"

#include <gtest/gtest.h>

using platform::Error;
using platform::SecretStore;

TEST(SecretStore, MemoryStoreKeepsSecretsPerServiceAndAccount)
{
    platform::MemorySecretStore store;
    Error error;
    EXPECT_FALSE(store.readPassword("svc", "ann", &error).has_value());
    EXPECT_EQ(error.domain(), SecretStore::ErrorDomain);
    EXPECT_EQ(error.code(), SecretStore::NotFound);

    ASSERT_TRUE(store.writePassword("svc", "ann", "s3cret"));
    ASSERT_TRUE(store.writePassword("svc", "bob", "other"));
    ASSERT_TRUE(store.writePassword("svc", "ann", "changed"));
    EXPECT_EQ(store.readPassword("svc", "ann"), QStringLiteral("changed"));
    EXPECT_EQ(store.readPassword("svc", "bob"), QStringLiteral("other"));
    EXPECT_FALSE(store.readPassword("other", "ann").has_value());

    EXPECT_TRUE(store.deletePassword("svc", "ann"));
    EXPECT_TRUE(store.deletePassword("svc", "ann")) << "deleting what is gone succeeds";
    EXPECT_FALSE(store.readPassword("svc", "ann").has_value());
}

// Test machines run no secret service: the system store must say it cannot keep the secret,
// without falling back to a plain file, and the error must not carry the secret.
TEST(SecretStore, SystemStoreWithoutSecretServiceReportsAnError)
{
#if defined(__SANITIZE_THREAD__)
    // QtKeychain talks to D-Bus on a thread of Qt's own; Qt is not built with the sanitizer,
    // which therefore reports Qt's hand-over of posted events between its threads as races.
    GTEST_SKIP() << "runs only Qt's D-Bus threads, which ThreadSanitizer cannot follow";
#endif
    platform::KeychainSecretStore store;
    Error error;
    const bool written = store.writePassword("moravel-test", "ann", "do-not-leak", &error);
    if (written) {
        store.deletePassword("moravel-test", "ann");
        GTEST_SKIP() << "a secret service is running here";
    }
    EXPECT_EQ(error.domain(), SecretStore::ErrorDomain);
    EXPECT_NE(error.code(), SecretStore::NotFound);
    EXPECT_FALSE(error.description().contains("do-not-leak"));

    Error readError;
    EXPECT_FALSE(store.readPassword("moravel-test", "ann", &readError).has_value());
    EXPECT_FALSE(readError.isNull());
}

TEST(SecretStore, SharedStoreCanBeReplaced)
{
    auto memory = std::make_shared<platform::MemorySecretStore>();
    SecretStore::setShared(memory);
    SecretStore::shared().writePassword("svc", "ann", "pw");
    EXPECT_EQ(memory->readPassword("svc", "ann"), QStringLiteral("pw"));
    SecretStore::setShared(nullptr);
    EXPECT_NE(&SecretStore::shared(), memory.get());
}
