/*
 * Supplies the application's default settings, brings stored settings up to the current
 * preferences version, and answers for the unit, export and helper-program choices. At start
 * registerPreferences() sets up the service settings, registers the table from
 * registrationDefaults() and then migrates, in that order, because each stage reads what the one
 * before put in place. The standard user defaults are the state the static methods share: getters
 * turn stored text into menu indexes, setters turn indexes back into text, and removing a stored
 * value brings the registered one back. Controls of the preferences window reach these methods by
 * the names registered here, and other windows open a pane through a callback installed during
 * static initialisation.
 */
#include "PreferenceController.h"

#include "MRDefaultSpeedValue.h"
#include "MRPreferencesShowing.h"

#include "ASSportDiary.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"
#include "MRDocumentServices.h"
#include "MRHelperApplicationsManager.h"
#include "GeoServiceSettings.h"
#include "MapBoxTopoGeoSource.h"
#include "MapViewTilesServer.h"
#include "OpenStreetMapGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <exception>

namespace PreferenceControllerMigration {

// The identifiers of the OpenStreetMap-family services that the tile-source default names: the
// standard map, and the fine-line street style that is the default.
QString standardOpenStreetMapIdentifier()
{
    // The identifier is asked of the source itself, so the text put into the defaults is the one
    // the source goes by.
    return OpenStreetMapGeoSource::sharedGeoSource()->identifier();
}

QString fineLineStreetStyleIdentifier()
{
    return MapBoxTopoGeoSource::sharedGeoSource()->identifier();
}

// The service the tile-source default names unless the user chose: the fine-line style when its
// style and token are set, else the standard map, whose tiles need no key. A default naming a
// style without address would leave a new user's map blank.
QString defaultStreetStyleIdentifier()
{
    // The address is looked at on each call, so the answer follows the service settings of that
    // moment. Both the registered table and step 5 of the migration ask here, which gives a new
    // user and a migrated one the same service.
    if (MapBoxTopoGeoSource::sharedGeoSource()->hasTileAddress())
        return fineLineStreetStyleIdentifier();
    return standardOpenStreetMapIdentifier();
}

// Takes away stored values; a key that is also in the registered table then answers its registered
// value, and one that is not answers nothing.
void removeKeys(platform::UserDefaults &defaults, const QStringList &keys)
{
    for (const QString &key : keys)
        defaults.removeObjectForKey(key);
}

// The member function is a template argument rather than a captured value, so each command becomes
// a plain function of the controller and a variant. A variant that holds no QObject pointer
// converts to nullptr, so a command must be ready for a null sender.
template<void (PreferenceController::*Command)(QObject *)>
void performCommand(PreferenceController &self, const QVariant &sender)
{
    (self.*Command)(sender.value<QObject *>());
}

// The window's controls reach the controller by these names and keys.
const auto registration =
    platform::ClassRegistration<PreferenceController>(QStringLiteral("PreferenceController"))
        .property(QStringLiteral("measurementUnit"), [](const PreferenceController &) { return PreferenceController::measurementUnit(); },
                  [](PreferenceController &, int unit) { PreferenceController::setMeasurementUnit(unit); })
        .property(QStringLiteral("kindOfiPodExport"), [](const PreferenceController &) { return PreferenceController::kindOfiPodExport(); },
                  [](PreferenceController &, int kind) { PreferenceController::setKindOfiPodExport(kind); })
        .property(QStringLiteral("descriptionForHelperApplication"), &PreferenceController::descriptionForHelperApplication)
        .property(QStringLiteral("descriptionForIphoneApplication"), &PreferenceController::descriptionForIphoneApplication)
        .property(QStringLiteral("helperApplicationIdentifier"), [](const PreferenceController &) { return PreferenceController::helperApplicationIdentifier(); })
        .property(QStringLiteral("iphoneApplicationIdentifier"), [](const PreferenceController &) { return PreferenceController::iphoneApplicationIdentifier(); })
        .property(QStringLiteral("defaultSpeedValue"), &PreferenceController::defaultSpeedValue)
        .operation(QStringLiteral("showPreferencePane:"), &PreferenceControllerMigration::performCommand<&PreferenceController::showPreferencePane>)
        .operation(QStringLiteral("estimateMaxHeartrate:"), &PreferenceControllerMigration::performCommand<&PreferenceController::estimateMaxHeartrate>)
        .operation(QStringLiteral("addSportActivityDiary:"), &PreferenceControllerMigration::performCommand<&PreferenceController::addSportActivityDiary>)
        .operation(QStringLiteral("removeSportActivityDiary:"), &PreferenceControllerMigration::performCommand<&PreferenceController::removeSportActivityDiary>)
        .operation(QStringLiteral("takeHelperApplication:"), &PreferenceControllerMigration::performCommand<&PreferenceController::takeHelperApplication>)
        .operation(QStringLiteral("takeiPhoneApplication:"), &PreferenceControllerMigration::performCommand<&PreferenceController::takeiPhoneApplication>)
        .operation(QStringLiteral("showSelectedHelperApplicationDownload:"),
                   &PreferenceControllerMigration::performCommand<&PreferenceController::showSelectedHelperApplicationDownload>)
        .operation(QStringLiteral("showSelectedIphoneApplicationDownload:"),
                   &PreferenceControllerMigration::performCommand<&PreferenceController::showSelectedIphoneApplicationDownload>)
        .operation(QStringLiteral("resetPreferences:"), &PreferenceControllerMigration::performCommand<&PreferenceController::resetPreferences>)
        .operation(QStringLiteral("resetHiddenImportDates:"), &PreferenceControllerMigration::performCommand<&PreferenceController::resetHiddenImportDates>)
        .operation(QStringLiteral("dropboxButtonAction:"), &PreferenceControllerMigration::performCommand<&PreferenceController::dropboxButtonAction>);

} // namespace PreferenceControllerMigration


// Looks in two places: a non-empty text under the system key wins as it stands, whatever it says,
// and the locale is asked after that.
QString PreferenceController::systemMeasurementUnits()
{
    const QString stored = platform::UserDefaults::standard().objectForKey(QStringLiteral("AppleMeasurementUnits")).toString();
    // An empty text counts as no value and goes on to the locale.
    if (!stored.isEmpty())
        return stored;
    const QLocale locale;
    // Qt reports the C locale as metric, so without this test a process with no real locale would
    // seem to have chosen centimetres.
    if (locale.language() == QLocale::C)
        return {};
    // Qt knows two imperial systems, the US and the UK one, and both end up as "Inches": comparing
    // with the metric system covers them together.
    return locale.measurementSystem() == QLocale::MetricSystem ? QStringLiteral("Centimeters") : QStringLiteral("Inches");
}

// Builds the table anew on each call. Two entries depend on the moment of the call, the tile
// source on the service settings and the units on the locale, so two calls may differ.
QVariantMap PreferenceController::registrationDefaults()
{
    // The C++ type of each value becomes the type the variant holds: 20.0 is kept as a double and
    // qint64(1000) as a 64-bit integer. Writing 20 for 20.0 would register an int instead.
    QVariantMap table;
    // With nothing stored the version reads as 0, so a new user's first start goes through the
    // migration from its first step.
    table.insert(PreferencesVersionKey, qint64(0));
    table.insert(MRAtStartupOpenLastDocumentKey, false);
    table.insert(MRCheckVersionAutomaticallyKey, true);
    table.insert(QStringLiteral("MRLastDocumentVersionSaved"), qint64(0));
    table.insert(QStringLiteral("MRWorkoutHelperApplication"), QString(""));
    table.insert(QStringLiteral("MRDocumentsSaveOrigin"), QString(""));
    table.insert(MRConditionallyShowsWorkoutGraphView, true);
    table.insert(MRMapScaleToFitSelectedRoute, true);
    table.insert(MRMapMarkMultiuseSegments, true);
    table.insert(MRMapShowTracks, true);
    table.insert(QStringLiteral("MRShowCalibrationGrid"), true);
    table.insert(QStringLiteral("MRLookupRouteFuzziness"), 1000.0);
    table.insert(MRSectionUseAltitudeFilter, true);
    table.insert(QStringLiteral("MRWayPointDefaultPerimeter"), 20.0);
    table.insert(QStringLiteral("MRElevationDownloadBatchLimit"), qint64(1000));
    table.insert(QStringLiteral("MRUseCentralDataStore"), true);
    // The cast registers a plain 64-bit integer rather than a variant of the constant's own type.
    table.insert(QStringLiteral("MRMapDownloadQuality"), qint64(MRMapDefaultSource));
    table.insert(QStringLiteral("MRMapShowContourQuality"), true);
    table.insert(QStringLiteral("MRMapOpenStreetMapTileSource"), PreferenceControllerMigration::defaultStreetStyleIdentifier());
    // Any text but "Time" stands for distance per time, so a user who never chose starts with that
    // reading.
    table.insert(QStringLiteral("MRSpeedUnits"), QStringLiteral("Distance"));
    const QString units = systemMeasurementUnits();
    // An empty text in the table would count as a value. Leaving the key out keeps it nil, and
    // code that tests for nil can then fall back to the locale.
    if (!units.isEmpty())
        table.insert(QStringLiteral("MRMeasurementUnits"), units);
    table.insert(MRHorizontalIntervalResolution, 1.0);
    table.insert(MRVerticalIntervalResolution, 0.5);
    table.insert(QStringLiteral("MRGender"), qint64(1));
    table.insert(QStringLiteral("MRBodyHeight"), 1.75);
    table.insert(QStringLiteral("HRMax"), qint64(0));
    table.insert(QStringLiteral("HRRest"), qint64(0));
    // 1 January 1970, 00:00 UTC.
    table.insert(QStringLiteral("MRBirthDate"), QVariant::fromValue(platform::Date(-978307200.0)));
    table.insert(QStringLiteral("MRMergeOptions"), qint64(1));
    // The text has to be one that kindOfiPodExport() compares with; this one reads back as 0.
    table.insert(MRiPodExportKind, MRiPodExportAsNanoMaps);
    table.insert(QStringLiteral("MRNanoMapsWidth"), qint64(220));
    table.insert(QStringLiteral("MRNanoMapsHeight"), qint64(176));
    table.insert(QStringLiteral("MRNanoMapsRotateInDirection"), true);
    table.insert(QStringLiteral("RouteExportCompressTracks"), false);
    table.insert(QStringLiteral("RouteExportCompressTrackPointCount"), qint64(500));
    // The program the route export hands its GPX file to, found on the PATH.
    table.insert(QStringLiteral("RouteExportGPSLoaderApplication"), QStringLiteral("qmapshack"));
    table.insert(QStringLiteral("MRNikePlusAppleSyncMethod"), qint64(-1));
    table.insert(QStringLiteral("MRDropboxSyncAutomatically"), true);
    table.insert(QStringLiteral("MRRunLogDataViewSwitcher"), qint64(0));
    table.insert(UpdaterCheckAtStartupKey, false);
    table.insert(UpdaterSendProfileKey, true);
    return table;
}

void PreferenceController::registerPreferences()
{
    // The service settings come first: the map defaults below depend on which services they set
    // up, and the download manager names its contact from them.
    GeoServiceSettings::registerDefaults();
    // Registered before the migration, whose removals rely on the table to answer for the keys
    // they clear.
    platform::UserDefaults::standard().registerDefaults(registrationDefaults());
    migratePrefrencesVersion();
}

void PreferenceController::migratePrefrencesVersion()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Reads the registered 0 when no version is stored, and a value that is not a number converts
    // to 0 too; both start at step 1.
    const qint64 stored = defaults.objectForKey(PreferencesVersionKey).toLongLong();
    // Each step falls through to the ones after it; a version of 11 or more runs none.
    const int first = stored <= 2 ? 1 : stored == 3 ? 2 : stored <= 5 ? 3 : stored <= 10 ? int(stored) - 2 : 9;
    // Stored versions 0 to 2 enter at 1, 3 at 2, 4 and 5 at 3; from 6 on the entry is the version
    // less 2, so 6 enters at 4 and 10 at 8. Version 11 gives 9, which has no case and lands in
    // default. A new step would be case 9, with version() raised to 12 and the bounds above moved
    // along, so that 11 still gives 9 but 12 gives 10.
    switch (first) {
    case 1:
        defaults.removeObjectForKey(QStringLiteral("MRRoutesTableViewSortOrder"));
        [[fallthrough]];
    case 2:
        // A stored version of 3 enters here without passing step 1, so the list names the sort
        // order of the routes table as well.
        PreferenceControllerMigration::removeKeys(defaults, {QStringLiteral("NSTableView Columns WorkoutCourseImportRoutes"),
                              QStringLiteral("NSTableView Sort Ordering WorkoutCourseImportRoutes"),
                              QStringLiteral("NSTableView Columns WorkoutImportRoutesTableView"),
                              QStringLiteral("NSTableView Sort Ordering WorkoutImportRoutesTableView"),
                              QStringLiteral("NSTableView Columns DiaryBrowser"),
                              QStringLiteral("NSTableView Columns RoutePointsTableView"),
                              QStringLiteral("NSTableView Columns RouteTableView"),
                              QStringLiteral("NSTableView Columns RoutesToWayPointsTableView"),
                              QStringLiteral("MRRoutesTableViewSortOrder")});
        [[fallthrough]];
    case 3:
        defaults.removeObjectForKey(QStringLiteral("NSToolbar Configuration My Document Toolbar Identifier"));
        [[fallthrough]];
    case 4:
        // Keys are matched letter by letter, so the odd spellings and the "(null)" must stay: a
        // corrected key would miss the value stored under the old one.
        PreferenceControllerMigration::removeKeys(defaults, {QStringLiteral("NSWindow Frame MRRunLog"), QStringLiteral("NSToolbar Configuration MRRunLogToolbarIdentidier"),
                              QStringLiteral("NSTableView Columns MRRunLogTableView"),
                              QStringLiteral("NSTableView Hiddencolumns MRRunLogTableView"),
                              QStringLiteral("NSTableView Sort Ordering MRRunLogTableView"),
                              QStringLiteral("NSTableView Hidden Columns MRRunLogTableView"), QStringLiteral("MRRunLogSplitView"),
                              QStringLiteral("NSSplitView Subview Frames (null)"),
                              QStringLiteral("NSToolbar Configuration MRRunLogToolbarIdentifier"),
                              QStringLiteral("MRRunLogPreferencesVersion"), QStringLiteral("MRBaseSpeed"),
                              QStringLiteral("DisplayWorkoutForSelectedRoute")});
        [[fallthrough]];
    // The braces are needed by the language: without them the jumps to the later cases would cross
    // the initialisation of forceKey, which does not compile.
    case 5: {
        const QString forceKey = QStringLiteral("MRMapForceOpenStreetMapTileSource");
        // Turns the old yes-or-no flag into a service identifier: a set flag gives the standard
        // map, otherwise the default style is stored. The result is a stored value, so it replaces
        // an earlier one under this key and outranks the registered default from then on.
        defaults.setString(defaults.boolForKey(forceKey) ? PreferenceControllerMigration::standardOpenStreetMapIdentifier() : PreferenceControllerMigration::defaultStreetStyleIdentifier(),
                           QStringLiteral("MRMapOpenStreetMapTileSource"));
        // Removed after it was read; the other way round each user would lose the forced standard
        // map.
        defaults.removeObjectForKey(forceKey);
    }
        [[fallthrough]];
    case 6:
        defaults.removeObjectForKey(QStringLiteral("MRSUM"));
        [[fallthrough]];
    case 7:
        // A stored choice is dropped here, and the registered value, false, applies until the user
        // chooses again.
        defaults.removeObjectForKey(MRAtStartupOpenLastDocumentKey);
        [[fallthrough]];
    case 8:
        // Step 4 clears this key too, but stored versions 7 to 10 enter after that step and need
        // the removal here.
        defaults.removeObjectForKey(QStringLiteral("MRRunLogSplitView"));
        [[fallthrough]];
    default:
        // Reached from every entry, also when no step ran, so a stored version above 11 is set
        // back to 11. It comes after the steps: a run that breaks off earlier leaves the old
        // version in place, and the next start enters at the same step.
        defaults.setInteger(version(), PreferencesVersionKey);
        defaults.synchronize();
    }
}

// The first call creates the controller, which is a window and so needs the application object to
// exist. Later calls return the same one. The static pointer keeps its own share, so a caller that
// lets go of its pointer does not destroy the window.
std::shared_ptr<PreferenceController> PreferenceController::sharedInstance()
{
    // The window may not be destroyed once the application object is gone: at the end of the
    // process the shared controller is left to the system.
    static const std::shared_ptr<PreferenceController> shared(new PreferenceController, [](PreferenceController *controller) {
        // Runs when the last share goes, which is during the destruction of statics at the
        // earliest, as the static pointer lasts until then.
        if (QCoreApplication::instance())
            delete controller;
    });
    return shared;
}

void PreferenceController::resetPreferences(QObject *)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The stored values only: the registered table stays, so every key answers its default again.
    const QVariantMap stored = defaults.persistentDomain();
    // Walks the local map, not the defaults themselves, so removing keys does not disturb the
    // iteration. The preferences version is among the stored values and goes as well: the next
    // start reads 0 and runs the whole migration again.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        defaults.removeObjectForKey(it.key());
    platform::systemLog(QStringLiteral("Reseted defaults: %1").arg(defaults.description()));
}

void PreferenceController::resetHiddenImportDates(QObject *)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The registered table has no entry for this key, so no dates take the place of the removed
    // ones.
    defaults.removeObjectForKey(ImportIgnoreDatesKey);
    defaults.synchronize();
}

double PreferenceController::defaultSpeedValue() const
{
    return MRDefaultSpeedValue();
}

std::uint64_t PreferenceController::defaultSportActivityType()
{
    return MRPreferenceValues::defaultSportActivityType();
}

int PreferenceController::measurementUnit()
{
    // Without a stored choice the menu shows the units every distance is shown in, which the
    // formatters take from the locale then (a locale without a system of its own is metric).
    const QVariant stored = platform::UserDefaults::standard().objectForKey(MeasurementUnitsKey);
    // A registered value is found here too, not just one the user chose. Any text other than
    // "Centimeters" reads as 1.
    if (!platform::isNil(stored))
        return stored.toString() == QLatin1String("Centimeters") ? 0 : 1;
    // Reached when the key has neither a stored nor a registered value. Under the C locale, for
    // which systemMeasurementUnits() names no system, this gives 0.
    return QLocale().measurementSystem() == QLocale::MetricSystem ? 0 : 1;
}

void PreferenceController::setMeasurementUnit(int unit)
{
    // The distances shown follow the choice at once, not when the formatters next look. The
    // windows that hear the change show their distances again as they hear it, so the cache goes
    // before; and again after, in case another thread filled it from the old choice meanwhile.
    HVUserDefaultsResetCaches();
    // Any index but 0 stores "Inches". The texts are the ones measurementUnit() and the registered
    // table use, so a change to one has to be made in all three.
    platform::UserDefaults::standard().setString(unit == 0 ? QStringLiteral("Centimeters") : QStringLiteral("Inches"),
                                                 MeasurementUnitsKey);
    HVUserDefaultsResetCaches();
}

int PreferenceController::kindOfiPodExport()
{
    // Nano maps are recognised by their exact text; any other value, an unknown one included,
    // reads as 1, the notes.
    return platform::UserDefaults::standard().stringForKey(MRiPodExportKind) == MRiPodExportAsNanoMaps ? 0 : 1;
}

void PreferenceController::setKindOfiPodExport(int kind)
{
    // The reverse of kindOfiPodExport(): 0 stores nano maps and any other index stores notes, so
    // an index of 2 would read back as 1.
    platform::UserDefaults::standard().setString(kind == 0 ? MRiPodExportAsNanoMaps : MRiPodExportAsNotes, MRiPodExportKind);
}

// Takes the user's choice first, then the manager's default for the launch type. The result is
// empty when there is no manager or no application of that type.
QString PreferenceController::helperApplicationIdentifier()
{
    const auto manager = MRHelperApplicationsManager::sharedManager();
    if (!manager)
        return {};
    const QString type = MRHelperApplicationsManager::LaunchImportType;
    // A choice is returned as it is, without a look whether the application is still listed;
    // iphoneApplicationIdentifier() does make that test.
    const QString selected = manager->selectedHelperApplicationIdentifierForType(type);
    if (!selected.isEmpty())
        return selected;
    // The list is tested first, so the manager is asked for a default just when there is an
    // application to name.
    if (manager->helperApplicationsForType(type).isEmpty())
        return {};
    return manager->defaultHelperApplicationIdentifierForType(type);
}

// Follows the same path as helperApplicationIdentifier() for the Bonjour type, with one more test
// on the stored choice. If the chosen application is gone and others are listed, the default is
// returned; if none is listed, the result is empty.
QString PreferenceController::iphoneApplicationIdentifier()
{
    const auto manager = MRHelperApplicationsManager::sharedManager();
    if (!manager)
        return {};
    const QString type = MRHelperApplicationsManager::BonjourImportType;
    const QString selected = manager->selectedHelperApplicationIdentifierForType(type);
    // A choice whose application has left the list falls back to the first listed.
    if (!selected.isEmpty() && !manager->helperApplicationWithIdentifier(selected).isEmpty())
        return selected;
    if (manager->helperApplicationsForType(type).isEmpty())
        return {};
    return manager->defaultHelperApplicationIdentifierForType(type);
}

// The windows below the preferences open them through MRShowPreferencesPane.
[[maybe_unused]] const bool PreferenceControllerPaneShowingInstalled = [] {
    // Installed before main() runs, as part of initialising the constant, which exists for this
    // effect alone. The callback asks for the shared controller when it is called and not while it
    // is installed, so no window is made before the application object exists.
    MRSetPreferencesPaneShowing([](const QString &paneIdentifier) {
        if (const auto preferences = PreferenceController::sharedInstance())
            preferences->activateWithPane(paneIdentifier);
    });
    return true;
}();
