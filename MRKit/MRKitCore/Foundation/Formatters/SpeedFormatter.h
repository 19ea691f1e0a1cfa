#pragma once

#include "LocalizedNumberFormatter.h"

#include <memory>

// Speeds kept in metres per second, shown as a speed per hour (km/h, mph) or as a running pace
// (min/km, min/mi) in the user's unit system. Every call reads the unit system, the speed
// display ("MRSpeedUnits") and the current locale anew, so a changed setting shows at once.
//
// A formatter changes its own state while it works, so one formatter serves one thread at a time.
class SpeedFormatter : public LocalizedNumberFormatter
{
public:
    // Display types of baseType().
    enum : unsigned { FollowSetting = 0, DistancePerHour = 1, Pace = 2 };

    SpeedFormatter();

    static std::shared_ptr<SpeedFormatter> speedFormatter();
    // One formatter for the process, made once; one thread at a time.
    static SpeedFormatter &sharedFormatter();
    // The shared formatter's texts and numbers.
    static QString sharedStringForObjectValue(const QVariant &value);
    static QString stringForDouble(double metresPerSecond);
    // As if the shared formatter had the type; its stored type stays as it was.
    static QString stringForDouble(double metresPerSecond, unsigned type);
    // Metres per second, 0 when nothing was parsed.
    static double doubleForString(const QString &string);

    void initValues() override;
    // The inherited update, after taking the current locale when the format is localized.
    void updateFromLocale() override;

    // The stored type when it is not 0; otherwise 2 (pace) when "MRSpeedUnits" is "Time", else 1.
    unsigned baseType() const;
    // Any value is stored; types other than 1 and 2 show the plain number without a unit.
    void setBaseType(unsigned type) { _baseType = type; }

    // "km/h", "mph", "min/km" or "min/mi" for the current type and unit system; empty otherwise.
    QString valueUnit() const;

    // Metres per second as text: "-" for a negative value and for 0 unless formatsZero ("0").
    QString stringForObjectValue(const QVariant &value) override;
    QString stringWithoutUnitForObjectValue(const QVariant &value);
    QString stringForDoubleValue(double metresPerSecond);
    // A text with ":" is a pace ("5:30", "5:30 min/km"), any other a speed ("12 km/h", "10 mph");
    // the unit text counts only in the imperial system, where a bare number is in mph or min/mi.
    // Unreadable numbers count as 0; a pace of 0:00 is no speed (0). A null text is reported
    // and answers false.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

    // Metres per second to display units of the type, and back. A nil value gives nil; another
    // type is reported and gives the no-value marker.
    QVariant transformedValue(const QVariant &value, unsigned type) const;
    QVariant reverseTransformedValue(const QVariant &value, unsigned type) const;

private:
    unsigned _baseType = FollowSetting;
};
