#pragma once

#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <memory>

class ASSportDiary;

// One period of a sport diary's history (a week, a month, ...): the store keeps the diary's
// totals per period, and every activity of the diary belongs to the periods that hold its date.
// Only what the store's developer checks read of it is declared here; the store's entity class
// provides it.
class ASHistoryPeriod
{
public:
    // The period types; the store numbers them so.
    static constexpr std::uint64_t WeekPeriodType = 1;

    virtual ~ASHistoryPeriod() = default;

    virtual std::shared_ptr<ASSportDiary> belongsToSportDiary() const = 0;
    virtual std::uint64_t type() const = 0;
    // The first and the last moment of the period.
    virtual platform::Date startDate() const = 0;
    virtual platform::Date endDate() const = 0;
};
