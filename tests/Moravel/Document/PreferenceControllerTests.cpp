/*
 * Checks the preference defaults that PreferenceController registers, the migration of stored
 * preferences by version, and the reset. The migration tests fill the persistent domain with one
 * key per step, run the migration and look at which keys survive. They read the persistent domain
 * directly, since an ordinary lookup would also find registered defaults. All of this works on the
 * process-wide user defaults and default locale, so each test has to put back what it changed
 * there.
 */
#include "Document/PreferenceController.h"

#include "GeoTileURLBuilder.h"
#include "MapBoxTopoGeoSource.h"
#include "OpenStreetMapGeoSource.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"

#include "TestSupport.h"
#include "UserDefaultScope.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace PreferenceControllerTests {

// The migration writes this key rather than removing it, so it is not among StepKeys and TearDown
// names it separately.
const QString TileSourceKey = QStringLiteral("MRMapOpenStreetMapTileSource");
const QString ForceKey = QStringLiteral("MRMapForceOpenStreetMapTileSource");

// Keys that each step of the migration removes, one per step, stored before a migration.
const QStringList StepKeys{
    QStringLiteral("MRRoutesTableViewSortOrder"),                            // v <= 2 (and 3)
    QStringLiteral("NSTableView Columns DiaryBrowser"),                      // v = 3
    QStringLiteral("NSToolbar Configuration My Document Toolbar Identifier"), // v = 4, 5
    QStringLiteral("MRBaseSpeed"),                                           // v = 6
    ForceKey,                                                                // v = 7
    QStringLiteral("MRSUM"),                                                 // v = 8
    MRAtStartupOpenLastDocumentKey,                                          // v = 9
    QStringLiteral("MRRunLogSplitView"),                                     // v = 10 (and 6)
};

class PreferenceMigrationTest : public ::testing::Test
{
protected:
    // The migration test also calls this at the start of each case, so that no key or version left
    // by the case before takes part in the next.
    void TearDown() override
    {
        for (const QString &key : StepKeys + QStringList{TileSourceKey, PreferenceController::PreferencesVersionKey})
            defaults().removeObjectForKey(key);
    }
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standard(); }
};

TEST_F(PreferenceMigrationTest, eachStoredVersionRunsItsStepsAndAllAfterIt)
{
    // Asked of the source itself instead of written out, so the test does not depend on how the
    // identifier is spelled.
    const QString standard = OpenStreetMapGeoSource::sharedGeoSource()->identifier();
    // The fine-line style's address ships without its style: the standard map stands in for it.
    const QString fineLine = standard;
    struct Case
    {
        const char *name;
        QVariant version; // invalid: nothing stored
        bool force;
        // Listed in the order of StepKeys, because the survivors are gathered in that order and
        // compared as a list.
        QStringList kept;
        QString tileSource; // null: not written
    };
    // A stored version skips the steps before it and runs its own and the later ones. Version 7
    // therefore keeps the first four keys and loses the rest, and version 9 keeps six and loses
    // the last two. From 11 on nothing is removed. The tile source is written up to version 7 in
    // these cases and left alone from 9.
    const Case cases[] = {
        {"nothing stored", QVariant(), false, {}, fineLine},
        {"version 0", qint64(0), false, {}, fineLine},
        {"version 7 with the force flag", qint64(7), true,
         {StepKeys[0], StepKeys[1], StepKeys[2], StepKeys[3]}, standard},
        {"version 7 without it", qint64(7), false, {StepKeys[0], StepKeys[1], StepKeys[2], StepKeys[3]}, fineLine},
        {"version 9", qint64(9), false, {StepKeys[0], StepKeys[1], StepKeys[2], StepKeys[3], StepKeys[4], StepKeys[5]}, {}},
        {"version 11", qint64(11), false, StepKeys, {}},
        {"version 12", qint64(12), false, StepKeys, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // The force flag is stored as a boolean and the other keys as text. Without force the flag
        // is still present, but false, so its removal can be checked as well.
        for (const QString &key : StepKeys)
            defaults().setObject(key == ForceKey ? QVariant(c.force) : QVariant(QStringLiteral("stored")), key);
        // An invalid variant stands for a user without any stored version, which is a different
        // start from a stored 0 although both expect the same result.
        if (c.version.isValid())
            defaults().setObject(c.version, PreferenceController::PreferencesVersionKey);

        PreferenceController::migratePrefrencesVersion();

        QStringList kept;
        for (const QString &key : StepKeys)
            if (defaults().persistentDomain().contains(key))
                kept << key;
        EXPECT_EQ(kept, c.kept);
        // A key that was not written reads as a null string, which equals the empty {} of the
        // cases.
        EXPECT_EQ(defaults().persistentDomain().value(TileSourceKey).toString(), c.tileSource);
        // The version ends at 11 in every case, also where 12 was stored before.
        EXPECT_EQ(defaults().persistentDomain().value(PreferenceController::PreferencesVersionKey).toLongLong(), 11);
    }
}

TEST_F(PreferenceMigrationTest, theTableHoldsEveryDefaultWithItsKind)
{
    const QVariantMap table = PreferenceController::registrationDefaults();
    EXPECT_EQ(table.size(), 40); // 38 keys of the application (units left out under C) and the updater's two
    struct Expected
    {
        const char *key;
        QVariant value;
    };
    const Expected expected[] = {
        {"MRPreferencesVersion", qint64(0)},
        {"MRAtStartupOpenLastDocument", false},
        {"MRLookupRouteFuzziness", 1000.0},
        {"MRWayPointDefaultPerimeter", 20.0},
        {"MRMapDownloadQuality", qint64(5)},
        {"MRSpeedUnits", QStringLiteral("Distance")},
        {"MRVerticalIntervalResolution", 0.5},
        {"MRBodyHeight", 1.75},
        {"MRiPodExportKind", QStringLiteral("MRiPodExportAsNanoMaps")},
        {"MRNanoMapsHeight", qint64(176)},
        {"MRNikePlusAppleSyncMethod", qint64(-1)},
        {"MRRunLogDataViewSwitcher", qint64(0)},
        {"MRWorkoutHelperApplication", QString("")},
        {"RouteExportCompressTrackPointCount", qint64(500)},
        {"RouteExportGPSLoaderApplication", QString("qmapshack")},
        {"SUCheckAtStartup", false},
        {"SUSendProfileInfo", true},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.key);
        const QVariant value = table.value(QString::fromLatin1(e.key));
        // Variants of different number types can compare equal, such as a qint64 1 and a double
        // 1.0, so the type is checked on its own.
        EXPECT_EQ(value.metaType(), e.value.metaType());
        EXPECT_EQ(value, e.value);
    }
    EXPECT_EQ(table.value(QStringLiteral("MRBirthDate")).value<platform::Date>().timeIntervalSinceReferenceDate(),
              -978307200.0);
    // The units are left out because the C locale gives no measurement system, and the last
    // document's path has no registered value either.
    EXPECT_FALSE(table.contains(QStringLiteral("MRMeasurementUnits")));
    EXPECT_FALSE(table.contains(MRPathToLastOpenedDocument));
}

// The fine-line style is the default street style only while its style is set: a default naming
// a map without tile addresses would leave a new user's map blank.
TEST_F(PreferenceMigrationTest, theStreetStyleDefaultIsAStyleThatHasTileAddresses)
{
    const QString standard = OpenStreetMapGeoSource::sharedGeoSource()->identifier();
    const QString fineLine = MapBoxTopoGeoSource::sharedGeoSource()->identifier();
    EXPECT_EQ(PreferenceController::registrationDefaults().value(TileSourceKey), standard);

    // The table is worked out at each call: the same lookup gives the standard map before this
    // line and the fine-line one after it. The scope limits the style to this test.
    UserDefaultScope style(GeoTileURLBuilder::MapBoxTopoStyleKey, QStringLiteral("v4/moravel.0a1b2c3d"));
    EXPECT_EQ(PreferenceController::registrationDefaults().value(TileSourceKey), fineLine);
    // Without a stored version the migration runs all its steps, including the one that writes the
    // tile source.
    PreferenceController::migratePrefrencesVersion();
    EXPECT_EQ(defaults().persistentDomain().value(TileSourceKey).toString(), fineLine);
}

TEST_F(PreferenceMigrationTest, theMeasurementUnitsFollowTheLocale)
{
    // The C locale is the starting point here and yields a null string, not a default unit.
    EXPECT_TRUE(PreferenceController::systemMeasurementUnits().isNull());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(PreferenceController::systemMeasurementUnits(), QStringLiteral("Centimeters"));
    EXPECT_EQ(PreferenceController::registrationDefaults().value(QStringLiteral("MRMeasurementUnits")),
              QStringLiteral("Centimeters"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(PreferenceController::systemMeasurementUnits(), QStringLiteral("Inches"));
    // The default locale belongs to the whole process. Left at United States, it would add the
    // units to the table that another test counts.
    QLocale::setDefault(QLocale::c());
}

TEST_F(PreferenceMigrationTest, resetRemovesTheStoredValuesAndKeepsTheRegisteredOnes)
{
    // Other tests' stored values come back afterwards.
    const QVariantMap before = defaults().persistentDomain();
    // Two stored values make sure that the reset has something to remove.
    defaults().setObject(qint64(2), StepKeys[5]);
    defaults().setObject(QStringLiteral("x"), StepKeys[3]);
    const QVariantMap registered = defaults().registeredDefaults();
    PreferenceController::sharedInstance()->resetPreferences(nullptr);
    // The reset empties the whole persistent domain, not just the two keys above, which is why a
    // full copy was taken first.
    EXPECT_TRUE(defaults().persistentDomain().isEmpty());
    EXPECT_EQ(defaults().registeredDefaults(), registered);
    EXPECT_EQ(PreferenceController::sharedInstance(), PreferenceController::sharedInstance());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        defaults().setObject(it.value(), it.key());
}

} // namespace PreferenceControllerTests
