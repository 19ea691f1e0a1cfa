#pragma once

#include "ASHistoryPeriodAggregates.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class ASSportDiary;
namespace platform {
class ManagedObjectContext;
}

// A history period held in memory only, for statistics and graphs over any range of entries: the
// same fields and totals as a stored period, without touching the store.
class ASTemporaryHistoryPeriod : public platform::Object
{
public:
    std::shared_ptr<ASSportDiary> belongsToSportDiary() const { return _belongsToSportDiary; }
    void setBelongsToSportDiary(const std::shared_ptr<ASSportDiary> &diary) { _belongsToSportDiary = diary; }
    std::uint64_t type() const { return _type; }
    void setType(std::uint64_t type) { _type = type; }
    // Nothing until set.
    QVariant index() const { return _index; }
    void setIndex(const QVariant &index) { _index = index; }
    platform::Date startDate() const { return _startDate; }
    void setStartDate(platform::Date date) { _startDate = date; }
    platform::Date endDate() const { return _endDate; }
    void setEndDate(platform::Date date) { _endDate = date; }
    QString title() const { return _title; }
    void setTitle(const QString &title) { _title = title; }
    const platform::ObjectList &activities() const { return _activities; }
    void setActivities(const platform::ObjectList &activities)
    {
        _activities = activities;
        forgetTotals();
    }
    // The set itself, which insertActivity changes.
    platform::ObjectList &primitiveActivities()
    {
        forgetTotals();
        return _activities;
    }
    // Always none: the period passes where a detached store object is expected.
    platform::ManagedObjectContext *managedObjectContext() const { return nullptr; }

    // Sets the type and, for the week, the dates and index of the date's week. Raises for the
    // undefined type.
    void initializeForType(std::uint64_t type, platform::Date date);
    bool containsDate(platform::Date date) const;
    // The entry must belong to the period's diary (raises otherwise); an entry already held is
    // not added twice.
    void insertActivity(const platform::ObjectPtr &activity);

    // The totals of the entries. A period is made for one display of a range (a graph's week, a
    // statistics section) and made again when entries change, while its display reads each
    // total many times (a graph row per point, legends, selections): each is worked out on its
    // first read and kept until the period's entries are set or added to.
    std::uint64_t units() const { return std::uint64_t(_activities.size()); }
    double duration() const { return total(DurationTotal, ASHistoryPeriodAggregates::ASHistoryPeriodDuration); }
    double distance() const { return total(DistanceTotal, ASHistoryPeriodAggregates::ASHistoryPeriodDistance); }
    double avgSpeed() const { return total(AvgSpeedTotal, ASHistoryPeriodAggregates::ASHistoryPeriodAvgSpeed); }
    double avgHeartRate() const { return total(AvgHeartRateTotal, ASHistoryPeriodAggregates::ASHistoryPeriodAvgHeartrate); }
    double maxHeartRate() const { return total(MaxHeartRateTotal, ASHistoryPeriodAggregates::ASHistoryPeriodMaxHeartrate); }
    double avgPower() const { return total(AvgPowerTotal, ASHistoryPeriodAggregates::ASHistoryPeriodAvgPower); }
    double maxPower() const { return total(MaxPowerTotal, ASHistoryPeriodAggregates::ASHistoryPeriodMaxPower); }
    double ascent() const { return total(AscentTotal, ASHistoryPeriodAggregates::ASHistoryPeriodAscent); }
    double temperature() const { return total(TemperatureTotal, ASHistoryPeriodAggregates::ASHistoryPeriodTemperature); }
    double weight() const { return total(WeightTotal, ASHistoryPeriodAggregates::ASHistoryPeriodWeight); }
    double bodyMassIndex() const { return total(BodyMassIndexTotal, ASHistoryPeriodAggregates::ASHistoryPeriodBodyMassIndex); }
    double fitness() const { return total(FitnessTotal, ASHistoryPeriodAggregates::ASHistoryPeriodFitness); }

    QString description() const override;

private:
    enum Total {
        DurationTotal,
        DistanceTotal,
        AvgSpeedTotal,
        AvgHeartRateTotal,
        MaxHeartRateTotal,
        AvgPowerTotal,
        MaxPowerTotal,
        AscentTotal,
        TemperatureTotal,
        WeightTotal,
        BodyMassIndexTotal,
        FitnessTotal,
        TotalCount
    };
    double total(Total which, double (*compute)(const platform::ObjectList &)) const
    {
        std::optional<double> &kept = _totals[which];
        if (!kept)
            kept = compute(_activities);
        return *kept;
    }
    void forgetTotals() { _totals.fill(std::nullopt); }

    mutable std::array<std::optional<double>, TotalCount> _totals;
    std::shared_ptr<ASSportDiary> _belongsToSportDiary;
    std::uint64_t _type = 0;
    QVariant _index;
    platform::Date _startDate;
    platform::Date _endDate;
    QString _title;
    platform::ObjectList _activities;
};
