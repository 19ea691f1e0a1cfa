/*
 * Implements a diary entry on top of a managed object: its values live in the store under string
 * keys, and this code reads, derives and links them. A workout or route set on the entry goes into
 * a linked stored object, and its figures are then taken over into the entry's own attributes.
 * Average speed, calories and fitness are derived from those attributes and carry stale marks that
 * ask for a new computation. Changes of date or diary arrive in didChangeValueForKey, which moves
 * the entry to the matching week period. The merged workout and route are cached until
 * flushCaches.
 */
#include "ASActivity.h"

#include "ASAnnotation.h"
#include "ASAthlete.h"
#include "ASEquipment.h"
#include "ASHistoryPeriod.h"
#include "ASSportDiary.h"
#include "ASStoredWorkout.h"
#include "ActivityStoreController.h"
#include "HVDebug.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "SportActivityTools.h"
#include "UXLocalizer.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectID.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Store/AttributeDescription.h"

#include <QScopeGuard>

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

const QString ActivityAvgSpeedKey = QStringLiteral("avgSpeed");
const QString ActivityCaloriesKey = QStringLiteral("calories");
// The public face of the calories: the getter and setter under this key read and write the value
// stored under "calories", while stale marks are kept under this name.
const QString ActivityCalculatedCaloriesKey = QStringLiteral("calculatedCalories");
const QString ActivityFitnessKey = QStringLiteral("fitness");
const QString ActivityStoredWorkoutKey = QStringLiteral("storedWorkout");
const QString ActivityWorkoutKey = QStringLiteral("workout");
// The values that speed and calories are computed from. Both durations are listed because the
// computation falls back from the moving duration to the whole one.
const QStringList ActivitySpeedSources{QStringLiteral("distance"), QStringLiteral("duration"),
                                       QStringLiteral("movingDuration")};
// Fitness builds on the average speed, itself a derived value, so a change of distance reaches it
// through avgSpeed.
const QStringList ActivityFitnessSources{QStringLiteral("avgSpeed"), QStringLiteral("avgHeartRate")};

constexpr std::uint64_t WeekType = ASHistoryPeriod::WeekPeriodType;

// Constructed at static initialisation, this makes the class reachable by name. The strings must
// match the keys used in the methods below. A dependency is given both as a
// keyPathsForValuesAffecting operation and as dependentKeys, except for the route, which has the
// latter alone; change the two together. Keys under manualNotification get their change
// notifications from their own setters.
const auto aSActivityRegistration =
    platform::ClassRegistration<ASActivity, ASWorkoutSummary>(QStringLiteral("ASActivity"))
        .operation(QStringLiteral("keyPathsForValuesAffectingAvgSpeed"), [](ASActivity &) { return ActivitySpeedSources; })
        .operation(QStringLiteral("keyPathsForValuesAffectingCalculatedCalories"),
                   [](ASActivity &) { return ActivitySpeedSources; })
        .operation(QStringLiteral("keyPathsForValuesAffectingFitness"), [](ASActivity &) { return ActivityFitnessSources; })
        .operation(QStringLiteral("keyPathsForValuesAffectingAvgSpeedZone"),
                   [](ASActivity &) { return ActivitySpeedSources; })
        .operation(QStringLiteral("updateAvgSpeed"), &ASActivity::updateAvgSpeed)
        .operation(QStringLiteral("updateCalculatedCalories"), &ASActivity::updateCalculatedCalories)
        .operation(QStringLiteral("updateFitness"), &ASActivity::updateFitness)
        .operation(QStringLiteral("bloodPressureIsAdditionalProperty"), [](ASActivity &) {})
        .property(ActivityCalculatedCaloriesKey, &ASActivity::calculatedCalories, &ASActivity::setCalculatedCalories)
        .property(QStringLiteral("hardness"), &ASActivity::hardness)
        .property(QStringLiteral("avgSpeedZone"), &ASActivity::avgSpeedZone)
        .property(QStringLiteral("bodyMassIndex"), &ASActivity::bodyMassIndex, &ASActivity::setBodyMassIndex)
        .property(QStringLiteral("mood"), &ASActivity::mood, &ASActivity::setMood)
        .property(QStringLiteral("bloodPressure"), &ASActivity::bloodPressure, &ASActivity::setBloodPressure)
        .property(QStringLiteral("routeName"), &ASActivity::routeName, &ASActivity::setRouteName)
        .property(QStringLiteral("equipmentTitle"), &ASActivity::equipmentTitle, &ASActivity::setEquipmentTitle)
        .property(QStringLiteral("comment"), &ASActivity::comment, &ASActivity::setComment)
        .property(QStringLiteral("searchable"), &ASActivity::searchable)
        // The stored route as a route object, for the diary browser's details and observers.
        .property(QStringLiteral("route"), &ASActivity::route, &ASActivity::setRoute)
        .manualNotification({ActivityCalculatedCaloriesKey, QStringLiteral("bodyMassIndex"), QStringLiteral("mood")})
        .dependentKeys(ActivityAvgSpeedKey, ActivitySpeedSources)
        .dependentKeys(ActivityCalculatedCaloriesKey, ActivitySpeedSources)
        .dependentKeys(QStringLiteral("avgSpeedZone"), ActivitySpeedSources)
        .dependentKeys(ActivityFitnessKey, ActivityFitnessSources)
        .dependentKeys(QStringLiteral("route"), {QStringLiteral("storedRoute")});

// Turns an absent value into a null QString, which the text setters below turn back into no value.
// An empty string is a value of its own and is kept.
QString textOrNull(const QVariant &value)
{
    return platform::isNilOrNull(value) ? QString() : value.toString();
}

} // namespace

ASActivity::ASActivity() = default;

ASActivity::~ASActivity()
{
    flushCaches();
}

// Reads a value by key and folds the platform's null object into an invalid QVariant, so that
// callers need a single isValid() test.
QVariant ASActivity::stored(const QString &key) const
{
    // A stand-in without entity has no values.
    if (!entity())
        return {};
    const QVariant value = valueForKey(key);
    return platform::isNilOrNull(value) ? QVariant() : value;
}

// For arithmetic: a missing value counts as 0.0. Where none and zero must be told apart, use
// stored().
double ASActivity::number(const QString &key) const
{
    const QVariant value = stored(key);
    return value.isValid() ? value.toDouble() : 0.0;
}

// ---- Content ----

std::shared_ptr<MRWorkout> ASActivity::workout() const
{
    // The entry holds a link to an ASStoredWorkout, which in turn delivers the workout; without
    // the link there is no workout.
    const auto storedWorkout = platform::objectFromVariant<ASStoredWorkout>(stored(ActivityStoredWorkoutKey));
    if (!storedWorkout)
        return nullptr;
    willAccessValueForKey(ActivityWorkoutKey);
    auto result = storedWorkout->workout();
    didAccessValueForKey(ActivityWorkoutKey);
    // The workout is stamped with the entry's identifier on each read, so that it can be traced
    // back to this entry. The first call may therefore also create that identifier.
    if (result)
        result->setActivityIdentifier(identifier());
    return result;
}

// Replaces the entry's workout: the old stored workout is deleted and a new one is inserted and
// filled. With nullptr the old one is removed and nothing is inserted; distance, times and the
// other figures of the entry are not cleared here.
void ASActivity::setWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    auto *context = managedObjectContext();
    if (!HVAssertNotNil(context))
        return;
    // The undo sets the previous workout back and then the entry's values as they were, so an
    // undone import also gives back the distance, times and calories the entry had. It is the
    // only record of this change: the store's own records of the stored-workout objects would
    // undo the same change a second time and leave a stored workout without entry behind.
    platform::UndoManager *undoManager = context->undoManager();
    bool disabledUndo = false;
    if (undoManager && undoManager->isUndoRegistrationEnabled()) {
        const std::weak_ptr<ASActivity> weak = std::static_pointer_cast<ASActivity>(shared_from_this());
        // Workout and values are both captured before the first change below; taken later, the
        // undo would bring back the new state instead of the old one.
        const std::shared_ptr<MRWorkout> previous = this->workout();
        const auto snapshot = valuesForUndo();
        // The entry is held weakly, so the undo stack does not keep it alive, and the action does
        // nothing once the entry is gone or has left its context. setWorkout runs first because it
        // fills the entry from the previous workout; the snapshot then replaces those figures with
        // the exact earlier ones.
        undoManager->registerUndo(this, [weak, previous, snapshot] {
            if (const auto self = weak.lock(); self && self->managedObjectContext()) {
                self->setWorkout(previous);
                self->restoreValuesForUndo(snapshot);
            }
        });
        undoManager->disableUndoRegistration();
        disabledUndo = true;
    }
    // Runs when the function is left, after the last notification, so observers also act with undo
    // registration off. If registration was already off on entry, nothing was disabled here and
    // nothing is enabled.
    const auto enableUndo = qScopeGuard([undoManager, disabledUndo] {
        if (disabledUndo)
            undoManager->enableUndoRegistration();
    });
    willChangeValueForKey(ActivityWorkoutKey);
    // The link is cleared before the object is deleted, so the entry does not point to a deleted
    // object in between.
    if (const auto previous = platform::objectFromVariant<platform::ManagedObject>(stored(ActivityStoredWorkoutKey))) {
        setValueForKey(QVariant(), ActivityStoredWorkoutKey);
        context->deleteObject(previous);
    }
    // The merged workout and route were built from the old workout and must not outlive it.
    flushCaches();
    if (workout) {
        auto storedWorkout =
            std::dynamic_pointer_cast<ASStoredWorkout>(context->insertNewObjectForEntityForName(QStringLiteral("ASStoredWorkout")));
        // The stored workout is linked to the entry first and then filled, so validation below
        // sees an entry with a complete stored workout.
        setValueForKey(platform::toVariant(storedWorkout), ActivityStoredWorkoutKey);
        storedWorkout->setWorkout(workout);
        storedWorkout->updateFromWorkout(workout);
        platform::Error error;
        HVAssert(validateForUpdate(&error));
        // Now the entry itself takes over the workout's figures, including the weight.
        updateFromWorkout(workout);
        workout->setActivityIdentifier(identifier());
        // A workout that brings no calories leaves them to updateCalculatedCalories. The mark is
        // set after the figures are taken over, because updateFromTrack removes marks that depend
        // on the distance.
        if (!workout->hasCalories())
            setRequiresUpdateForKey(ActivityCalculatedCaloriesKey);
    }
    didChangeValueForKey(ActivityWorkoutKey);
}

// Captures what setWorkout may overwrite: the attributes of the entity and, separately, which
// derived values were stale at that moment. Relationships are not part of the snapshot.
ASActivity::UndoValues ASActivity::valuesForUndo() const
{
    UndoValues values;
    for (const auto *attribute : entity()->attributes()) {
        // The identifier is made once and then never changes.
        if (attribute->name == QStringLiteral("identifier"))
            continue;
        // Primitive values are taken as they stand. Reading avgSpeed through its getter would
        // recompute a stale value and so change the state being recorded.
        values.attributes.append({attribute->name, primitiveValueForKey(attribute->name)});
    }
    for (const QString &key : keysRequiringUpdateOnChangedValues())
        if (requiresUpdateForKey(key))
            values.staleKeys.insert(key);
    return values;
}

// Puts a snapshot back without recording it for undo, since the undo action that calls this has
// already gone through setWorkout.
void ASActivity::restoreValuesForUndo(const UndoValues &values)
{
    auto *undoManager = managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
    if (undoManager)
        undoManager->disableUndoRegistration();
    // This set names calculatedCalories, not calories, so an attribute called calories is written
    // in the first pass, together with the sources.
    const auto derived = keysRequiringUpdateOnChangedValues();
    // The sources first: writing them marks the derived values stale, which the derived values
    // written afterwards and the marks set last put right.
    for (const bool derivedPass : {false, true})
        for (const auto &[key, value] : values.attributes) {
            if (derived.contains(key) != derivedPass)
                continue;
            // Unchanged attributes are skipped and cause no notifications. Validity is compared
            // besides the value, so an attribute that had no value goes back to having none.
            const QVariant now = primitiveValueForKey(key);
            if (now.isValid() != value.isValid() || !platform::isEqual(now, value))
                setValueForKey(value, key);
        }
    // The marks come last because the writes above may have set some. For example, if only fitness
    // was stale in the snapshot, avgSpeed and calculatedCalories lose their marks here and fitness
    // gets one.
    for (const QString &key : derived) {
        if (values.staleKeys.contains(key))
            setRequiresUpdateForKey(key);
        else
            removeRequiresUpdateForKey(key);
    }
    if (undoManager)
        undoManager->enableUndoRegistration();
}

// Takes over a changed workout in place: the linked stored workout is kept and refilled, where
// setWorkout would delete it and insert another. No undo action is registered here. An entry
// without a stored workout still takes over the figures but gets no link.
void ASActivity::updateWithWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    if (!HVAssertNotNil(workout) || !entity())
        return;
    if (const auto storedWorkout = platform::objectFromVariant<ASStoredWorkout>(stored(ActivityStoredWorkoutKey))) {
        // Cleared first, so the change is recorded even for the same workout object.
        storedWorkout->setWorkout(nullptr);
        storedWorkout->setWorkout(workout);
    }
    workout->setActivityIdentifier(identifier());
    updateFromTrack(workout);
}

// Takes the figures over again from the workout the entry already has, for use after that workout
// was edited; an entry without a workout is left alone.
void ASActivity::updateWorkout()
{
    if (const auto current = workout())
        updateWithWorkout(current);
}

// Extends the summary's figures with the body weight, which comes from the workout or, failing
// that, from the athlete of the entry's diary.
void ASActivity::updateFromWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    ASWorkoutSummary::updateFromWorkout(workout);
    if (!workout)
        return;
    double weight = workout->weigth();
    // Zero, a value that is not finite or one below -9999999 counts as not given. With 0 in the
    // workout and 72 for the athlete, 72 is stored.
    if (weight == 0.0 || !std::isfinite(weight) || weight < -9999999.0) {
        const auto diary = belongsToSportDiary();
        const auto athlete =
            diary ? platform::objectFromVariant<platform::ManagedObject>(diary->valueForKey(QStringLiteral("belongsToAthlete")))
                  : nullptr;
        const QVariant athleteWeight = athlete ? athlete->valueForKey(QStringLiteral("weight")) : QVariant();
        // Neither side knows a weight, or the entry has no diary or athlete, so an earlier weight
        // is cleared rather than kept.
        if (platform::isNilOrNull(athleteWeight)) {
            setValueForKey(QVariant(), QStringLiteral("weight"));
            return;
        }
        weight = athleteWeight.toDouble();
    }
    // A smaller negative number passes the test above without falling back to the athlete: -5 ends
    // up here and is stored as no weight.
    setValueForKey(weight > 0 ? QVariant(weight) : QVariant(), QStringLiteral("weight"));
}

// After the track's figures are in, the marks that hang on the distance are removed, so the values
// just taken over are not computed again on the next read.
void ASActivity::updateFromTrack(const std::shared_ptr<MRTrack> &track)
{
    ASWorkoutSummary::updateFromTrack(track);
    removeRequiresUpdateDependingOnKey(QStringLiteral("distance"));
}

std::shared_ptr<ASSportDiary> ASActivity::belongsToSportDiary() const
{
    return platform::objectFromVariant<ASSportDiary>(stored(QStringLiteral("belongsToSportDiary")));
}

// Gives a default-constructed date when the entry has none; code that must tell the difference
// reads stored("date").
platform::Date ASActivity::date() const
{
    const QVariant value = stored(QStringLiteral("date"));
    return value.isValid() ? value.value<platform::Date>() : platform::Date();
}

QString ASActivity::title() const
{
    return textOrNull(stored(QStringLiteral("title")));
}

QVariant ASActivity::distance() const
{
    return stored(QStringLiteral("distance"));
}

QVariant ASActivity::duration() const
{
    return stored(QStringLiteral("duration"));
}

QVariant ASActivity::movingDuration() const
{
    return stored(QStringLiteral("movingDuration"));
}

// Zero stands for no moving duration: didChangeValueForKey turns it into an absent value.
void ASActivity::setMovingDuration(double seconds)
{
    if (entity())
        setValueForKey(seconds, QStringLiteral("movingDuration"));
}

// Returns the entry's lasting name and makes it on the first call, so this const getter can write
// to the store. Later calls return the stored name.
QString ASActivity::identifier() const
{
    if (!entity())
        return {};
    const QString current = textOrNull(valueForKey(QStringLiteral("identifier")));
    if (!current.isEmpty())
        return current;
    // The permanent identifier names the entry for good ("p<key>"); a temporary one would leave a
    // random name behind in the identifier and in every workout that carries it. When the store
    // cannot give one, the temporary name still tells the entries apart.
    if (auto *context = managedObjectContext(); context && objectID() && objectID()->isTemporaryID()) {
        platform::Error ignored;
        const auto self = std::const_pointer_cast<ASActivity>(std::dynamic_pointer_cast<const ASActivity>(shared_from_this()));
        context->obtainPermanentIDsForObjects({self}, &ignored);
    }
    // The last part of the object's URI path tells entries apart. A path ending in "/p12" gives
    // "p12" and, with the class name ASActivity, the identifier "ASActivity_p12".
    const QString component = objectID() ? objectID()->URIRepresentation().path().section(QLatin1Char('/'), -1) : QString();
    const QString made = QStringLiteral("%1_%2").arg(className(), component);
    // Stored at once, because workouts are stamped with this name and must find the same one on
    // the next call.
    const_cast<ASActivity *>(this)->setValueForKey(made, QStringLiteral("identifier"));
    return made;
}

QString ASActivity::storedRouteIdentifier() const
{
    const auto route = platform::objectFromVariant<platform::ManagedObject>(stored(QStringLiteral("storedRoute")));
    return route ? textOrNull(route->valueForKey(QStringLiteral("identifier"))) : QString();
}

// Rebuilds a route object from the linked stored route and keeps it, so repeated calls return the
// same object.
std::shared_ptr<MRRoute> ASActivity::route() const
{
    const auto storedRoute = platform::objectFromVariant<platform::ManagedObject>(stored(QStringLiteral("storedRoute")));
    // The link is tested before the cache, so an entry whose stored route was unlinked gives no
    // route even though a cached one may still be held.
    if (!storedRoute)
        return nullptr;
    if (_cachedRoute)
        return _cachedRoute;
    const auto track = platform::objectFromVariant<MRTrack>(storedRoute->valueForKey(QStringLiteral("track")));
    // A stored route without a track cannot be rebuilt. Nothing is cached then, and the next call
    // tries again.
    if (!track)
        return nullptr;
    auto rebuilt = MRRoute::routeWithTrack(track);
    if (!rebuilt)
        return nullptr;
    rebuilt->setName(textOrNull(storedRoute->valueForKey(QStringLiteral("title"))));
    const QVariant when = storedRoute->valueForKey(QStringLiteral("date"));
    if (!platform::isNilOrNull(when))
        rebuilt->setDate(when.value<platform::Date>());
    rebuilt->setIdentifier(textOrNull(storedRoute->valueForKey(QStringLiteral("identifier"))));
    _cachedRoute = rebuilt;
    return rebuilt;
}

// Links the entry to the route and takes over the figures of its track. A null route, the route
// already cached, or one without track points is ignored, so this does not remove a route;
// updateStoredRouteWithRoute does that when given nullptr.
void ASActivity::setRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route || route == _cachedRoute)
        return;
    const auto track = route->track();
    if (!track || track->isEmpty())
        return;
    // Cached before the link changes, so observers told of the new storedRoute get this very
    // object from route() instead of a rebuilt copy.
    _cachedRoute = route;
    updateStoredRouteWithRoute(route);
    // Drops the merged results built with the former route. flushCaches leaves _cachedRoute alone,
    // so the route set above survives.
    flushCaches();
    updateFromTrack(track);
}

// Points the entry to the stored route with the same identifier, adding one if the store has none,
// so entries that follow the same route share one object.
void ASActivity::updateStoredRouteWithRoute(const std::shared_ptr<MRRoute> &route)
{
    auto *context = managedObjectContext();
    if (!HVAssertNotNil(context))
        return;
    if (!route) {
        setValueForKey(QVariant(), QStringLiteral("storedRoute"));
        return;
    }
    const auto controller = ActivityStoreController::activityStoreControllerWithManagedObjectContext(
        std::static_pointer_cast<platform::ManagedObjectContext>(context->shared_from_this()));
    const QString identifier = route->identifier();
    auto found = controller->storedRouteWithIdentifier(identifier);
    const auto current = platform::objectFromVariant<platform::ManagedObject>(stored(QStringLiteral("storedRoute")));
    // The entry is already linked to this route, and nothing is written. Linked to "A" and given
    // "A", it stops here; given "B", it goes on to find or add "B".
    if (current && (current == found || textOrNull(current->valueForKey(QStringLiteral("identifier"))) == identifier))
        return;
    auto linked = found ? found : controller->addStoredRouteWithIdentifier(identifier);
    setValueForKey(platform::toVariant(linked), QStringLiteral("storedRoute"));
    // Written for a found route as well as for a new one, so an existing stored route takes on the
    // name, track and figures of the route passed in.
    linked->setValueForKey(identifier, QStringLiteral("identifier"));
    linked->setValueForKey(route->name().isNull() ? QVariant() : QVariant(route->name()), QStringLiteral("title"));
    linked->setValueForKey(QVariant::fromValue(route->date()), QStringLiteral("date"));
    linked->setValueForKey(platform::toVariant(route->track()), QStringLiteral("track"));
    linked->setValueForKey(route->distance(), QStringLiteral("distance"));
    linked->setValueForKey(route->duration(), QStringLiteral("duration"));
    linked->setValueForKey(route->ascent(), QStringLiteral("ascent"));
    linked->setValueForKey(route->descent(), QStringLiteral("descent"));
}

// Returns a workout with positions where it can: the recorded one if it has them, else one
// combined with or made from the followed route.
std::shared_ptr<MRWorkout> ASActivity::mergedWorkout()
{
    if (_cachedMergedWorkout)
        return _cachedMergedWorkout;
    const auto recorded = workout();
    // Valid bounds mean the recording has positions of its own; it is returned as it is, and
    // neither the route nor the cache is needed.
    if (recorded && HVIsValidGeoRect(recorded->geoBounds()))
        return recorded;
    const auto followed = route();
    if (!recorded && followed) {
        _cachedMergedWorkout = MRWorkout::workoutWithRoute(followed);
        return _cachedMergedWorkout;
    }
    if (recorded && followed) {
        const auto followedTrack = followed->track();
        HVAssert(followedTrack && HVIsValidGeoRect(followedTrack->geoBounds()));
        // The merge changes the workout it is called on, so it works on a copy; otherwise the
        // route's positions would end up in the recorded workout.
        auto merged = std::dynamic_pointer_cast<MRWorkout>(recorded->copy());
        if (merged) {
            merged->mergeWithRoute(followed);
            _cachedMergedWorkout = merged;
            return merged;
        }
    }
    // Reached when there is no route to add or the copy failed: the recording without positions,
    // or nullptr when there is no workout either.
    return recorded;
}

// The counterpart of mergedWorkout for routes. A recording with positions wins over the followed
// route, and the followed route supplies them to a recording that has none.
std::shared_ptr<MRRoute> ASActivity::mergedRoute()
{
    if (_cachedMergedRoute)
        return _cachedMergedRoute;
    const auto recorded = workout();
    std::shared_ptr<MRRoute> result;
    if (recorded && HVIsValidGeoRect(recorded->geoBounds())) {
        result = MRRoute::routeWithWorkout(recorded);
    } else if (recorded) {
        if (const auto followed = route()) {
            // Merged into a copy, as in mergedWorkout, to leave the recorded workout untouched.
            auto merged = std::dynamic_pointer_cast<MRWorkout>(recorded->copy());
            if (merged) {
                merged->mergeWithRoute(followed);
                result = MRRoute::routeWithWorkout(merged);
            }
        }
    } else {
        result = route();
    }
    // A null result is stored too but does not count as cached, so the next call looks again.
    _cachedMergedRoute = result;
    return result;
}

// Builds the text that a search runs over: route name, title of the stored route, annotation text,
// workout type and date, joined by spaces. Empty pieces are left out, and with no pieces at all
// the result is a null string.
QString ASActivity::searchable() const
{
    QStringList pieces;
    const auto add = [&](const QVariant &value) {
        if (!platform::isNilOrNull(value) && !value.toString().isEmpty())
            pieces << value.toString();
    };
    add(routeName());
    if (const auto storedRoute = platform::objectFromVariant<platform::ManagedObject>(stored(QStringLiteral("storedRoute"))))
        add(storedRoute->valueForKey(QStringLiteral("title")));
    // The first annotation with text in index order contributes; the loop stops there and later
    // ones are not searched.
    for (const auto &annotation : sortedAnnotations()) {
        const QVariant text = annotation->valueForKey(QStringLiteral("text"));
        if (!platform::isNilOrNull(text) && !text.toString().isEmpty()) {
            add(text);
            break;
        }
    }
    add(stored(QStringLiteral("workoutType")));
    // Written in UTC and ISO form, so the text does not depend on the time zone of the machine.
    // Near midnight it may show another day than local time does.
    if (const QVariant when = stored(QStringLiteral("date")); when.isValid())
        add(when.value<platform::Date>().toDateTime().toUTC().toString(Qt::ISODate));
    return pieces.isEmpty() ? QString() : pieces.join(QLatin1Char(' '));
}

// The title of a linked stored route takes precedence, even when it is empty; the entry's own
// routeName property counts when no route is linked.
QString ASActivity::routeName() const
{
    if (const auto route = platform::objectFromVariant<platform::ManagedObject>(stored(QStringLiteral("storedRoute"))))
        return textOrNull(route->valueForKey(QStringLiteral("title")));
    return textOrNull(additionalPropertyForKey(QStringLiteral("routeName")));
}

void ASActivity::setRouteName(const QString &name)
{
    // The name goes to the place routeName() reads it from. With a linked route that is the stored
    // route itself, so other entries linked to it show the new name as well.
    if (const auto route = platform::objectFromVariant<platform::ManagedObject>(stored(QStringLiteral("storedRoute")))) {
        route->setValueForKey(name.isNull() ? QVariant() : QVariant(name), QStringLiteral("title"));
        return;
    }
    setAdditionalProperty(name.isNull() ? QVariant() : QVariant(name), QStringLiteral("routeName"));
}

// ---- Derived values ----

QSet<QString> ASActivity::keysRequiringUpdateOnChangedValues() const
{
    // The values that can be marked stale. Each has its update method registered above; a new
    // derived value needs an entry here and such a method.
    return {ActivityAvgSpeedKey, ActivityCalculatedCaloriesKey, ActivityFitnessKey};
}

QVariant ASActivity::avgSpeed() const
{
    if (!entity())
        return {};
    // Brings a stale speed up to date before it is read. The computation may write to the entry,
    // hence the cast in a const getter.
    const_cast<ASActivity *>(this)->attendUpdateForKeyWithSelector(ActivityAvgSpeedKey);
    const QVariant value = primitiveValueForKey(ActivityAvgSpeedKey);
    return platform::isNilOrNull(value) ? QVariant() : value;
}

void ASActivity::updateAvgSpeed()
{
    // Speed is distance over moving duration, or over the whole duration when the moving one is
    // missing or practically zero. Distance 10 with no moving duration and duration 0.5 gives 20.
    double t = number(QStringLiteral("movingDuration"));
    if (std::fabs(t) < 1e-5)
        t = number(QStringLiteral("duration"));
    // Without any duration the speed is set to 0 instead of dividing by zero, and a speed of
    // practically 0 is stored as no value.
    const double v = std::fabs(t) < 1e-5 ? 0.0 : number(QStringLiteral("distance")) / t;
    if (std::fabs(v) < 1e-5)
        setPrimitiveValueForKey(QVariant(), ActivityAvgSpeedKey);
    else
        setValueForKey(v, ActivityAvgSpeedKey);
}

QVariant ASActivity::calculatedCalories() const
{
    if (!entity())
        return {};
    // Access is announced under calculatedCalories although the value lies under "calories",
    // because the stale mark is kept under the former name.
    willAccessValueForKey(ActivityCalculatedCaloriesKey);
    const QVariant value = stored(ActivityCaloriesKey);
    didAccessValueForKey(ActivityCalculatedCaloriesKey);
    return value;
}

// A number other than zero is stored as the entry's calories: 350 is kept as 350. Notifications
// are sent by hand because the key is registered for manual notification.
void ASActivity::setCalculatedCalories(const QVariant &calories)
{
    willChangeValueForKey(ActivityCalculatedCaloriesKey);
    const bool given = !platform::isNilOrNull(calories) && calories.toDouble() != 0.0;
    if (given)
        setValueForKey(calories.toDouble(), ActivityCaloriesKey);
    didChangeValueForKey(ActivityCalculatedCaloriesKey);
    // Nothing or zero asks for the computed value on the next read.
    if (!given)
        setRequiresUpdateForKey(ActivityCalculatedCaloriesKey);
}

// Prefers the moving duration, as updateAvgSpeed does, and leaves the formula to the diary.
// Without a diary, or with a result near zero, the calories are stored as no value.
void ASActivity::updateCalculatedCalories()
{
    const double d = number(QStringLiteral("distance"));
    double t = number(QStringLiteral("movingDuration"));
    if (std::fabs(t) < 1e-5)
        t = number(QStringLiteral("duration"));
    const auto diary = belongsToSportDiary();
    const double c = diary ? diary->caloriesWithDuration(t, d) : 0.0;
    setValueForKey(std::fabs(c) < 1e-5 ? QVariant() : QVariant(c), ActivityCaloriesKey);
}

void ASActivity::updateFitness()
{
    // A missing speed or heart rate goes in as 0, and a result near zero is stored as no value.
    const double f = SportActivityTools::sharedInstance().fitnessWithSpeed(number(ActivityAvgSpeedKey),
                                                                           number(QStringLiteral("avgHeartRate")));
    setValueForKey(std::fabs(f) < 1e-5 ? QVariant() : QVariant(f), ActivityFitnessKey);
}

// Computed on each call and not stored. The speed comes from avgSpeed(), which first refreshes a
// stale value; a missing speed or distance counts as 0.
double ASActivity::hardness() const
{
    const QVariant speed = avgSpeed();
    return SportActivityTools::sharedInstance().hardnessForDistance(number(QStringLiteral("distance")),
                                                                    speed.isValid() ? speed.toDouble() : 0.0);
}

QString ASActivity::avgSpeedZone() const
{
    const QVariant speed = avgSpeed();
    const auto diary = belongsToSportDiary();
    // Without a speed there is nothing to classify, and without a diary there is no kind to choose
    // the zones by; the dash stands for both cases.
    if (!speed.isValid() || speed.toDouble() == 0.0 || !diary)
        return QStringLiteral("-");
    const QString zone = SportActivityTools::sharedInstance().speedZoneForSpeed(speed.toDouble(), unsigned(diary->kind()));
    // The zones are named where the workout graph names them, so that the diary and the graph agree.
    return UXLocalizer::sharedInstance().localizedStringForKey(zone, QStringLiteral("WorkoutGraphView"),
                                                           &platform::Bundle::named(QStringLiteral("Moravel")));
}

// Blood pressure, body mass index and mood have no attribute of their own here; they are kept as
// additional properties of the entry.
QString ASActivity::bloodPressure() const
{
    return textOrNull(additionalPropertyForKey(QStringLiteral("bloodPressure")));
}

void ASActivity::setBloodPressure(const QString &pressure)
{
    setAdditionalProperty(pressure.isNull() ? QVariant() : QVariant(pressure), QStringLiteral("bloodPressure"));
}

// The index is stored under "bmi" and offered to observers as bodyMassIndex.
QVariant ASActivity::bodyMassIndex() const
{
    willAccessValueForKey(QStringLiteral("bmi"));
    const QVariant value = additionalPropertyForKey(QStringLiteral("bmi"));
    didAccessValueForKey(QStringLiteral("bmi"));
    return value;
}

void ASActivity::setBodyMassIndex(const QVariant &index)
{
    // Both names are announced, since the value changes under either one. The calls are nested:
    // the key opened last is closed first.
    willChangeValueForKey(QStringLiteral("bmi"));
    willChangeValueForKey(QStringLiteral("bodyMassIndex"));
    setAdditionalProperty(platform::isNilOrNull(index) ? QVariant() : QVariant(index.toDouble()), QStringLiteral("bmi"));
    didChangeValueForKey(QStringLiteral("bodyMassIndex"));
    didChangeValueForKey(QStringLiteral("bmi"));
}

QString ASActivity::mood() const
{
    willAccessValueForKey(QStringLiteral("mood"));
    const QString value = textOrNull(additionalPropertyForKey(QStringLiteral("mood")));
    didAccessValueForKey(QStringLiteral("mood"));
    return value;
}

// Accepts a mood from the controller's list, or a null string to clear it. Any other text is
// reported and the previous mood stays.
void ASActivity::setMood(const QString &mood)
{
    if (!mood.isNull() && !ActivityStoreController::allMoodConditions().contains(mood)) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [[ActivityStoreController allMoodConditions] containsObject:mood]");
        return;
    }
    willChangeValueForKey(QStringLiteral("mood"));
    setAdditionalProperty(mood.isNull() ? QVariant() : QVariant(mood), QStringLiteral("mood"));
    didChangeValueForKey(QStringLiteral("mood"));
}

// ---- Relations ----

QList<std::shared_ptr<ASHistoryPeriod>> ASActivity::historyPeriods() const
{
    QList<std::shared_ptr<ASHistoryPeriod>> periods;
    if (!entity())
        return periods;
    for (const auto &member : objectsForKey(QStringLiteral("historyPeriods")))
        if (auto period = std::dynamic_pointer_cast<ASHistoryPeriod>(member))
            periods << period;
    return periods;
}

// Gives the first period of the type. updateForHistoryPeriods keeps an entry in a single week
// period by leaving the old one before it joins another.
std::shared_ptr<ASHistoryPeriod> ASActivity::historyPeriodWithType(std::uint64_t type) const
{
    for (const auto &period : historyPeriods())
        if (period->type() == type)
            return period;
    return nullptr;
}

// Keeps the entry in the week period that fits its date and diary. It runs after either of the two
// has changed and can be repeated: when the period is already right, it changes nothing.
void ASActivity::updateForHistoryPeriods()
{
    auto *context = managedObjectContext();
    if (!context || isDeleted())
        return;
    const auto controller = ActivityStoreController::activityStoreControllerWithManagedObjectContext(
        std::static_pointer_cast<platform::ManagedObjectContext>(context->shared_from_this()));
    const auto self = std::static_pointer_cast<ASActivity>(shared_from_this());
    // The period the entry is in now, which may still belong to the former date or diary.
    const auto old = historyPeriodWithType(WeekType);
    const auto diary = belongsToSportDiary();
    const QVariant when = stored(QStringLiteral("date"));
    // Without a date or a diary no week can be chosen, so the entry leaves its old period and
    // joins none.
    if (!when.isValid() || !diary) {
        if (old)
            old->removeActivity(self);
        return;
    }
    const platform::Date date = when.value<platform::Date>();
    // Looks up an existing period; one is added further down if there is none. A date moved within
    // the same week finds the old period again and ends here.
    auto period = controller->historyPeriodForDiary(diary, WeekType, date);
    if (old && old == period)
        return;
    if (old)
        old->removeActivity(self);
    if (!period) {
        // The first entry of a week in this diary creates the period. If that fails, the entry has
        // already left its old period and stays without one.
        period = controller->addHistoryPeriodForDiary(diary, WeekType, date);
        if (!HVAssertNotNil(period))
            return;
    }
    period->insertActivity(self);
}

// The hook through which changes to the entry's own values have their effects. The base class
// handles the change first.
void ASActivity::didChangeValueForKey(const QString &key)
{
    ASWorkoutSummary::didChangeValueForKey(key);
    if (!entity())
        return;
    if (key == QLatin1String("date") || key == QLatin1String("belongsToSportDiary")) {
        updateForHistoryPeriods();
    } else if (key == QLatin1String("movingDuration")) {
        // A moving duration of zero means none.
        const QVariant value = primitiveValueForKey(key);
        // Written as a primitive value, so this correction does not announce another change and
        // come back here.
        if (!platform::isNilOrNull(value) && value.toDouble() == 0.0)
            setPrimitiveValueForKey(QVariant(), key);
    }
}

// Gives the annotations in index order, the order in which firstAnnotation and searchable rely on
// them.
QList<std::shared_ptr<ASAnnotation>> ASActivity::sortedAnnotations() const
{
    QList<std::shared_ptr<ASAnnotation>> annotations;
    if (!entity())
        return annotations;
    for (const auto &member : objectsForKey(QStringLiteral("annotations")))
        if (auto annotation = std::dynamic_pointer_cast<ASAnnotation>(member))
            annotations << annotation;
    // An annotation without an index counts as 0 and sorts before those numbered from 1 by
    // addAnnotation. The stable sort keeps annotations with equal indexes in the order they were
    // delivered.
    std::stable_sort(annotations.begin(), annotations.end(), [](const auto &a, const auto &b) {
        return a->valueForKey(QStringLiteral("index")).toLongLong() < b->valueForKey(QStringLiteral("index")).toLongLong();
    });
    return annotations;
}

std::shared_ptr<ASAnnotation> ASActivity::firstAnnotation() const
{
    const auto annotations = sortedAnnotations();
    return annotations.isEmpty() ? nullptr : annotations.first();
}

// Inserts an annotation at the end and gives it the entry's date. The result is nullptr when the
// entry has no context.
std::shared_ptr<ASAnnotation> ASActivity::addAnnotation()
{
    auto *context = managedObjectContext();
    if (!HVAssertNotNil(context))
        return nullptr;
    auto annotation =
        std::dynamic_pointer_cast<ASAnnotation>(context->insertNewObjectForEntityForName(QStringLiteral("ASAnnotation")));
    addObject(annotation, QStringLiteral("annotations"));
    // Counted after the new annotation was added, so numbering starts at 1: with two annotations
    // present, the third gets index 3.
    annotation->setValueForKey(qint64(objectsForKey(QStringLiteral("annotations")).size()), QStringLiteral("index"));
    annotation->setValueForKey(stored(QStringLiteral("date")), QStringLiteral("date"));
    // Adding to "annotations" is expected to set the link back to the entry as well; this checks
    // that it did.
    HVAssert(platform::objectFromVariant<platform::Object>(annotation->valueForKey(QStringLiteral("belongsToActivity")))
             == shared_from_this());
    return annotation;
}

// Used by the setters for image, comment and visibility, which need an annotation to write to.
// Their getters use firstAnnotation instead, so reading does not create one.
std::shared_ptr<ASAnnotation> ASActivity::firstOrNewAnnotation()
{
    auto annotation = firstAnnotation();
    return annotation ? annotation : addAnnotation();
}

QImage ASActivity::image() const
{
    const auto annotation = firstAnnotation();
    return annotation ? annotation->image() : QImage();
}

void ASActivity::setImage(const QImage &image)
{
    if (auto annotation = firstOrNewAnnotation())
        annotation->setImage(image);
}

QString ASActivity::comment() const
{
    const auto annotation = firstAnnotation();
    return annotation ? textOrNull(annotation->valueForKey(QStringLiteral("text"))) : QString();
}

// A null comment clears the text and keeps the annotation, which may still hold an image.
void ASActivity::setComment(const QString &comment)
{
    if (auto annotation = firstOrNewAnnotation())
        annotation->setValueForKey(comment.isNull() ? QVariant() : QVariant(comment), QStringLiteral("text"));
}

// The flag of the first annotation answers for the entry; without an annotation the answer is
// false.
bool ASActivity::annotationsArePublic() const
{
    const auto annotation = firstAnnotation();
    return annotation && annotation->valueForKey(QStringLiteral("isPublic")).toBool();
}

void ASActivity::setAnnotationsArePublic(bool isPublic)
{
    if (auto annotation = firstOrNewAnnotation())
        annotation->setValueForKey(isPublic, QStringLiteral("isPublic"));
}

QString ASActivity::equipmentTitle() const
{
    const auto equipment = platform::objectFromVariant<platform::ManagedObject>(stored(QStringLiteral("equipment")));
    return equipment ? textOrNull(equipment->valueForKey(QStringLiteral("title"))) : QString();
}

// Links the entry to the equipment with this title and adds it if the store has none, so entries
// with the same title share one object. A null title removes the link and leaves the equipment in
// the store.
void ASActivity::setEquipmentTitle(const QString &title)
{
    auto *context = managedObjectContext();
    if (!HVAssertNotNil(context))
        return;
    if (title.isNull()) {
        setValueForKey(QVariant(), QStringLiteral("equipment"));
        return;
    }
    const auto shared = std::static_pointer_cast<platform::ManagedObjectContext>(context->shared_from_this());
    auto equipment = ActivityStoreController::equimentWithTitle(title, shared);
    if (!equipment)
        equipment = ActivityStoreController::addEquipmentWithTitle(title, shared);
    setValueForKey(platform::toVariant(equipment), QStringLiteral("equipment"));
}

// Gives the copy the diary of its source. A source of another class leaves the diary unset here.
void ASActivity::willCloneFrom(const platform::ManagedObjectPtr &source)
{
    Cloning::Cloneable::willCloneFrom(source);
    if (const auto entry = std::dynamic_pointer_cast<ASActivity>(source))
        setValueForKey(platform::toVariant(entry->belongsToSportDiary()), QStringLiteral("belongsToSportDiary"));
}

// The copy must not carry the name of its source. With the identifier cleared, the next
// identifier() call makes a new one from the copy's own object ID.
void ASActivity::didCloneFrom(const platform::ManagedObjectPtr &source)
{
    Cloning::Cloneable::didCloneFrom(source);
    setValueForKey(QVariant(), QStringLiteral("identifier"));
}

// Drops the results merged from workout and route. setWorkout and setRoute call this after a
// change; _cachedRoute is left in place, as setRoute depends on it.
void ASActivity::flushCaches()
{
    _cachedMergedWorkout.reset();
    _cachedMergedRoute.reset();
}

void ASActivity::dispose()
{
    flushCaches();
}

// Text for logs. The identifier is read as a primitive value, because identifier() would create
// and store one, and printing an entry must not change it.
QString ASActivity::description() const
{
    const platform::Date when = date();
    return QStringLiteral("\n<%1 %2>\n date: %3 %4\n identifier: %5\n%6")
        .arg(className())
        .arg(QStringLiteral("0x%1").arg(quintptr(this), 0, 16))
        .arg(when.toDateTime().toString(Qt::ISODate))
        .arg(when.timeIntervalSinceReferenceDate(), 0, 'f', 6)
        .arg(entity() ? textOrNull(primitiveValueForKey(QStringLiteral("identifier"))) : QString())
        .arg(ASWorkoutSummary::description());
}
