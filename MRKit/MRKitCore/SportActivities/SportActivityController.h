#pragma once

#include "HVObject.h"

#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>

#include <memory>

class HVKeyValueObserver;
class SportActivityControllerDelegate;

// The sport figures of one track-network route: it follows a bound route (any object with the
// keys "distance", "ascent", "descent", "activityType" and "activitySpeed"), holds the route's
// sport kind, speed, distance, ascent and descent with the user's weight, and derives the
// duration and the calories from the sport-activity catalogue. The user's weight, a speed per
// kind and a speed unit per kind live in the user defaults; the kind and speed the user chooses
// are written back into the route. Main thread only: deferred steps go through the main task
// queue, coalesced per controller and step.
class SportActivityController : public HVObject
{
public:
    // Marks an ascent or descent that is not known.
    static constexpr double UnknownElevation = -9999999.999999;

    static const std::shared_ptr<SportActivityController> &sharedController();
    // "SportActivityController.weight"
    static const QString &userDefaultsKeyForWeight();

    SportActivityController();
    ~SportActivityController() override;

    void bindToRoute(const platform::ObjectPtr &route);
    const platform::ObjectPtr &route() const { return _route; }

    unsigned type() const { return _type; }
    void setType(unsigned type);
    // Metres per second, or nil.
    QVariant speed() const { return _speed; }
    void setSpeed(const QVariant &speed);
    void delayedSetSpeed(double speed);
    double weight() const { return _weight; }
    void setWeight(double weight) { changeValueForKey("weight", _weight, weight); }
    double distance() const { return _distance; }
    void setDistance(double distance) { changeValueForKey("distance", _distance, distance); }
    double ascent() const { return _ascent; }
    void setAscent(double ascent) { changeValueForKey("ascent", _ascent, ascent); }
    double descent() const { return _descent; }
    void setDescent(double descent) { changeValueForKey("descent", _descent, descent); }
    // Seconds and calories, nil until computed and after a flush.
    QVariant duration() const { return _duration; }
    QVariant calories() const { return _calories; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { changeValueForKey("enabled", _enabled, enabled); }
    std::shared_ptr<SportActivityControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(const std::weak_ptr<SportActivityControllerDelegate> &delegate) { _delegate = delegate; }

    // The user's speed for the kind: the stored one when above 0, else the kind's base speed.
    double userSpeedForType(unsigned type) const;
    // A speed within 1e-5 of the kind's base speed is not stored.
    void setUserSpeed(double speed, unsigned type);
    QVariant userSpeedUnitForType(unsigned type) const;
    void setUserSpeedUnit(const QVariant &unit, unsigned type);

    void updateDuration();
    void updateCalories();
    void directUpdateCalories();
    void setNeedsUpdateCalories();
    void updateCaloriesIfNeeded();
    void delayedUpdateCalories();
    void delayedUpdateSpeed();
    void updateAfterObservedRouteDidChange();

    void storeUserDefaults();
    void restoreFromUserDefaults();
    void delayedStoreUserDefaults();

    void reloadData();
    // Drops the derived calories and duration.
    void flush();
    void dispose() override;

    void setNilValueForKey(const QString &key) override;
    void didChangeValueForKey(const QString &key) override;

private:
    void setDerived(const char *key, QVariant &member, const QVariant &value);
    void deferToMainTaskQueue(const char *selector, std::function<void(SportActivityController &)> step);
    std::shared_ptr<SportActivityController> selfController();

    unsigned _type = 0;
    QVariant _speed;
    double _weight = 80.0;
    double _distance = 0.0;
    double _ascent = 0.0;
    double _descent = 0.0;
    QVariant _duration;
    QVariant _calories;
    bool _enabled = false;
    std::weak_ptr<SportActivityControllerDelegate> _delegate;
    platform::ObjectPtr _route;
    std::shared_ptr<HVKeyValueObserver> _routeObserver;
    bool _needsUpdateCalories = false;
    unsigned _updateDepth = 0;
    unsigned _ignoreDepth = 0;
};
