#pragma once

#include "ASActivity.h"

#include "Platform/Foundation/Date.h"

#include <QString>
#include <QVariant>

#include <memory>

class MRRoute;
class MRWorkout;

// A diary entry outside any store: an imported workout's values held in plain fields until the
// user decides what becomes of them. Nothing here is derived or observed through the store, and
// it belongs to no diary, so a workout without body weight leaves the weight empty rather than
// taking an athlete's.
//
// Numbers are QVariants: an invalid one is "no value", as for a stored entry.
class ASImportActivity : public ASActivity
{
public:
    ASImportActivity();

    bool checked() const { return _checked; }
    void setChecked(bool checked) { _checked = checked; }
    platform::Date date() const override { return _date; }
    void setDate(platform::Date date) { _date = date; }
    QString identifier() const override { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    QString title() const override { return _title; }
    void setTitle(const QString &title) { _title = title; }
    QString comment() const { return _comment; }
    void setComment(const QString &comment) { _comment = comment; }
    QString equipmentTitle() const { return _equipmentTitle; }
    void setEquipmentTitle(const QString &title) { _equipmentTitle = title; }

    QVariant duration() const override { return _duration; }
    void setDuration(const QVariant &seconds) { _duration = seconds; }
    QVariant movingDuration() const override { return _movingDuration; }
    void setMovingDuration(double seconds) override { _movingDuration = seconds; }
    void setMovingDuration(const QVariant &seconds) { _movingDuration = seconds; }
    QVariant distance() const override { return _distance; }
    void setDistance(const QVariant &metres) { _distance = metres; }
    QVariant ascent() const { return _ascent; }
    void setAscent(const QVariant &metres) { _ascent = metres; }
    QVariant descent() const { return _descent; }
    void setDescent(const QVariant &metres) { _descent = metres; }
    QVariant calories() const { return _calories; }
    void setCalories(const QVariant &calories) { _calories = calories; }
    QVariant avgHeartRate() const { return _avgHeartRate; }
    void setAvgHeartRate(const QVariant &rate) { _avgHeartRate = rate; }
    QVariant maxHeartRate() const { return _maxHeartRate; }
    void setMaxHeartRate(const QVariant &rate) { _maxHeartRate = rate; }
    QVariant avgSpeed() const override { return _avgSpeed; }
    void setAvgSpeed(const QVariant &speed) { _avgSpeed = speed; }
    QVariant maxSpeed() const { return _maxSpeed; }
    void setMaxSpeed(const QVariant &speed) { _maxSpeed = speed; }
    QVariant avgCadence() const { return _avgCadence; }
    void setAvgCadence(const QVariant &cadence) { _avgCadence = cadence; }
    QVariant maxCadence() const { return _maxCadence; }
    void setMaxCadence(const QVariant &cadence) { _maxCadence = cadence; }
    QVariant avgPower() const { return _avgPower; }
    void setAvgPower(const QVariant &power) { _avgPower = power; }
    QVariant maxPower() const { return _maxPower; }
    void setMaxPower(const QVariant &power) { _maxPower = power; }
    QVariant numLaps() const { return _numLaps; }
    void setNumLaps(const QVariant &laps) { _numLaps = laps; }
    QVariant weight() const { return _weight; }
    void setWeight(const QVariant &kilograms) { _weight = kilograms; }

    std::shared_ptr<MRRoute> route() const override { return _route; }
    void setRoute(const std::shared_ptr<MRRoute> &route) { _route = route; }
    std::shared_ptr<MRWorkout> workout() const override { return _workout; }
    // Keeps the workout and fills the fields from it.
    void setWorkout(const std::shared_ptr<MRWorkout> &workout);

    QString weather() const { return _weather; }
    void setWeather(const QString &weather) { _weather = weather; }
    QString additionalProperties() const { return _additionalProperties; }
    void setAdditionalProperties(const QString &text) { _additionalProperties = text; }

    // Always none.
    std::shared_ptr<ASSportDiary> belongsToSportDiary() const override { return nullptr; }

    // The workout's summary: title, date, durations, laps, distance and climb, heart rate, speed,
    // cadence, power and calories (what the workout lacks becomes no value), and its body weight
    // when it has one.
    void updateFromWorkout(const std::shared_ptr<MRWorkout> &workout) override;
    void updateFromTrack(const std::shared_ptr<MRTrack> &track) override;

private:
    bool _checked = false;
    platform::Date _date;
    QString _identifier;
    QString _title;
    QString _comment;
    QString _equipmentTitle;
    QVariant _duration;
    QVariant _movingDuration;
    QVariant _distance;
    QVariant _ascent;
    QVariant _descent;
    QVariant _calories;
    QVariant _avgHeartRate;
    QVariant _maxHeartRate;
    QVariant _avgSpeed;
    QVariant _maxSpeed;
    QVariant _avgCadence;
    QVariant _maxCadence;
    QVariant _avgPower;
    QVariant _maxPower;
    QVariant _numLaps;
    QVariant _weight;
    std::shared_ptr<MRRoute> _route;
    std::shared_ptr<MRWorkout> _workout;
    QString _weather;
    QString _additionalProperties;
};
