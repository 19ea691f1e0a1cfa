/*
 * Checks when a setting counts as changed against an earlier snapshot of the defaults: when its
 * value differs, when it has been removed, or when there is no snapshot at all.
 */
#include "UserDefaults+HVKitAdditions.h"

#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

TEST(UserDefaultsHVKitAdditionsTests, ComparesASettingWithTheSnapshot)
{
    auto &defaults = platform::UserDefaults::standard();
    const QString key = QStringLiteral("HVKitAdditionsTests setting");
    const QString absent = QStringLiteral("HVKitAdditionsTests absent");
    defaults.setObject(QStringLiteral("metric"), key);
    // The snapshot is a value of its own and keeps "metric" while the defaults move on below.
    const QVariantMap snapshot = defaults.dictionaryRepresentation();

    EXPECT_FALSE(HVKitAdditions::hasChangesToDefaults(snapshot, key));
    EXPECT_TRUE(HVKitAdditions::hasChangesToDefaults(std::nullopt, key));
    // An empty key is never reported as a change here, even with a snapshot present.
    EXPECT_FALSE(HVKitAdditions::hasChangesToDefaults(snapshot, QString()));
    // Neither the snapshot nor the defaults hold the key: reported as a change.
    EXPECT_TRUE(HVKitAdditions::hasChangesToDefaults(snapshot, absent));

    defaults.setObject(QStringLiteral("imperial"), key);
    EXPECT_TRUE(HVKitAdditions::hasChangesToDefaults(snapshot, key));
    // Removal counts as a change too, and leaves the shared defaults without the test's key.
    defaults.removeObjectForKey(key);
    EXPECT_TRUE(HVKitAdditions::hasChangesToDefaults(snapshot, key));
}
