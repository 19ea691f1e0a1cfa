/*
 * Checks the settings that TrackNetworkModelManager keeps as TNSettings records, each found by a
 * key and a category. The tests write and read through the fixture's manager, and save before they
 * query the table with sqlite(), which sees only what has reached the store. The first test needs
 * no store and pins the index computed from key and category. The others cover colliding indexes,
 * conversion between kinds of value, rewriting of equal values and removal.
 */
#include "TNStoreFixture.h"

#include "Platform/Foundation/Date.h"

namespace TrackNetworkModelManagerSettingsTests {

using SettingsTest = TNStoreFixture;

// The index starts at 5381 and, for each character of key, underscore and category in turn,
// multiplies by 33 and adds the character's code. The underscore is hashed even when both parts
// are empty, so that case gives 5381 * 33 + 95 = 177668.
TEST(SettingsIndexTest, isTheDjb2HashOfKeyUnderscoreCategory)
{
    const struct
    {
        const char *key;
        const char *category;
        quint64 index;
    } cases[] = {
        {"", "", 177668},                            // 5381 * 33 + '_'
        {"a", "", (5381ull * 33 + 'a') * 33 + '_'},
        {"", "b", (5381ull * 33 + '_') * 33 + 'b'},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(TrackNetworkModelManager::settingsIndex(QString::fromLatin1(entry.key), QString::fromLatin1(entry.category)),
                  entry.index);
}

TEST_F(SettingsTest, keysAndCategoriesThatJoinToOneTextStayTwoSettings)
{
    const QString k = QStringLiteral("k"), kx = QStringLiteral("k_x"), c = QStringLiteral("c"), xc = QStringLiteral("x_c");
    // Both pairs join to k_x_c, so a lookup by index alone could return the wrong record. The
    // assertion guards the test itself: without the collision the checks below would prove
    // nothing.
    ASSERT_EQ(TrackNetworkModelManager::settingsIndex(kx, c), TrackNetworkModelManager::settingsIndex(k, xc));
    manager->setString(QStringLiteral("first"), kx, c);
    manager->setString(QStringLiteral("second"), k, xc);
    platform::Error error;
    ASSERT_TRUE(manager->save(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(manager->stringForKey(kx, c), QStringLiteral("first"));
    EXPECT_EQ(manager->stringForKey(k, xc), QStringLiteral("second"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM TNSettings")), QStringLiteral("2"));
}

TEST_F(SettingsTest, valuesReadBackByKind)
{
    const QString category = QStringLiteral("migration");
    manager->setInteger(9, QStringLiteral("version"), category);
    EXPECT_EQ(manager->integerForKey(QStringLiteral("version"), category), 9);
    EXPECT_EQ(manager->integerForKey(QStringLiteral("missing"), category), 0);
    // Integer 0 is also the answer for a missing setting, so absence shows only in the invalid
    // variant or the empty date.
    EXPECT_FALSE(manager->numberForKey(QStringLiteral("missing"), category).isValid());
    EXPECT_FALSE(manager->dateForKey(QStringLiteral("missing"), category));

    manager->setNumber(2.5, QStringLiteral("ratio"), category);
    EXPECT_EQ(manager->numberForKey(QStringLiteral("ratio"), category).metaType().id(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(manager->numberForKey(QStringLiteral("ratio"), category).toDouble(), 2.5);
    manager->setString(QStringLiteral("not a number"), QStringLiteral("junk"), category);
    EXPECT_EQ(manager->integerForKey(QStringLiteral("junk"), category), 0);

    // The fraction .125 is a power of two and exact in a double, so a difference after reading
    // back would come from storage and not from the literal.
    const platform::Date when(725000000.125);
    manager->setDate(when, QStringLiteral("lastDate"), category);
    platform::Error error;
    ASSERT_TRUE(manager->save(&error));
    // Reset drops the objects the context holds, so the date has to come from the store and not
    // from memory. That is why the save comes first.
    context->reset();
    ASSERT_TRUE(manager->dateForKey(QStringLiteral("lastDate"), category));
    EXPECT_DOUBLE_EQ(manager->dateForKey(QStringLiteral("lastDate"), category)->timeIntervalSinceReferenceDate(), 725000000.125);
    EXPECT_EQ(sqlite(QStringLiteral("SELECT value FROM TNSettings WHERE key = 'version'")), QStringLiteral("9"));
}

TEST_F(SettingsTest, anEqualNumberKeepsTheRecordWhileAStringIsAlwaysRewritten)
{
    const QString key = QStringLiteral("version"), category = QStringLiteral("migration");
    manager->setInteger(9, key, category);
    auto record = manager->settingObjectForKey(key, category);
    ASSERT_TRUE(record);
    const platform::Date stamp(1000);
    record->setValueForKey(QVariant::fromValue(stamp), QStringLiteral("creationDate"));
    // 9.0 equals the stored 9, so the record is left alone and the planted creation date survives.
    // The string written next has the same text, yet it replaces the date.
    manager->setNumber(9.0, key, category);
    EXPECT_EQ(record->valueForKey(QStringLiteral("creationDate")).value<platform::Date>(), stamp);
    manager->setString(QStringLiteral("9"), key, category);
    EXPECT_NE(record->valueForKey(QStringLiteral("creationDate")).value<platform::Date>(), stamp);
}

TEST_F(SettingsTest, removingTakesOneSettingOrACategory)
{
    for (const char *key : {"a", "b"})
        manager->setString(QStringLiteral("v"), QString::fromLatin1(key), QStringLiteral("TNCloudKitModelAdapter"));
    manager->setString(QStringLiteral("v"), QStringLiteral("a"), QStringLiteral("migration"));
    // Key a exists in both categories; removing it from one must leave the other in place.
    manager->removeSettingForKey(QStringLiteral("a"), QStringLiteral("migration"));
    EXPECT_TRUE(manager->stringForKey(QStringLiteral("a"), QStringLiteral("migration")).isNull());
    EXPECT_EQ(manager->stringForKey(QStringLiteral("a"), QStringLiteral("TNCloudKitModelAdapter")), QStringLiteral("v"));
    manager->removeAllSettingsForCategory(QStringLiteral("TNCloudKitModelAdapter"));
    EXPECT_TRUE(manager->stringForKey(QStringLiteral("b"), QStringLiteral("TNCloudKitModelAdapter")).isNull());
}

} // namespace TrackNetworkModelManagerSettingsTests
