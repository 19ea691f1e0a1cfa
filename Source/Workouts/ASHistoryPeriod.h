#pragma once

#include "ASHistoryPeriodAggregates.h"
#include "ActivityStoreObject.h"

#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <memory>

class ASSportDiary;

// A stored period of one sport diary, the calendar week ("HistoryPeriodWeekType"): it links the
// diary's entries whose dates fall into it and answers their totals and averages, computed on
// every read. Changed on the main thread only.
class ASHistoryPeriod : public ActivityStoreObject
{
public:
    static constexpr std::uint64_t WeekPeriodType = ASHistoryPeriodAggregates::HistoryPeriodWeekType;

    virtual std::shared_ptr<ASSportDiary> belongsToSportDiary() const;
    void setBelongsToSportDiary(const std::shared_ptr<ASSportDiary> &diary);
    virtual std::uint64_t type() const;
    void setType(std::uint64_t type);
    qint64 index() const;
    // The first and the last day of the period (noon).
    virtual platform::Date startDate() const;
    virtual platform::Date endDate() const;
    QString title() const;

    // Sets the type and, for the week, the dates and the index of the date's week. Raises for the
    // undefined type.
    void initializeForType(std::uint64_t type, platform::Date date);
    // The look-up key of the date's period: the week index for the week, 0 for other types.
    static qint64 indexForDate(platform::Date date, std::uint64_t type);
    bool containsDate(platform::Date date) const;

    // The entry must belong to the period's diary (raises otherwise).
    void insertActivity(const platform::ManagedObjectPtr &activity);
    void removeActivity(const platform::ManagedObjectPtr &activity);
    platform::ObjectList activities() const;

    std::uint64_t units() const;
    double duration() const;
    double distance() const;
    double avgSpeed() const;
    double avgHeartRate() const;
    double maxHeartRate() const;
    double avgPower() const;
    double maxPower() const;
    double ascent() const;
    double temperature() const;
    double weight() const;
    double bodyMassIndex() const;
    double fitness() const;

    void didChangeValueForKey(const QString &key) override;
};
