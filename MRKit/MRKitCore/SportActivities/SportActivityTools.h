#pragma once

#include "HVRange.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

// One zone of a speed or power table: it runs from the limit of the zone before it (0 for the
// first) up to its own limit.
struct SportZone
{
    QString name;
    double limit = 0.0;
};

// The catalogue of sport kinds and the sport arithmetic: kind numbers and names, per-kind
// parameters (base speed, speed unit, calorie coefficients, speed and power zones) and the
// average-fitness table of the framework's "SportActivities.plist", maximum heart rate, heart-rate
// zones, calories, climbing speeds, route hardness and a fitness score.
//
// The resource is parsed once, on the first question, and kept: zone look-ups run per workout
// point and from the track network's queue, so every question is answered from the parsed tables
// and any thread may ask.
class SportActivityTools
{
public:
    static constexpr unsigned SportKindOther = 0;
    static constexpr unsigned SportKindRunning = 3;
    static constexpr unsigned SportKindBiking = 4;
    static constexpr unsigned SportKindHiking = 12;
    // The older number of hiking.
    static constexpr unsigned ActivityTypeHikingAlias = 100;
    static constexpr quint64 GenderMale = 0;
    static constexpr quint64 GenderUnknown = std::numeric_limits<quint64>::max();

    static SportActivityTools &sharedInstance();
    // A catalogue over another parameter file (the shared one reads the framework's resource).
    explicit SportActivityTools(QString resourcePath);

    // ---- Kinds ----
    // The kind's name, null for a number outside the table.
    static QString nameForSportKind(unsigned kind);
    // The kind of the name; 0 for nil, the null object, the empty text and unknown names.
    static unsigned sportTypeForName(const QVariant &name);
    static QString localizedNameForSportKind(unsigned kind);
    static QList<unsigned> allSportKinds();
    static unsigned mappedActivityTypeForActivityType(unsigned activityType);
    // Metres per second; 0 (reported) when the kind has no parameters.
    static double baseSpeedForSportKind(unsigned kind);
    // "Time" or "Distance", or nil.
    static QVariant speedUnitForSportKind(unsigned kind);
    // Beats per minute; gender 0 is male, GenderUnknown unknown, any other value female.
    static double maxHeartRateWithWeight(double weight, quint64 gender, double age);

    // ---- Arithmetic over the tables ----
    // The kind's parameters ("other" answers those of "biking"); nothing when the resource cannot
    // be read (a later call tries again) or the kind has no entry.
    std::optional<QVariantMap> parameterDictionaryForActivity(unsigned kind) const;
    void getHeartRatePercentForZone(unsigned zone, double *lowerPercent, double *upperPercent) const;
    NSRange heartRateRangeForZone(unsigned zone, double maxHeartRate, double restingHeartRate) const;
    double caloriesForSportActivity(unsigned kind, double duration, double distance, double weight) const;
    double ascentSpeedForActivityType(unsigned kind) const;
    double descendSpeedForActivityType(unsigned kind) const;
    double hardnessForDistance(double distance, double speed) const;
    NSRange averageUserFitnessForGender(quint64 gender, unsigned age) const;
    double fitnessWithSpeed(double speed, double heartRate) const;

    // The entries ("name,limit") of the kind's table, nil when it has none.
    QVariant speedZonesTableForActivityType(unsigned kind) const;
    // The zone names in table order, empty when the kind has no table.
    QStringList allSpeedZonesForActivityType(unsigned kind) const;
    void getLimitsForSpeedZone(const QString &zone, unsigned kind, double *lowerLimit, double *upperLimit) const;
    // The first zone whose limit is above the speed; "maxSpeed" above every limit.
    QString speedZoneForSpeed(double speed, unsigned kind) const;
    QVariant powerZonesTableForActivityType(unsigned kind) const;
    QStringList allPowerZonesForActivityType(unsigned kind) const;
    void getLimitsForPowerZone(const QString &zone, unsigned kind, double *lowerLimit, double *upperLimit) const;

private:
    struct Catalogue
    {
        QVariantMap resource;
        QHash<QString, QList<SportZone>> speedZones;
        QHash<QString, QList<SportZone>> powerZones;
        // The table names of each kind ("other" already answering those of "biking"), so that
        // a look-up per workout point reads no dictionary.
        QList<QString> speedZoneNames;
        QList<QString> powerZoneNames;
    };
    enum class ZoneKind { Speed, Power };

    const Catalogue *catalogue() const;
    QString zoneTableName(unsigned kind, ZoneKind zoneKind) const;
    const QList<SportZone> *zoneTable(unsigned kind, ZoneKind zoneKind, bool reportMissing) const;
    void getLimitsForZone(const QString &zone, const QList<SportZone> *table, double *lowerLimit,
                          double *upperLimit) const;

    QString _resourcePath;
    // Set once, on the first load that succeeds; read without a lock afterwards.
    mutable std::atomic<const Catalogue *> _catalogue{nullptr};
    mutable std::unique_ptr<Catalogue> _ownedCatalogue;
    mutable std::mutex _loadLock;
};
