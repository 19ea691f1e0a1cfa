#pragma once

#include "ASHistoryPeriodAggregates.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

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
    void setActivities(const platform::ObjectList &activities) { _activities = activities; }
    // The set itself, which insertActivity changes.
    platform::ObjectList &primitiveActivities() { return _activities; }
    // Always none: the period passes where a detached store object is expected.
    platform::ManagedObjectContext *managedObjectContext() const { return nullptr; }

    // Sets the type and, for the week, the dates and index of the date's week. Raises for the
    // undefined type.
    void initializeForType(std::uint64_t type, platform::Date date);
    bool containsDate(platform::Date date) const;
    // The entry must belong to the period's diary (raises otherwise); an entry already held is
    // not added twice.
    void insertActivity(const platform::ObjectPtr &activity);

    std::uint64_t units() const { return std::uint64_t(_activities.size()); }
    double duration() const { return ASHistoryPeriodAggregates::ASHistoryPeriodDuration(_activities); }
    double distance() const { return ASHistoryPeriodAggregates::ASHistoryPeriodDistance(_activities); }
    double avgSpeed() const { return ASHistoryPeriodAggregates::ASHistoryPeriodAvgSpeed(_activities); }
    double avgHeartRate() const { return ASHistoryPeriodAggregates::ASHistoryPeriodAvgHeartrate(_activities); }
    double maxHeartRate() const { return ASHistoryPeriodAggregates::ASHistoryPeriodMaxHeartrate(_activities); }
    double avgPower() const { return ASHistoryPeriodAggregates::ASHistoryPeriodAvgPower(_activities); }
    double maxPower() const { return ASHistoryPeriodAggregates::ASHistoryPeriodMaxPower(_activities); }
    double ascent() const { return ASHistoryPeriodAggregates::ASHistoryPeriodAscent(_activities); }
    double temperature() const { return ASHistoryPeriodAggregates::ASHistoryPeriodTemperature(_activities); }
    double weight() const { return ASHistoryPeriodAggregates::ASHistoryPeriodWeight(_activities); }
    double bodyMassIndex() const { return ASHistoryPeriodAggregates::ASHistoryPeriodBodyMassIndex(_activities); }
    double fitness() const { return ASHistoryPeriodAggregates::ASHistoryPeriodFitness(_activities); }

    QString description() const override;

private:
    std::shared_ptr<ASSportDiary> _belongsToSportDiary;
    std::uint64_t _type = 0;
    QVariant _index;
    platform::Date _startDate;
    platform::Date _endDate;
    QString _title;
    platform::ObjectList _activities;
};
