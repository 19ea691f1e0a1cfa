#pragma once

#include <QString>

#include <cstdint>

// The preferences that parts below the preferences window read: the units and the speed the user
// chose, and the window's panes by name. Plain values of the user defaults, so that a panel or an
// import needs no window controller to read them; the preferences window shows and edits them.
class MRPreferenceValues
{
public:
    // "Time" for pace, any other value for distance per time.
    static inline const QString SpeedUnitsKey = QStringLiteral("MRSpeedUnits");
    // "Centimeters" or "Inches".
    static inline const QString MeasurementUnitsKey = QStringLiteral("MRMeasurementUnits");
    // Metres per second of a route without a speed of its own, by the speed unit.
    static constexpr double DefaultTimeSpeedValue = 3.030303;
    static constexpr double DefaultDistanceSpeedValue = 5.555555;

    // 3 when the speeds read as pace ("Time"), else 5.
    static std::uint64_t defaultSportActivityType();
    // DefaultTimeSpeedValue for pace, else DefaultDistanceSpeedValue.
    static double speedUnitsDefaultSpeedValue();
};

// The panes of the preferences window, in toolbar order.
inline const QString MRPreferencesGeneralIdentifier = QStringLiteral("prefsGeneral");
// The pane with the athlete's personal settings.
inline const QString MRPreferencesPersonalIdentifier = QStringLiteral("prefsPersonal");
inline const QString MRPreferencesiPodIdentifier = QStringLiteral("prefsiPod");
// The pane where the user chooses the helper programs and the phone application.
inline const QString MRPreferencesSyncIdentifier = QStringLiteral("prefsSync");
inline const QString MRPreferencesAdvancedIdentifier = QStringLiteral("prefsAdvanced");
