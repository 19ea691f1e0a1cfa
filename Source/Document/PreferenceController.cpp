#include "PreferenceController.h"

#include "HVTraceLog.h"
#include "MapBoxTopoGeoSource.h"
#include "OpenStreetMapGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QLocale>
#include <QStringList>

namespace PreferenceControllerMigration {

const auto registration = platform::ClassRegistration<PreferenceController>(QStringLiteral("PreferenceController"));

// The identifiers of the OpenStreetMap-family services that the tile-source default names: the
// standard map, and the fine-line street style that is the default.
QString standardOpenStreetMapIdentifier()
{
    return OpenStreetMapGeoSource::sharedGeoSource()->identifier();
}

QString fineLineStreetStyleIdentifier()
{
    return MapBoxTopoGeoSource::sharedGeoSource()->identifier();
}

void removeKeys(platform::UserDefaults &defaults, const QStringList &keys)
{
    for (const QString &key : keys)
        defaults.removeObjectForKey(key);
}

} // namespace PreferenceControllerMigration

PreferenceController::PreferenceController() = default;
PreferenceController::~PreferenceController() = default;

QString PreferenceController::systemMeasurementUnits()
{
    const QString stored = platform::UserDefaults::standard().objectForKey(QStringLiteral("AppleMeasurementUnits")).toString();
    if (!stored.isEmpty())
        return stored;
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return {};
    return locale.measurementSystem() == QLocale::MetricSystem ? QStringLiteral("Centimeters") : QStringLiteral("Inches");
}

QVariantMap PreferenceController::registrationDefaults()
{
    QVariantMap table;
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
    table.insert(QStringLiteral("MRMapDownloadQuality"), qint64(4));
    table.insert(QStringLiteral("MRMapShowContourQuality"), true);
    table.insert(QStringLiteral("MRMapOpenStreetMapTileSource"), PreferenceControllerMigration::fineLineStreetStyleIdentifier());
    table.insert(QStringLiteral("MRSpeedUnits"), QStringLiteral("Distance"));
    const QString units = systemMeasurementUnits();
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
    platform::UserDefaults::standard().registerDefaults(registrationDefaults());
    migratePrefrencesVersion();
}

void PreferenceController::migratePrefrencesVersion()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const qint64 stored = defaults.objectForKey(PreferencesVersionKey).toLongLong();
    // Each step falls through to the ones after it; a version of 11 or more runs none.
    const int first = stored <= 2 ? 1 : stored == 3 ? 2 : stored <= 5 ? 3 : stored <= 10 ? int(stored) - 2 : 9;
    switch (first) {
    case 1:
        defaults.removeObjectForKey(QStringLiteral("MRRoutesTableViewSortOrder"));
        [[fallthrough]];
    case 2:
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
    case 5: {
        const QString forceKey = QStringLiteral("MRMapForceOpenStreetMapTileSource");
        defaults.setString(defaults.boolForKey(forceKey) ? PreferenceControllerMigration::standardOpenStreetMapIdentifier() : PreferenceControllerMigration::fineLineStreetStyleIdentifier(),
                           QStringLiteral("MRMapOpenStreetMapTileSource"));
        defaults.removeObjectForKey(forceKey);
    }
        [[fallthrough]];
    case 6:
        defaults.removeObjectForKey(QStringLiteral("MRSUM"));
        [[fallthrough]];
    case 7:
        defaults.removeObjectForKey(MRAtStartupOpenLastDocumentKey);
        [[fallthrough]];
    case 8:
        defaults.removeObjectForKey(QStringLiteral("MRRunLogSplitView"));
        [[fallthrough]];
    default:
        defaults.setInteger(version(), PreferencesVersionKey);
        defaults.synchronize();
    }
}

std::shared_ptr<PreferenceController> PreferenceController::sharedInstance()
{
    static const std::shared_ptr<PreferenceController> shared = std::make_shared<PreferenceController>();
    return shared;
}

void PreferenceController::activateWithPane(const QString &identifier)
{
    // The preferences window is not part of this build yet: the pane is remembered so that the
    // window opens at it.
    _preferencePane = identifier;
}

void PreferenceController::resetPreferences(QObject *)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The stored values only: the registered table stays, so every key answers its default again.
    const QVariantMap stored = defaults.persistentDomain();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        defaults.removeObjectForKey(it.key());
    platform::systemLog(QStringLiteral("Reseted defaults: %1").arg(defaults.description()));
}

double PreferenceController::defaultSpeedValue() const
{
    return platform::UserDefaults::standard().stringForKey(SpeedUnitsKey) == QLatin1String("Time")
               ? DefaultTimeSpeedValue
               : DefaultDistanceSpeedValue;
}
