/*
 * Computes the duration and calories of a sport activity from its kind, speed, weight, distance,
 * ascent and descent, which come from setters or from a bound route. A change is announced through
 * didChangeValueForKey, which marks the figures as outdated and queues an update on the main task
 * queue. That update restores the weight from the user defaults, then derives the duration and,
 * from it, the calories. Kind and speed are also written back to the route, and equality checks in
 * their setters stop the echo. Two depth counters keep announcements made during an update from
 * queuing another update or a store.
 */
#include "SportActivityController.h"

#include "SportActivityControllerDelegate.h"
#include "SportActivityTools.h"

#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVKeyValueObserverHelper.h"
#include "HVTaskQueue.h"
#include "HVUserDefaults.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <cmath>

namespace {

const QString controllerClassName = QStringLiteral("SportActivityController");
const QString speedUnitsKey = QStringLiteral("MRSpeedUnits");
const QString activityTypeKey = QStringLiteral("activityType");
const QString activitySpeedKey = QStringLiteral("activitySpeed");
constexpr double deferralDelay = 0.1;

// Must stay below controllerClassName, because objects at namespace scope are initialised in the
// order of their definition. Duration and calories are registered without setters; setDerived
// announces their changes.
const auto controllerRegistration =
    platform::ClassRegistration<SportActivityController, HVObject>(controllerClassName)
        .property("type", &SportActivityController::type, &SportActivityController::setType)
        .property("speed", &SportActivityController::speed, &SportActivityController::setSpeed)
        .property("weight", &SportActivityController::weight, &SportActivityController::setWeight)
        .property("distance", &SportActivityController::distance, &SportActivityController::setDistance)
        .property("ascent", &SportActivityController::ascent, &SportActivityController::setAscent)
        .property("descent", &SportActivityController::descent, &SportActivityController::setDescent)
        .property("enabled", &SportActivityController::isEnabled, &SportActivityController::setEnabled)
        .property("duration", &SportActivityController::duration)
        .property("calories", &SportActivityController::calories)
        // Every setter announces its own change.
        .manualNotification({"type", "speed", "weight", "distance", "ascent", "descent", "enabled"});

HVUserDefaults &sportDefaults()
{
    return *HVUserDefaults::standardUserDefaults();
}

// A kind named "Biking" gives "SportActivityController.Biking". Stored speeds are found by this
// key, so a renamed kind loses its speed, and a kind named "weight" would collide with the
// weight's key.
QString speedKeyForType(unsigned type)
{
    return QStringLiteral("%1.%2").arg(controllerClassName, SportActivityTools::nameForSportKind(type));
}

QString speedUnitKeyForType(unsigned type)
{
    return QStringLiteral("%1.%2.speedUnit").arg(controllerClassName, SportActivityTools::nameForSportKind(type));
}

bool isUnknownElevation(double value)
{
    return std::fabs(value - SportActivityController::UnknownElevation) < 1e-5;
}

// The time to climb the height at the climbing speed; nothing for an unknown height or speed.
double climbingTime(double height, double climbingSpeed)
{
    // An unknown height or speed adds no time instead of distorting the sum: 600 up at a climbing
    // speed of 300 gives 2, an unknown ascent gives 0.
    if (std::fabs(climbingSpeed) < 1e-5 || isUnknownElevation(height) || isUnknownElevation(climbingSpeed))
        return 0.0;
    return height / climbingSpeed;
}

} // namespace

const std::shared_ptr<SportActivityController> &SportActivityController::sharedController()
{
    static const std::shared_ptr<SportActivityController> controller = std::make_shared<SportActivityController>();
    return controller;
}

const QString &SportActivityController::userDefaultsKeyForWeight()
{
    static const QString key = QStringLiteral("%1.%2").arg(controllerClassName, QStringLiteral("weight"));
    return key;
}

SportActivityController::SportActivityController() = default;

SportActivityController::~SportActivityController()
{
    // Still set only if dispose() did not run before.
    if (_routeObserver)
        _routeObserver->dispose();
}

std::shared_ptr<SportActivityController> SportActivityController::selfController()
{
    // Works only while a shared_ptr owns the controller, so neither the constructor nor the
    // destructor may reach this, not even through a deferred step.
    return std::static_pointer_cast<SportActivityController>(shared_from_this());
}

void SportActivityController::deferToMainTaskQueue(const char *selector,
                                                   std::function<void(SportActivityController &)> step)
{
    // The address keeps the same step of two controllers apart: the object at 0x1a2b storing its
    // weight gets "1a2b_storeUserDefaults".
    const QString signature =
        QStringLiteral("%1_%2").arg(QString::number(quintptr(this), 16), QString::fromLatin1(selector));
    // A queued step does not keep the controller alive; if it is gone when the delay ends, the
    // step does nothing.
    std::weak_ptr<SportActivityController> weakSelf = selfController();
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, deferralDelay, [weakSelf, step = std::move(step)] {
        if (const auto self = weakSelf.lock())
            step(*self);
    });
}

// ---- Route ----

void SportActivityController::bindToRoute(const platform::ObjectPtr &route)
{
    if (route == _route)
        return;
    if (_routeObserver) {
        _routeObserver->dispose();
        _routeObserver.reset();
    }
    // Stored before observing starts, because the callback reads the values from _route rather
    // than from its arguments. A null route only unbinds, and the last values stay.
    _route = route;
    if (!route)
        return;
    _routeObserver = HVKeyValueObserver::observerOnObject(route);
    std::weak_ptr<SportActivityController> weakSelf = selfController();
    _routeObserver->observeKeyPaths(
        {QStringLiteral("distance"), QStringLiteral("ascent"), QStringLiteral("descent"), activityTypeKey, activitySpeedKey},
        HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
        [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
            if (const auto self = weakSelf.lock())
                self->updateAfterObservedRouteDidChange();
        });
}

void SportActivityController::updateAfterObservedRouteDidChange()
{
    if (!_route)
        return;
    setDistance(_route->valueForKey(QStringLiteral("distance")).toDouble());
    setAscent(_route->valueForKey(QStringLiteral("ascent")).toDouble());
    setDescent(_route->valueForKey(QStringLiteral("descent")).toDouble());
    const QVariant activityType = _route->valueForKey(activityTypeKey);
    // A route without a kind counts as biking. The kind is set before the speed because setSpeed
    // falls back on the base speed of the current kind.
    setType(activityType.isValid() && !activityType.isNull() ? activityType.toUInt() : SportActivityTools::SportKindBiking);
    setSpeed(_route->valueForKey(activitySpeedKey));
    sportDefaults().setObject(userSpeedUnitForType(_type), speedUnitsKey);
    directUpdateCalories();
}

// ---- Kind and speed ----

void SportActivityController::setSpeed(const QVariant &newSpeed)
{
    if (newSpeed == _speed)
        return;
    QVariant speed = newSpeed;
    // Null, zero, negative and non-numeric speeds end up here. The base speed replaces them, and
    // the speed is announced once more after the delay, so that observers read the replacement
    // instead of keeping the rejected value.
    if (!(speed.toDouble() > 0)) {
        speed = SportActivityTools::baseSpeedForSportKind(_type);
        delayedUpdateSpeed();
    }
    willChangeValueForKey(QStringLiteral("speed"));
    _speed = speed;
    didChangeValueForKey(QStringLiteral("speed"));
    flush();
    // Written after _speed is stored: when the route's observer hands the same speed back, the
    // equality check at the top ends the round trip.
    if (_route)
        _route->setValueForKey(_speed, activitySpeedKey);
}

void SportActivityController::delayedSetSpeed(double speed)
{
    deferToMainTaskQueue("delayedSetSpeed:", [speed](SportActivityController &self) {
        // setSpeed returns early for an equal speed; flushing first clears the figures and queues
        // their update even then.
        self.flush();
        self.setSpeed(speed);
    });
}

void SportActivityController::delayedUpdateSpeed()
{
    deferToMainTaskQueue("delayedUpdateSpeed", [](SportActivityController &self) {
        self.willChangeValueForKey(QStringLiteral("speed"));
        self.didChangeValueForKey(QStringLiteral("speed"));
    });
}

void SportActivityController::setType(unsigned type)
{
    if (type == _type)
        return;
    willChangeValueForKey(QStringLiteral("type"));
    _type = type;
    didChangeValueForKey(QStringLiteral("type"));
    flush();
    if (_route)
        _route->setValueForKey(QVariant::fromValue<qulonglong>(type), activityTypeKey);
    // Each kind has its own speed, so a new kind brings its stored or base speed along. _type has
    // to be set by now, as setSpeed uses it for its fallback.
    setSpeed(userSpeedForType(type));
}

void SportActivityController::setNilValueForKey(const QString &key)
{
    if (key == QStringLiteral("type"))
        setType(0);
    else
        HVObject::setNilValueForKey(key);
}

double SportActivityController::userSpeedForType(unsigned type) const
{
    const double stored = sportDefaults().doubleForKey(speedKeyForType(type));
    return stored > 0 ? stored : SportActivityTools::baseSpeedForSportKind(type);
}

void SportActivityController::setUserSpeed(double speed, unsigned type)
{
    if (std::fabs(speed - SportActivityTools::baseSpeedForSportKind(type)) < 1e-5)
        return;
    sportDefaults().setDouble(speed, speedKeyForType(type));
    sportDefaults().synchronize();
}

QVariant SportActivityController::userSpeedUnitForType(unsigned type) const
{
    const QVariant stored = sportDefaults().objectForKey(speedUnitKeyForType(type));
    return stored.isValid() ? stored : SportActivityTools::speedUnitForSportKind(type);
}

void SportActivityController::setUserSpeedUnit(const QVariant &unit, unsigned type)
{
    sportDefaults().setObject(unit, speedUnitKeyForType(type));
}

// ---- Derived figures ----

void SportActivityController::setDerived(const char *key, QVariant &member, const QVariant &value)
{
    const QString name = QString::fromLatin1(key);
    willChangeValueForKey(name);
    member = value;
    didChangeValueForKey(name);
}

void SportActivityController::updateDuration()
{
    double v = _speed.toDouble();
    if (!(v > 0))
        v = SportActivityTools::baseSpeedForSportKind(_type);
    // Reduces the speed to 1 or 0 for the check, so that a fraction such as 0.5 still counts as
    // positive.
    const long long speed = v > 0 ? 1 : 0;
    HVEnsureGreater(speed, 0);
    const double flat = _distance / v;
    const SportActivityTools &tools = SportActivityTools::sharedInstance();
    const double climb = climbingTime(_ascent, tools.ascentSpeedForActivityType(_type)) +
                         climbingTime(_descent, tools.descendSpeedForActivityType(_type));
    // The longer of the two times counts in full and the shorter by half: 2 flat and 1 climbing
    // give 2.5, 1 flat and 3 climbing give 3.5.
    const double duration = std::max(flat, climb) + std::min(flat, climb) / 2.0;
    HVEnsure(!std::isinf(duration));
    setDerived("duration", _duration, duration);
}

void SportActivityController::updateCalories()
{
    // While disabled, flushed figures stay null. Announcing a change of "enabled" queues the
    // update that fills them again.
    if (!_enabled)
        return;
    restoreFromUserDefaults();
    // updateDuration announces "duration", which asks for an update in turn; a depth above zero
    // stops that request from being queued, or the controller would recalculate without end. The
    // duration has to come first, since the calories are computed from it.
    ++_updateDepth;
    updateDuration();
    const double calories = SportActivityTools::sharedInstance().caloriesForSportActivity(
        _type, _duration.toDouble(), _distance, _weight);
    setDerived("calories", _calories, calories);
    --_updateDepth;
}

void SportActivityController::directUpdateCalories()
{
    _needsUpdateCalories = false;
    updateCalories();
}

void SportActivityController::setNeedsUpdateCalories()
{
    _needsUpdateCalories = true;
    delayedUpdateCalories();
}

void SportActivityController::delayedUpdateCalories()
{
    if (_updateDepth > 0 || isDisposed())
        return;
    deferToMainTaskQueue("updateCaloriesIfNeeded", [](SportActivityController &self) { self.updateCaloriesIfNeeded(); });
}

void SportActivityController::updateCaloriesIfNeeded()
{
    if (!_needsUpdateCalories)
        return;
    // Cleared before the calculation, so that a change announced during it can set the flag again.
    _needsUpdateCalories = false;
    updateCalories();
}

void SportActivityController::flush()
{
    // Null figures tell observers that the old results no longer hold. Announcing "duration" here
    // also queues an update, unless one is running.
    setDerived("calories", _calories, QVariant());
    setDerived("duration", _duration, QVariant());
}

void SportActivityController::didChangeValueForKey(const QString &key)
{
    // Comes before the depth check, so observers learn of a restored weight too; only the
    // controller's own reactions are skipped.
    HVObject::didChangeValueForKey(key);
    if (_ignoreDepth > 0)
        return;
    if (key == QStringLiteral("distance") || key == QStringLiteral("ascent"))
        flush();
    // Queued ahead of the update below, because updateCalories reads the weight back from the
    // defaults and would replace a new weight with the older stored one.
    if (key == QStringLiteral("weight"))
        delayedStoreUserDefaults();
    // Calories are the end result and no input; reacting to them would make each result ask for
    // the next update.
    if (key != QStringLiteral("calories"))
        setNeedsUpdateCalories();
}

// ---- Weight in the defaults ----

void SportActivityController::storeUserDefaults()
{
    sportDefaults().setDouble(_weight, userDefaultsKeyForWeight());
    sportDefaults().synchronize();
}

void SportActivityController::delayedStoreUserDefaults()
{
    deferToMainTaskQueue("storeUserDefaults", [](SportActivityController &self) { self.storeUserDefaults(); });
}

void SportActivityController::restoreFromUserDefaults()
{
    const QVariant stored = sportDefaults().objectForKey(userDefaultsKeyForWeight());
    if (!stored.isValid() || std::fabs(stored.toDouble() - _weight) < 1e-5)
        return;
    // The weight comes from the defaults, so its announcement must neither store it again nor
    // queue another update while updateCalories is running.
    ++_ignoreDepth;
    setWeight(stored.toDouble());
    --_ignoreDepth;
}

// ---- Life ----

void SportActivityController::reloadData()
{
    // The delegate goes first, so that values it sets are in place for the update, which is queued
    // even without a delegate.
    if (const auto delegate = _delegate.lock())
        delegate->reloadController(this);
    setNeedsUpdateCalories();
}

void SportActivityController::dispose()
{
    if (_routeObserver) {
        _routeObserver->dispose();
        _routeObserver.reset();
    }
    _route.reset();
    HVObject::dispose();
}
