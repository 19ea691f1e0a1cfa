/*
 * Gives access to a diary entry whose plain values sit in the store, while its workout and route
 * are built on demand and kept in two caches. workout() decodes the archived row, route() builds
 * on that workout, and moving time, ascent, laps and hardness read through the two. Changing the
 * route runs the other way: replaceRoute alters the cached workout, updateStoredWorkout archives
 * it in a new row, and setRoute copies the route's name, distance and identifier into the entry.
 * The workout has to be in the cache before updateStoredWorkout runs. Changes are expected on the
 * main thread.
 */
#include "MRRun.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "MRRoute.h"
#include "MRTrackPoint.h"
#include "MRWorkout.h"
#include "SportActivityTools.h"

#include "External/HVKit/Geometry/GeoUtils.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// Names of the stored attributes, several of which differ from the property names registered
// below: "avgHeartRate", for example, reads and writes "avgPulse". An altered string here would no
// longer reach the values already stored under it.
const QString RunDateKey = QStringLiteral("date");
const QString DurationKey = QStringLiteral("durationSeconds");
const QString RunDistanceKey = QStringLiteral("distance");
const QString SpeedKey = QStringLiteral("speed");
const QString AvgPulseKey = QStringLiteral("avgPulse");
const QString HrMaxKey = QStringLiteral("hrMax");
const QString KCaloriesKey = QStringLiteral("kCalories");
const QString CalculatedCaloriesKey = QStringLiteral("calculatedCalories");
const QString MarkKey = QStringLiteral("mark");
const QString RunWorkoutTypeKey = QStringLiteral("workoutType");
const QString RouteNameKey = QStringLiteral("routeName");
const QString RouteCUIDKey = QStringLiteral("routeCUID");
const QString ImageKey = QStringLiteral("image");
const QString TrackKey = QStringLiteral("track");
const QString RunStoredWorkoutKey = QStringLiteral("storedWorkout");
// This key and the next serve change announcements and the deferred-update set; no value is read
// or written under them here.
const QString RunRouteKey = QStringLiteral("route");
const QString RunWorkoutKey = QStringLiteral("workout");

bool isMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    // Without an application object there is no main thread to compare with, so the answer is true
    // and the check in didChangeValueForKey stays quiet.
    return !application || QThread::currentThread() == application->thread();
}

// A value as the platform's "%@" writes it into a text: "(null)" for nil.
QString formatObject(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    return value.toString();
}

// Runs during static initialization and ties key names to the accessors. The const_casts are there
// because those getters are not const: they may decode the workout or build the route and fill the
// caches on a mere read. Entries without a setter are registered for reading only.
const auto mrRunRegistration =
    platform::ClassRegistration<MRRun, platform::ManagedObject>(QStringLiteral("MRRun"))
        .property(QStringLiteral("duration"), &MRRun::duration, &MRRun::setDuration)
        .property(QStringLiteral("avgHeartRate"), &MRRun::avgHeartRate, &MRRun::setAvgHeartRate)
        .property(QStringLiteral("maxHeartRate"), &MRRun::maxHeartRate, &MRRun::setMaxHeartRate)
        .property(QStringLiteral("calories"), &MRRun::calories, &MRRun::setCalories)
        .property(QStringLiteral("calculatedCalories"), &MRRun::calculatedCalories, &MRRun::setCalculatedCalories)
        .property(QStringLiteral("flagged"), &MRRun::flagged, &MRRun::setFlagged)
        .property(QStringLiteral("identifier"), &MRRun::identifier)
        .property(QStringLiteral("avgSpeed"), &MRRun::avgSpeed)
        .property(QStringLiteral("movingDuration"), [](const MRRun &run) { return const_cast<MRRun &>(run).movingDuration(); })
        .property(QStringLiteral("ascent"), [](const MRRun &run) { return const_cast<MRRun &>(run).ascent(); })
        .property(QStringLiteral("numLaps"),
                  [](const MRRun &run) { return quint64(const_cast<MRRun &>(run).numLaps()); })
        .property(QStringLiteral("hardness"), [](const MRRun &run) { return const_cast<MRRun &>(run).hardness(); })
        .property(QStringLiteral("fitness"), &MRRun::fitness)
        .property(QStringLiteral("searchable"), &MRRun::searchable)
        .property(QStringLiteral("workout"), [](const MRRun &run) { return const_cast<MRRun &>(run).workout(); })
        .property(QStringLiteral("route"), [](const MRRun &run) { return const_cast<MRRun &>(run).route(); })
        .dependentKeys(QStringLiteral("metersPerSecond"),
                       {QStringLiteral("distance"), QStringLiteral("duration"), QStringLiteral("movingDuration")})
        .dependentKeys(QStringLiteral("workout"),
                       {QStringLiteral("distance"), QStringLiteral("duration"), QStringLiteral("avgPulse")});

} // namespace

MRRun::MRRun() = default;

MRRun::~MRRun() = default;

// ---- Stored values ----

double MRRun::doubleForKey(const QString &key) const
{
    // A missing value converts to 0, so callers cannot tell "not stored" from a stored 0.
    return valueForKey(key).toDouble();
}

platform::Date MRRun::date() const
{
    // Without a stored date this gives a default-constructed Date. Code that must know whether
    // there is one, such as route() and replaceRoute, looks at the variant instead.
    return valueForKey(RunDateKey).value<platform::Date>();
}

double MRRun::duration() const
{
    return doubleForKey(DurationKey);
}

void MRRun::setDuration(double duration)
{
    setValueForKey(duration, DurationKey);
}

double MRRun::distance() const
{
    return doubleForKey(RunDistanceKey);
}

void MRRun::setDistance(double distance)
{
    setValueForKey(distance, RunDistanceKey);
}

double MRRun::avgHeartRate() const
{
    return doubleForKey(AvgPulseKey);
}

void MRRun::setAvgHeartRate(double heartRate)
{
    setValueForKey(heartRate, AvgPulseKey);
}

double MRRun::maxHeartRate() const
{
    return doubleForKey(HrMaxKey);
}

void MRRun::setMaxHeartRate(double heartRate)
{
    setValueForKey(heartRate, HrMaxKey);
}

unsigned MRRun::calories() const
{
    const double calories = doubleForKey(KCaloriesKey);
    // Negative, NaN and infinite values give 0 because converting them to unsigned is not defined;
    // 312.9 gives 312.
    return calories > 0 && std::isfinite(calories) ? unsigned(calories) : 0u;
}

void MRRun::setCalories(unsigned calories)
{
    setValueForKey(double(calories), KCaloriesKey);
}

double MRRun::calculatedCalories() const
{
    return doubleForKey(CalculatedCaloriesKey);
}

void MRRun::setCalculatedCalories(double calories)
{
    // Writes the primitive value, so the change has to be announced by hand around it.
    willChangeValueForKey(CalculatedCaloriesKey);
    setPrimitiveValueForKey(calories, CalculatedCaloriesKey);
    didChangeValueForKey(CalculatedCaloriesKey);
}

bool MRRun::flagged() const
{
    return valueForKey(MarkKey).toBool();
}

void MRRun::setFlagged(bool flagged)
{
    setValueForKey(flagged, MarkKey);
}

QVariant MRRun::workoutType() const
{
    return valueForKey(RunWorkoutTypeKey);
}

double MRRun::weight() const
{
    return doubleForKey(QStringLiteral("weight"));
}

double MRRun::bodyFat() const
{
    return doubleForKey(QStringLiteral("bodyFat"));
}

double MRRun::temperature() const
{
    return doubleForKey(QStringLiteral("temperature"));
}

QString MRRun::comment() const
{
    return valueForKey(QStringLiteral("comment")).toString();
}

QString MRRun::routeName() const
{
    return valueForKey(RouteNameKey).toString();
}

platform::ManagedObjectPtr MRRun::belongsToSportActivity() const
{
    return platform::objectFromVariant<platform::ManagedObject>(valueForKey(QStringLiteral("belongsToSportActivity")));
}

// ---- Derived values ----

QString MRRun::identifier() const
{
    return objectID() ? objectID()->URIRepresentation().toString() : QString();
}

double MRRun::avgSpeed() const
{
    // A stored speed wins even when it disagrees with distance and duration. Without one, a
    // distance of 10000 over a duration of 2500 gives 4; a duration within 0.00001 of zero counts
    // as none, which keeps the division from blowing up.
    const double speed = doubleForKey(SpeedKey);
    if (speed > 0)
        return speed;
    const double time = duration();
    if (std::fabs(time) < 0.00001)
        return 0;
    return distance() / time;
}

double MRRun::movingDuration()
{
    // The first call may decode the whole archive; later calls use the cached workout. The same
    // holds for ascent() and numLaps(), and all three give 0 without a workout.
    const std::shared_ptr<MRWorkout> recorded = workout();
    return recorded ? recorded->movingDuration() : 0;
}

double MRRun::ascent()
{
    const std::shared_ptr<MRWorkout> recorded = workout();
    return recorded ? recorded->ascent() : 0;
}

std::size_t MRRun::numLaps()
{
    const std::shared_ptr<MRWorkout> recorded = workout();
    return recorded ? recorded->numLaps() : 0;
}

QVariant MRRun::hardness()
{
    const std::shared_ptr<MRRoute> entryRoute = route();
    if (!entryRoute)
        return {};
    // Mixes two sources: the distance is the route's, while the speed comes from the entry and may
    // be its stored one.
    return SportActivityTools::sharedInstance().hardnessForDistance(entryRoute->distance(), avgSpeed());
}

double MRRun::fitness() const
{
    return SportActivityTools::sharedInstance().fitnessWithSpeed(avgSpeed(), avgHeartRate());
}

QString MRRun::searchable() const
{
    // The four texts go into one arg() call, which fills all places at once, so a "%1" typed into
    // a comment stays as it is. An entry with only the comment "Easy" gives "(null) Easy
    // x-workoutType:(null) x-equipment:(null)".
    return QStringLiteral("%1 %2 x-workoutType:%3 x-equipment:%4")
        .arg(formatObject(valueForKey(RouteNameKey)), formatObject(valueForKey(QStringLiteral("comment"))),
             formatObject(valueForKey(RunWorkoutTypeKey)), formatObject(valueForKey(QStringLiteral("equipment"))));
}

QSet<QString> MRRun::keyPathsForValuesAffectByDeferredUpdateValueForKeyPath(const QString &keyPath)
{
    // These four are computed from the workout, so they go stale together with it. A new value
    // derived from the workout belongs in this set too.
    if (keyPath == RunWorkoutKey)
        return {RunRouteKey, QStringLiteral("movingDuration"), QStringLiteral("ascent"), QStringLiteral("numLaps")};
    return {};
}

// ---- Workout and route ----

std::shared_ptr<MRWorkout> MRRun::workout()
{
    if (_workout)
        return _workout;
    const platform::ManagedObjectPtr stored = platform::objectFromVariant<platform::ManagedObject>(valueForKey(RunStoredWorkoutKey));
    const QByteArray data = stored ? stored->valueForKey(QStringLiteral("workoutData")).toByteArray() : QByteArray();
    if (data.isEmpty()) {
        HVTrace(QString());
        return nullptr;
    }
    // A failed decode leaves the cache empty, so the next call decodes the same data again.
    _workout = MRWorkout::decode(data);
    return _workout;
}

void MRRun::setWorkout(const std::shared_ptr<MRWorkout> &)
{
    hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for 0");
}

void MRRun::updateStoredWorkout()
{
    // Both sides are set plainly, so that observers hear of one change of "storedWorkout".
    willChangeValueForKey(RunStoredWorkoutKey);
    // Primitive access on both ends of the relation: the old row's back link is cleared here by
    // hand, and the entry's own link just below.
    const platform::ManagedObjectPtr old = platform::objectFromVariant<platform::ManagedObject>(primitiveValueForKey(RunStoredWorkoutKey));
    if (old)
        old->setPrimitiveValueForKey(QVariant(), QStringLiteral("belongsToRun"));
    // From here on workout() can only answer from the cache, since the link it would decode from
    // is gone. If the workout was not decoded before this call, no new row is made and the entry
    // ends up without one; replaceRoute calls workout() first for that reason.
    setPrimitiveValueForKey(QVariant(), RunStoredWorkoutKey);
    platform::ManagedObjectContext *context = managedObjectContext();
    // An entry outside a context cannot insert a row, so its link stays empty.
    if (const std::shared_ptr<MRWorkout> recorded = workout(); recorded && context) {
        const platform::ManagedObjectPtr row = context->insertNewObjectForEntityForName(QStringLiteral("WorkoutStore"));
        row->setPrimitiveValueForKey(recorded->encode(), QStringLiteral("workoutData"));
        row->setPrimitiveValueForKey(QVariant::fromValue(recorded->startTimeDate()), QStringLiteral("date"));
        // shared_from_this() needs the entry to be owned by a shared_ptr already. Both directions
        // of the link are set, this one and the entry's below.
        row->setPrimitiveValueForKey(platform::toVariant(std::static_pointer_cast<platform::ManagedObject>(shared_from_this())),
                                     QStringLiteral("belongsToRun"));
        setPrimitiveValueForKey(platform::toVariant(row), RunStoredWorkoutKey);
    }
    didChangeValueForKey(RunStoredWorkoutKey);
}

std::shared_ptr<MRRoute> MRRun::route()
{
    if (_route)
        return _route;
    const std::shared_ptr<MRWorkout> recorded = workout();
    if (!recorded)
        return nullptr;
    std::shared_ptr<MRRoute> made = MRRoute::routeWithWorkout(recorded);
    if (!made)
        return nullptr;
    made->setWorkout(recorded);
    made->setName(routeName());
    // Without a stored date the route keeps whatever date it was made with, instead of getting a
    // default one.
    if (const QVariant stored = valueForKey(RunDateKey); stored.isValid())
        made->setDate(stored.value<platform::Date>());
    // Cached only once it is complete. Name and date are copies from this moment, so a later
    // change of the entry's route name does not reach the cached route.
    _route = made;
    return _route;
}

std::shared_ptr<MRRoute> MRRun::route_v2()
{
    if (_route)
        return _route;
    const MRTrack::TrackPoints points = trackPoints_v2();
    if (points.isEmpty())
        return nullptr;
    // Only the last point is tested. A rejected route is not cached, so each further call
    // unarchives the points and logs again.
    if (HVIsZeroGeoPoint(points.last()->geoPosition())) {
        platform::systemLog(QStringLiteral("# %1 skipped invalid unarchived route for date: %2")
                                .arg(QStringLiteral("route_v2"), dateDescription(valueForKey(RunDateKey))));
        return nullptr;
    }
    _route = MRRoute::routeWithTrackPoints(points);
    return _route;
}

MRTrack::TrackPoints MRRun::trackPoints_v2() const
{
    const QByteArray data = valueForKey(TrackKey).toByteArray();
    if (data.isEmpty())
        return {};
    // The class names passed are those the archive is to consist of: an array of track points.
    const QVariant root = platform::KeyedUnarchiver::unarchivedObject(
        data, {QStringLiteral("NSArray"), QStringLiteral("MRTrackPoint")});
    return platform::objectListFromVariant<MRTrackPoint>(root);
}

void MRRun::setRoute(const std::shared_ptr<MRRoute> &route)
{
    // Stored values first, then the cache. Neither step announces "route"; replaceRoute does that
    // around its call.
    updateValuesFromRoute(route);
    primitiveSetRoute(route);
}

void MRRun::updateValuesFromRoute(const std::shared_ptr<MRRoute> &route)
{
    if (route) {
        setValueForKey(route->name(), RouteNameKey);
        setDistance(route->distance());
        setValueForKey(route->identifier(), RouteCUIDKey);
    } else {
        // The distance is left alone here, so an entry that loses its route keeps the distance its
        // workout was stretched to.
        setValueForKey(QVariant(), RouteNameKey);
        setValueForKey(QVariant(), RouteCUIDKey);
    }
}

void MRRun::primitiveSetRoute(const std::shared_ptr<MRRoute> &route)
{
    _route = route;
}

void MRRun::replaceRoute(const std::shared_ptr<MRRoute> &route)
{
    // Also brings the workout into the cache, which updateStoredWorkout relies on further down.
    std::shared_ptr<MRWorkout> recorded = workout();
    // Leaves before anything is announced or changed. It also keeps a zero out of the division
    // below.
    if (recorded && (!recorded->hasDistance() || recorded->distance() == 0))
        return;
    willChangeValueForKey(RunRouteKey);
    willChangeValueForKey(RunWorkoutKey);
    // Held as variants, so that an unset date or duration is put back as unset and not as a
    // default date or 0.
    const QVariant heldDate = valueForKey(RunDateKey);
    const QVariant heldDuration = valueForKey(DurationKey);
    if (route && recorded) {
        // The workout is the cached object itself, so changing it in place is enough for
        // updateStoredWorkout to archive the new state.
        recorded->mergeWithRoute(route);
    } else if (recorded) {
        // Stretched so that the workout's distance is the entry's.
        recorded->setScale(1.0);
        // The scale was put back to 1 first, so an earlier stretch does not enter the quotient.
        // With 10000 in the entry and 8000 in the workout the scale becomes 1.25.
        recorded->setScale(distance() / recorded->distance());
    } else if (route) {
        // The entry takes a workout made from the route, which the stored row then keeps.
        _workout = MRWorkout::workoutWithRoute(route);
    }
    updateStoredWorkout();
    setRoute(route);
    if (route)
        setDistance(route->distance());
    setValueForKey(heldDate, RunDateKey);
    setValueForKey(heldDuration, DurationKey);
    didChangeValueForKey(RunWorkoutKey);
    didChangeValueForKey(RunRouteKey);
}

// ---- Picture ----

QImage MRRun::imageFromData() const
{
    const QByteArray data = valueForKey(ImageKey).toByteArray();
    if (data.isEmpty())
        return {};
    return QImage::fromData(data);
}

void MRRun::setImage(const QByteArray &data)
{
    QVariant stored;
    if (!data.isEmpty()) {
        // The original bytes are the fallback: they stay when the data is no image, when it is
        // small enough, or when writing the PNG fails.
        stored = data;
        const QImage image = QImage::fromData(data);
        const int width = image.width();
        const int height = image.height();
        if (!image.isNull() && (width > MaximumImageSize || height > MaximumImageSize)) {
            // One factor for both sides, the smaller one, so that a tall picture shrinks too.
            const double factor = std::min(double(MaximumImageSize) / width, double(MaximumImageSize) / height);
            // 2000 by 1000 has the factors 0.25 and 0.5 and becomes 500 by 250. The lower bound of
            // 1 matters for thin strips: 5000 by 3 would round to a height of 0, which gives no
            // picture. The aspect ratio is ignored because both sides are already computed.
            const QImage scaled = image.scaled(std::max(1, int(std::lround(width * factor))),
                                               std::max(1, int(std::lround(height * factor))), Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (scaled.save(&buffer, "PNG"))
                stored = png;
        }
    }
    willChangeValueForKey(ImageKey);
    setPrimitiveValueForKey(stored, ImageKey);
    didChangeValueForKey(ImageKey);
}

// ---- Key-value coding ----

QString MRRun::dateDescription(const QVariant &date)
{
    if (!date.isValid() || date.isNull())
        return QStringLiteral("(null)");
    // The offset is fixed text and not computed, so it holds only while toDateTime() answers in
    // UTC.
    return date.value<platform::Date>().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

void MRRun::setNilValueForKey(const QString &key)
{
    static const QStringList zeroKeys{QStringLiteral("calories"), QStringLiteral("calculatedCalories"),
                                      QStringLiteral("avgHeartRate"), QStringLiteral("heartRateMax")};
    // For the listed keys a nil is stored as 0; any other key is left to the base class.
    if (zeroKeys.contains(key)) {
        setValueForKey(0, key);
        return;
    }
    platform::ManagedObject::setNilValueForKey(key);
}

void MRRun::didChangeValueForKey(const QString &key)
{
    // The base runs first, so the change has already been passed on when the thread check fails.
    platform::ManagedObject::didChangeValueForKey(key);
    if (!isMainThread())
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [NSThread isMainThread]");
}
