#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariantMap>

#include <memory>

// Exported keys of the user defaults that other parts of the application read.
inline const QString MRAtStartupOpenLastDocumentKey = QStringLiteral("MRAtStartupOpenLastDocument");
inline const QString MRCheckVersionAutomaticallyKey = QStringLiteral("MRCheckVersionAutomatically");
inline const QString MRConditionallyShowsWorkoutGraphView = QStringLiteral("MRConditionallyShowsWorkoutGraphView");
inline const QString MRMapScaleToFitSelectedRoute = QStringLiteral("MRMapScaleToFitSelectedRoute");
inline const QString MRMapMarkMultiuseSegments = QStringLiteral("MRMapMarkMultiuseSegments");
inline const QString MRMapShowTracks = QStringLiteral("MRMapShowTracks");
inline const QString MRSectionUseAltitudeFilter = QStringLiteral("MRSectionUseAltitudeFilter");
inline const QString MRHorizontalIntervalResolution = QStringLiteral("MRHorizontalIntervalResolution");
inline const QString MRVerticalIntervalResolution = QStringLiteral("MRVerticalIntervalResolution");
inline const QString MRiPodExportKind = QStringLiteral("MRiPodExportKind");
inline const QString MRiPodExportAsNanoMaps = QStringLiteral("MRiPodExportAsNanoMaps");
// The path of the last saved route document; written by the document, never registered.
inline const QString MRPathToLastOpenedDocument = QStringLiteral("MRPathToLastOpenedDocument");

// The pane of the preferences window with the athlete's personal settings.
inline const QString MRPreferencesPersonalIdentifier = QStringLiteral("prefsPersonal");
// The pane where the user chooses the helper programs and the phone application.
inline const QString MRPreferencesSyncIdentifier = QStringLiteral("prefsSync");

// The application's vocabulary of user defaults: the table registered under the stored values at
// every start, the preferences version and the migration of values that older versions stored.
// The shared instance is the controller of the preferences window.
class PreferenceController : public platform::Object
{
public:
    static inline const QString PreferencesVersionKey = QStringLiteral("MRPreferencesVersion");
    // The updater's own settings, registered with the table.
    static inline const QString UpdaterCheckAtStartupKey = QStringLiteral("SUCheckAtStartup");
    static inline const QString UpdaterSendProfileKey = QStringLiteral("SUSendProfileInfo");

    PreferenceController();
    ~PreferenceController() override;

    // Registers the table with the standard user defaults, then migrates the stored values.
    static void registerPreferences();
    // The table, in its order of creation (a map keeps no order, the values are the same).
    // Without a measurement system of the user's locale "MRMeasurementUnits" is left out.
    static QVariantMap registrationDefaults();
    // Brings stored values from the stored preferences version up to version(); always ends by
    // storing the version and synchronising.
    static void migratePrefrencesVersion();
    // 11.
    static int version() { return 11; }
    // "Centimeters" or "Inches" as the user's locale measures; null for a locale that names no
    // measurement system (the C locale). A value the defaults hold under
    // "AppleMeasurementUnits" wins.
    static QString systemMeasurementUnits();

    // The shared controller, made with the first request.
    static std::shared_ptr<PreferenceController> sharedInstance();

    // Shows the preferences window at the pane with the identifier (the personal pane
    // "prefsPersonal", the sync pane "prefsSync", ...).
    void activateWithPane(const QString &identifier);
    // The speed (metres per second) of routes that have none, by the speed unit the user chose:
    // "MRSpeedUnits" "Time" (pace) or any other (distance per time). The sport diaries' own
    // default speed comes first once the diaries keep one.
    double defaultSpeedValue() const;
    static inline const QString SpeedUnitsKey = QStringLiteral("MRSpeedUnits");
    static constexpr double DefaultTimeSpeedValue = 3.030303;
    static constexpr double DefaultDistanceSpeedValue = 5.555555;

    // The identifier of the pane shown last; null before the first.
    const QString &preferencePane() const { return _preferencePane; }

    // Removes every value the application stored; each key falls back to its registered value.
    void resetPreferences(QObject *sender);

private:
    QString _preferencePane;
};
