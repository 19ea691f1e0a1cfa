#pragma once

#include "ActivityStoreObject.h"

#include "Platform/Foundation/Date.h"

#include <QString>

#include <cstdint>
#include <optional>

// One sport diary of the athlete: the entries of one sport. The sport kind (the sport catalogue's
// kinds, 0 other) sets the diary's base speed and speed unit whenever it changes. A new diary is a
// running diary titled with the sport's name.
class ASSportDiary : public ActivityStoreObject
{
public:
    // 0 for a diary that is deleted, has no context or whose kind cannot be read.
    virtual std::uint64_t kind() const;
    virtual void setKind(std::uint64_t kind);
    // Whether the diary holds no entries (only such a diary may be removed).
    virtual bool isEmpty() const;
    // How its speeds read: "Time" (pace) or "Distance" (distance per time).
    virtual QString speedUnit() const;
    // Metres per second of its routes that have none; none when not set.
    virtual std::optional<double> defaultSpeed() const;
    virtual void setDefaultSpeed(const std::optional<double> &speed);
    virtual QString title() const;
    // When the diary was made; diaries are listed in this order.
    virtual platform::Date date() const;
    // The sum of the entries' distances in metres (zeros left out); setting it does nothing.
    double distance() const;
    void setDistance(double) {}
    void setNilValueForKey(const QString &key) override;

    // Kilocalories of a training of the duration (seconds) and distance (metres) in this sport,
    // for the athlete's weight; 0 when the athlete has no weight. Raises for a diary without
    // athlete.
    double caloriesWithDuration(double duration, double distance);
    // The base speed and speed unit of the diary's kind.
    void updateSportKindUnits();

    void didChangeValueForKey(const QString &key) override;
    void awakeFromInsert() override;
};
