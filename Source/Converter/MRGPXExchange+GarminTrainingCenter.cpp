/*
 * Turns two kinds of recording into workouts: a comma-separated text, and a store of runs, tracks,
 * laps and points. The text reader makes a point of each row and starts a new workout after a long
 * pause. Store objects are read by key, with missing or unusable values mostly becoming 0. The run
 * reader and the track reader both get their points from unarchiveWorkoutPointsFromGTCWithCDTrack,
 * which needs previousLapDate set first; the run reader then deals points out to laps, while the
 * track reader sums laps into an MRWorkoutCollection. Opening a store by path ends in an error
 * here, so the store readers work on a context the caller supplies.
 */
#include "MRGPXExchange.h"

#include "MRRoute.h"
#include "MRWorkout.h"
#include "MRWorkoutCollection.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "MigrationUtilities.h"
#include "SportActivityTools.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "LocalizedLengthTransformer.h"
#include "ManagedObject+HVKitAdditions.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/Scanner.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/SortDescriptor.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

using platform::ManagedObject;
using platform::ManagedObjectContext;
using platform::ManagedObjectPtr;

// Helpers under a name of their own: the sources of a target are compiled in batches.
namespace {
namespace garmintrainingcenter {

// Samples or laps further apart than this belong to two workouts.
constexpr double WorkoutGap = 43200;
// In seconds: a lap shorter than this counts as having no duration, so that no average speed is
// divided out of it.
constexpr double DurationPresence = 0.00001;
// Distances closer to 0 than this count as 0 when the end of a track without positions is trimmed.
constexpr double TrailingDistancePresence = 0.00001;
// Semicircles: 2^31 units are 180 degrees.
const double DegreesPerSemicircle = 90.0 / std::pow(2.0, 30);
// The largest qint64 stands for "no version", so it cannot be confused with the 2 or 3 that
// modelVersionForGTCWithFile returns; the trace prints it as -1.
constexpr qint64 NotFound = std::numeric_limits<qint64>::max();

// Keeps infinities and NaN out of the points and laps. A NaN time would also break the sorting,
// since it compares false with everything.
double finiteOr0(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// ---- Garmin 301 text ----

double column(const QStringList &values, qsizetype position)
{
    // Positions count from 1, as one would count the columns of a row. A row that ends early reads
    // as 0 in its missing columns: position 5 of a row with four fields gives 0.
    if (position > values.size())
        return 0;
    return finiteOr0(platform::Scanner::doubleValueOfString(values.at(position - 1).trimmed()));
}

// Adds a finished workout and its route to the lists, each at most once. Shared pointers compare
// by identity, so two separate workouts with equal contents are both kept.
void collect(const std::shared_ptr<MRWorkout> &workout, QList<std::shared_ptr<MRWorkout>> &workouts,
             QList<std::shared_ptr<MRRoute>> &routes)
{
    // A collection that produced no workout arrives here as null and is dropped, so callers can
    // pass the result of workoutForWorkoutCollection unchecked.
    if (!workout || workouts.contains(workout))
        return;
    workouts.append(workout);
    if (auto route = std::dynamic_pointer_cast<MRRoute>(workout->route()); route && !routes.contains(route))
        routes.append(route);
}

// ---- Store values, read by key ----

// The value of an attribute or relationship; invalid when the object's entity has no such
// property, so that stores of other model versions read as missing values.
QVariant valueOf(const ManagedObject &object, const QString &key)
{
    // The property is looked up in the entity before the value is asked for, so an unknown key
    // never reaches valueForKey.
    if (!object.entity() || !object.entity()->hasProperty(key))
        return {};
    const QVariant value = object.valueForKey(key);
    // An empty string counts as missing too, so callers have one test, isValid, for every kind of
    // absence.
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
        return {};
    return value;
}

// The object at the other end of a to-one relationship, or null when the property is missing,
// unset or holds something else.
ManagedObjectPtr objectOf(const ManagedObject &object, const QString &key)
{
    return std::dynamic_pointer_cast<ManagedObject>(platform::objectFromVariant(valueOf(object, key)));
}

// The objects of a to-many relationship. The test asks for a relationship of that name, so an
// attribute called the same reads as an empty list.
platform::ManagedObjectList objectsOf(const ManagedObject &object, const QString &key)
{
    if (!object.entity() || !object.entity()->relationshipNamed(key))
        return {};
    return object.objectsForKey(key);
}

// Seconds since the reference date of a date attribute, or of a number stored in its place.
std::optional<double> secondsOf(const QVariant &value)
{
    if (!value.isValid())
        return std::nullopt;
    // canConvert alone would also accept types that merely have a conversion to Date; the type
    // comparison lets through only a variant that holds a Date itself.
    if (value.canConvert<platform::Date>() && value.metaType() == QMetaType::fromType<platform::Date>())
        return finiteOr0(value.value<platform::Date>().timeIntervalSinceReferenceDate());
    if (value.typeId() == QMetaType::QDateTime)
        return finiteOr0(platform::Date::fromDateTime(value.toDateTime()).timeIntervalSinceReferenceDate());
    // A plain number is taken as seconds since the reference date already. Text that is no number,
    // or a value that is not finite, counts as no time at all rather than as 0.
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

// Keeps "no value" apart from a stored 0. Callers depend on that where 0 is a real reading, such
// as a longitude of 0 or an activity type of 0.
std::optional<double> numberOf(const ManagedObject &object, const QString &key)
{
    const QVariant value = valueOf(object, key);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// For values where a missing number and 0 mean the same to the caller; use numberOf where they
// differ.
double numberOr0(const ManagedObject &object, const QString &key)
{
    return numberOf(object, key).value_or(0.0);
}

// Cuts to a whole number within 0 to 1e9: 72.9 gives 72, -5 gives 0 and 3e12 gives 1e9. The limits
// come before the conversion because converting a double outside the target's range is undefined.
std::uint64_t wholeOr0(const ManagedObject &object, const QString &key)
{
    const double value = numberOr0(object, key);
    if (value <= 0)
        return 0;
    return value >= 1e9 ? std::uint64_t(1e9) : std::uint64_t(value);
}

// Both runs and laps keep their start under this key. Without a usable one the result is 0, the
// reference date itself.
double startTimeOf(const ManagedObject &object)
{
    return secondsOf(valueOf(object, QStringLiteral("startTime"))).value_or(0.0);
}

// Sorted by a time or number key; objects without one sort as 0.
platform::ManagedObjectList sortedByStartTime(platform::ManagedObjectList objects, bool ascending)
{
    // The sort is stable, so objects with the same start, including those that have none, stay in
    // the order the store gave them.
    std::stable_sort(objects.begin(), objects.end(), [ascending](const ManagedObjectPtr &a, const ManagedObjectPtr &b) {
        const double left = startTimeOf(*a), right = startTimeOf(*b);
        return ascending ? left < right : left > right;
    });
    return objects;
}

// The values of a lap of the store.
void fillLap(MRWorkoutLap &lap, const ManagedObject &cdLap, double startDistance)
{
    // The caller supplies the start distance, since a stored lap holds only its own length; the
    // caller adds up the laps before it.
    lap.setStartTime(startTimeOf(cdLap));
    const double duration = numberOr0(cdLap, QStringLiteral("duration"));
    const double distance = numberOr0(cdLap, QStringLiteral("distance"));
    lap.setDuration(duration);
    lap.setStartDistance(startDistance);
    lap.setDistance(distance);
    // Only a stored true marks a resting lap; a missing value makes it an active one.
    const QVariant resting = valueOf(cdLap, QStringLiteral("isResting"));
    lap.setIntensity(resting.isValid() && resting.toBool() ? MRWorkoutLap::IntensityResting : MRWorkoutLap::IntensityActive);
    lap.setMaxSpeed(numberOr0(cdLap, QStringLiteral("maxSpeed")));
    lap.setCalories(numberOr0(cdLap, QStringLiteral("caloriesBurned")));
    lap.setAvgHeartRate(numberOr0(cdLap, QStringLiteral("averageHeartRate")));
    lap.setMaxHeartRate(numberOr0(cdLap, QStringLiteral("maxHeartRate")));
    // A stored average speed wins. Otherwise it is distance over duration, so 1000 in 250 seconds
    // gives 4, and a lap with practically no duration gets 0 instead of a division by zero.
    if (const auto speed = numberOf(cdLap, QStringLiteral("displayedAvgSpeed")))
        lap.setAvgSpeed(*speed);
    else
        lap.setAvgSpeed(std::abs(duration) < DurationPresence ? 0.0 : finiteOr0(distance / duration));
    // Power is set only where the entity has the property, so with a model that lacks it the lap
    // keeps its initial value instead of being given a measured 0.
    if (HVKitAdditions::hasPropertyWithName(cdLap, QStringLiteral("averagePower")))
        lap.setAvgPower(numberOr0(cdLap, QStringLiteral("averagePower")));
    if (HVKitAdditions::hasPropertyWithName(cdLap, QStringLiteral("maxPower")))
        lap.setMaxPower(numberOr0(cdLap, QStringLiteral("maxPower")));
    lap.setAvgCadence(numberOr0(cdLap, QStringLiteral("averageCadence")));
    lap.setAscent(numberOr0(cdLap, QStringLiteral("displayedAscent")));
    lap.setDescent(numberOr0(cdLap, QStringLiteral("displayedDescent")));
}

// Maps the run's activity type to the sport numbers used here: type 1 gives 4, type 0 gives 3, and
// any other type gives 0. A run with no activity, or an activity with no readable type, is treated
// like type 0.
unsigned sportKindOfRun(const ManagedObject &run)
{
    const ManagedObjectPtr activity = objectOf(run, QStringLiteral("activity"));
    const std::optional<double> type = activity ? numberOf(*activity, QStringLiteral("activityType")) : std::nullopt;
    if (!type)
        return 3;
    if (*type == 1)
        return 4;
    if (*type == 0)
        return 3;
    return 0;
}

// Completes a list of store workouts with the routes and lap points derived from it. The order of
// the workouts is kept as given.
MRImportResult resultOf(const QList<std::shared_ptr<MRWorkout>> &workouts)
{
    const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
    MRImportResult result;
    result.workouts = workouts;
    result.routes = exchange.routesForWorkouts(workouts);
    result.lappoints = exchange.lapTrackPointsForWorkouts(workouts);
    return result;
}

} // namespace garmintrainingcenter
} // namespace

// ---- Garmin 301 text ----

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGarmin301WithData(const QByteArray &data) const
{
    using namespace garmintrainingcenter;
    // The bytes are decoded when the QString is built, so hasError can be asked only after that
    // line. Data that is not valid UTF-8 is refused as a whole instead of being imported with
    // replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(data);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    // A carriage return and line feed end one line, as the other line ends do.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|[\n\r\x0b\x0c\x85\u2028\u2029]"));
    // The pair comes first in the pattern; otherwise a carriage return and line feed would split
    // twice, and the empty line between them would take the place of the header at index 1.
    const QStringList lines = text.split(lineBreak);
    // The first two lines identify the format. Anything else gives nullopt before a single row is
    // read.
    if (lines.size() < 2 || !lines.at(0).startsWith(u"Garmin 301 data") || !lines.at(1).startsWith(u"Timestamp"))
        return std::nullopt;
    // The header decides once for all rows which columns are used. Position needs a second column
    // starting with "Latitude", heart rate a fifth one containing "heart rate"; either can be
    // absent without stopping the import.
    const QStringList header = lines.at(1).split(QLatin1Char(','));
    const bool positioned = header.size() >= 2 && header.at(1).trimmed().startsWith(u"Latitude");
    const bool heartRates = header.size() >= 5 && header.at(4).contains(u"heart rate");

    QList<std::shared_ptr<MRWorkout>> workouts;
    QList<std::shared_ptr<MRRoute>> routes;
    MRWorkoutCollection collection;
    std::shared_ptr<MRWorkoutPoint> previous;
    for (qsizetype index = 2; index < lines.size(); ++index) {
        // Rows with fewer than two fields are skipped, among them the empty string that split
        // leaves after a final line break.
        const QStringList values = lines.at(index).split(QLatin1Char(','));
        if (values.size() < 2)
            continue;
        collection.numLaps = 1;
        auto point = MRWorkoutPoint::workoutPoint();
        // The first column counts seconds from 1970, while points count from the platform's
        // reference date, so the difference between the two is taken off.
        point->setTime(finiteOr0(column(values, 1) - platform::Date::referenceDateSince1970));
        // Without position columns the point keeps the position it was created with, rather than
        // getting one at latitude 0 and longitude 0 read from other columns.
        if (positioned) {
            GeoPoint position = point->geoPosition();
            position.lat = column(values, 2);
            position.lon = column(values, 3);
            // The fourth column is in feet, the point's altitude in metres.
            position.alt = finiteOr0(LocalizedLengthTransformer::transformFeetToMeter(column(values, 4)));
            point->setGeoPosition(position);
        }
        if (heartRates) {
            const double heartRate = column(values, 5);
            // Limited before the conversion to an unsigned number: 151.6 becomes 151, a negative
            // reading 0, and a huge one 1e9.
            point->setHeartRate(heartRate <= 0 ? 0 : std::uint64_t(std::min(heartRate, 1e9)));
        }
        // The gap is tested before the point is added, so the point after the pause opens the next
        // workout and does not end the last one. With points at 0, 10 and 43210 seconds, the third
        // is exactly 43200 after the second and starts a new workout.
        if (previous && point->time() >= previous->time() + WorkoutGap) {
            collect(workoutForWorkoutCollection(collection), workouts, routes);
            // The finished workout has to be built from the collection before this line replaces
            // it.
            collection = splitWorkoutCollection(collection);
        }
        collection.workoutPoints.append(point);
        previous = point;
    }
    // No pause follows the last points, so their collection is closed here. Without this the last
    // workout, or the only one, would be lost.
    collect(workoutForWorkoutCollection(collection), workouts, routes);
    if (workouts.isEmpty())
        return std::nullopt;
    MRImportResult result;
    result.workouts = workouts;
    result.routes = routes;
    return result;
}

// ---- The Training Center store ----

qint64 MRGPXExchange::modelVersionForGTCWithFile(const QString &path) const
{
    using namespace garmintrainingcenter;
    // The version is read off the model files in the application folder, not off the store itself.
    Q_UNUSED(path)
    // The application ("Garmin Training Center.app") is the folder the settings name.
    const QString application =
        platform::UserDefaults::standard().stringForKey(GarminTrainingCenterApplicationPathKey);
    if (application.isEmpty())
        return NotFound;
    // This file is looked for first, so an application that has both models counts as version 3.
    if (QFileInfo::exists(application + QStringLiteral("/Contents/Resources/TrainingCenter1.mom")))
        return 3;
    if (QFileInfo::exists(application + QStringLiteral("/Contents/Resources/TrainingCenter.mom")))
        return 2;
    return NotFound;
}

std::shared_ptr<ManagedObjectContext> MRGPXExchange::managedObjectContextForGTCWithFile(const QString &path,
                                                                                        platform::Error *error) const
{
    using namespace garmintrainingcenter;
    // Each early return below reports its cause through this pointer, so nothing is attempted
    // without one.
    if (!HVAssertNotNil(error))
        return nullptr;
    const QString storePath = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // The checks run from the store to the application, its property list and its model, and the
    // first that fails decides the error the caller sees. A folder at the path counts as not
    // found, since the store must be a file.
    if (storePath.isEmpty() || !QFileInfo(storePath).isFile()) {
        returnNilWithError(error, ImportErrorCode, QStringLiteral("storeNotFound"), storePath);
        return nullptr;
    }
    // The version serves only the trace; the steps below do not depend on it.
    const qint64 version = modelVersionForGTCWithFile(storePath);
    HVTrace(QStringLiteral("found store: %1 version:%2").arg(storePath).arg(version == NotFound ? -1 : version));

    // The desktop has no registry of applications by bundle identifier: the user names the
    // vendor's application folder in the settings.
    const QString application =
        platform::UserDefaults::standard().stringForKey(GarminTrainingCenterApplicationPathKey);
    if (application.isEmpty()) {
        returnNilWithError(error, ImportErrorCode, QStringLiteral("appNotFound"), GarminTrainingCenterBundleIdentifier);
        return nullptr;
    }
    HVTrace(QStringLiteral("found app: %1").arg(application));

    QFile infoFile(application + QStringLiteral("/Contents/Info.plist"));
    // A property list that cannot be opened, or that does not hold a dictionary, ends up as an
    // empty map and is reported as one case.
    const QVariantMap info = infoFile.open(QIODevice::ReadOnly)
                                 ? platform::PropertyList::read(infoFile.readAll()).toMap()
                                 : QVariantMap();
    if (info.isEmpty()) {
        returnNilWithError(error, ImportErrorCode, QStringLiteral("bundleNotFound"), GarminTrainingCenterBundleIdentifier);
        return nullptr;
    }
    HVTrace(QStringLiteral("found %1 version %2")
                .arg(QFileInfo(info.value(QStringLiteral("CFBundleName")).toString()).completeBaseName(),
                     info.value(QStringLiteral("CFBundleVersion")).toString()));

    const QString model = application + QStringLiteral("/Contents/Resources/TrainingCenter.mom");
    if (!QFileInfo::exists(model)) {
        returnNilWithError(error, ImportErrorCode, QStringLiteral("modelNotFound"), model);
        return nullptr;
    }
    HVTrace(QStringLiteral("found model: %1").arg(model));

    // The vendor's model is compiled for the vendor's platform, whose store layer reads it; this
    // one cannot, so the store is not opened. The user is told as for any store that fails.
    const QString description = QStringLiteral("The store model %1 cannot be read here, so the store %2 cannot be opened.")
                                    .arg(model, storePath);
    *error = platform::Error::withDescription(platform::Error::CocoaDomain,
                                              platform::ValidationError::PersistentStoreInvalidTypeError, description);
    // The message is shown to the user at this point and also handed back in the error, so a
    // caller that receives null here has already had it presented.
    MigrationUtilities::presentErrorWithDescription(description);
    return nullptr;
}

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGTCWithFile(const QString &path,
                                                                            platform::Error *error) const
{
    // managedObjectContextForGTCWithFile insists on an error pointer, so it is given a local one
    // whatever the caller passed; the outcome is then handed on.
    platform::Error failure;
    const auto context = managedObjectContextForGTCWithFile(path, &failure);
    if (!context) {
        platform::setError(error, failure);
        return std::nullopt;
    }
    return unarchiveElementsFromGTCWithStore(context);
}

QList<ManagedObjectPtr> MRGPXExchange::sortedGarminTrainingCenterStoreRuns(
    const std::shared_ptr<ManagedObjectContext> &context) const
{
    using namespace garmintrainingcenter;
    if (!context)
        return {};
    platform::Error error;
    const platform::ManagedObjectList runs =
        context->fetchObjects(platform::FetchRequest::fetchRequestWithEntityName(QStringLiteral("CDRun")), &error);
    // A failed fetch gives the same empty list as a store without runs; only the trace tells them
    // apart.
    if (!error.isNull()) {
        HVTrace(QStringLiteral("#fetch of runs failed: %1").arg(error.description()));
        return {};
    }
    // Newest first, and the import result keeps this order.
    return sortedByStartTime(runs, false);
}

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGTCWithStore(
    const std::shared_ptr<ManagedObjectContext> &context) const
{
    using namespace garmintrainingcenter;
    QList<std::shared_ptr<MRWorkout>> workouts;
    // One run can add several workouts, when its laps lie far apart, or none, when it has no
    // track, laps or points. Only if no run adds anything is the result nullopt.
    for (const ManagedObjectPtr &run : sortedGarminTrainingCenterStoreRuns(context))
        workouts.append(unarchiveWorkoutsFromGTCWithRun(run));
    if (workouts.isEmpty())
        return std::nullopt;
    return resultOf(workouts);
}

std::optional<MRImportResult> MRGPXExchange::unarchiveElementsFromGTCWithRunID(
    const std::shared_ptr<const platform::ManagedObjectID> &runID, const std::shared_ptr<ManagedObjectContext> &context) const
{
    using namespace garmintrainingcenter;
    if (!runID || !context)
        return std::nullopt;
    platform::Error error;
    // Reads one run by its identifier, through the same run reader as the whole store, so its
    // workouts come out the same either way.
    const ManagedObjectPtr run = context->existingObjectWithID(runID, &error);
    if (!run) {
        HVTrace(QStringLiteral("#run not found: %1").arg(error.description()));
        return std::nullopt;
    }
    const auto workouts = unarchiveWorkoutsFromGTCWithRun(run);
    if (workouts.isEmpty())
        return std::nullopt;
    return resultOf(workouts);
}

MRTrack::TrackPoints MRGPXExchange::unarchiveWorkoutPointsFromGTCWithCDTrack(const ManagedObjectPtr &cdTrack,
                                                                           const MRWorkoutCollection &collection) const
{
    using namespace garmintrainingcenter;
    // Only the presence of previousLapDate is checked; its value is not used here. Callers
    // therefore have to set it before asking for points, or they get none.
    if (!HVEnsure(collection.previousLapDate.has_value() && "collection.previousLapDate") || !HVEnsure(cdTrack && "cdTrack"))
        return {};
    // The run reader's collection counts no laps; its points then belong to no lap, as the
    // laps hold their own points.
    const std::uint64_t lapNumber = collection.numLaps == 0 ? 0 : collection.currentLapNumber();

    MRTrack::TrackPoints points;
    qsizetype positioned = 0;
    for (const ManagedObjectPtr &segment : objectsOf(*cdTrack, QStringLiteral("trackSegment"))) {
        for (const ManagedObjectPtr &cdPoint : objectsOf(*segment, QStringLiteral("trackPoint"))) {
            const std::optional<double> time = secondsOf(valueOf(*cdPoint, QStringLiteral("time")));
            // A point without a time cannot be put in order, so it is left out.
            if (!time)
                continue;
            // Starting from zero leaves a point without coordinates at zero longitude, latitude
            // and altitude, while its time and distance are still kept.
            GeoPoint position = HVZeroGeoPoint;
            position.time = *time;
            position.distance = numberOr0(*cdPoint, QStringLiteral("cumulativeDistance"));
            const auto longitude = numberOf(*cdPoint, QStringLiteral("longitude"));
            const auto latitude = numberOf(*cdPoint, QStringLiteral("latitude"));
            // Half a position is no position: both coordinates must be there, and only then is the
            // altitude read and the point counted as positioned.
            if (longitude && latitude) {
                // Stored coordinates are whole semicircles: 536870912, which is 2^29, becomes 45
                // degrees.
                position.lon = *longitude * DegreesPerSemicircle;
                position.lat = *latitude * DegreesPerSemicircle;
                position.alt = finiteOr0(double(float(numberOr0(*cdPoint, QStringLiteral("altitude")))));
                ++positioned;
            }
            auto point = MRWorkoutPoint::workoutPointWithGeoPoint(position);
            point->setLap(lapNumber);
            point->setHeartRate(wholeOr0(*cdPoint, QStringLiteral("heartRate")));
            point->setCadence(wholeOr0(*cdPoint, QStringLiteral("cadence")));
            if (HVKitAdditions::hasPropertyWithName(*cdPoint, QStringLiteral("power")))
                point->setPower(wholeOr0(*cdPoint, QStringLiteral("power")));
            points.append(point);
        }
    }
    if (points.isEmpty())
        return {};
    // Time order has to be established before the loop below, which drops any point not later than
    // the one before it. Segments stored out of order would otherwise lose most of their points.
    std::stable_sort(points.begin(), points.end(),
                     [](const auto &a, const auto &b) { return a->time() < b->time(); });

    // At least half the points must have a position: 5 of 10 is enough, 4 of 10 is not. This is
    // settled before the filter below changes the number of points.
    const bool mostlyPositioned = 2 * positioned >= points.size();
    if (mostlyPositioned)
        points = filteredWorkoutPointsWithCoordinatesFrom(points);

    MRTrack::TrackPoints kept;
    // Starting at 0 means that points at or before the reference date are dropped, as are points
    // repeating a time.
    double lastTime = 0;
    std::shared_ptr<MRTrackPoint> previousKept;
    for (const auto &point : std::as_const(points)) {
        if (point->time() <= lastTime)
            continue;
        // The time moves on even when the distance test below rejects the point, so the two tests
        // work independently.
        lastTime = point->time();
        // With too few positions the track is treated as one without any, as on a treadmill: the
        // scattered coordinates are cleared and only time, distance and sensor values remain.
        if (!mostlyPositioned) {
            GeoPoint position = point->geoPosition();
            position.lon = HVZeroGeoPoint.lon;
            position.lat = HVZeroGeoPoint.lat;
            position.alt = HVZeroGeoPoint.alt;
            point->setGeoPosition(position);
        }
        // Once a kept distance is above 0, each further point must go beyond it; before that,
        // points at 0 are all kept. Distances 0, 0, 5, 5, 7 leave 0, 0, 5, 7.
        if (!previousKept || previousKept->distance() <= 0 || point->distance() > previousKept->distance()) {
            kept.append(point);
            previousKept = point;
        }
    }
    // A track without positions whose distance stays at 0 has nothing to show and is emptied here:
    // 0, 0, 0 leaves no points, while 0, 0, 5 ends on 5 and keeps all three.
    if (!mostlyPositioned)
        while (!kept.isEmpty() && std::abs(kept.last()->distance()) < TrailingDistancePresence)
            kept.removeLast();
    return kept;
}

QList<std::shared_ptr<MRWorkout>> MRGPXExchange::unarchiveWorkoutsFromGTCWithRun(const ManagedObjectPtr &run) const
{
    using namespace garmintrainingcenter;
    if (!run)
        return {};
    const ManagedObjectPtr track = objectOf(*run, QStringLiteral("track"));
    // The points hang on the track, so a run without one has nothing to import and is only traced.
    if (!track) {
        HVTrace(QStringLiteral("#skipped \n track is nil for workout with startTime: %1 \n object: %2")
                    .arg(startTimeOf(*run))
                    .arg(run->description()));
        return {};
    }
    const unsigned sport = sportKindOfRun(*run);
    const QString prefix = SportActivityTools::localizedNameForSportKind(sport);
    auto workout = MRWorkout::workout();
    workout->setSportActivity(sport);
    workout->setDefaultNameWithPrefix(prefix);

    MRWorkoutCollection collection;
    // Set because the point reader refuses a collection without it. The collection's lap count is
    // left alone, so the points come back with lap number 0.
    collection.previousLapDate = platform::Date(startTimeOf(*run));
    const MRTrack::TrackPoints runPoints = unarchiveWorkoutPointsFromGTCWithCDTrack(track, collection);
    // Holds the points not yet given to a lap. The loop below takes each lap's share off its
    // front.
    std::shared_ptr<MRWorkout> whole = MRWorkout::workoutWithWorkoutPoints(runPoints);

    // Oldest first, because each lap's start distance is the sum of the laps before it.
    const platform::ManagedObjectList cdLaps = sortedByStartTime(objectsOf(*run, QStringLiteral("laps")), true);
    if (cdLaps.isEmpty()) {
        // Without laps the points cannot be given out; the run is left out.
        qInfo().noquote() << QStringLiteral("#run without laps skipped: startTime %1").arg(startTimeOf(*run));
        return {};
    }

    QList<std::shared_ptr<MRWorkout>> workouts;
    MRWorkout::Laps laps;
    double startDistance = 0;
    double previousLapStart = 0;
    for (const ManagedObjectPtr &cdLap : cdLaps) {
        // When the points have run out, the remaining laps are dropped, since a lap is kept only
        // with points of its own.
        if (whole->count() == 0)
            break;
        auto lap = MRWorkoutLap::workoutLapWithOwner(workout);
        lap->setRound(std::uint64_t(laps.size() + 1));
        fillLap(*lap, *cdLap, startDistance);
        const double lapStart = lap->startTime();
        // A previous start of 0 means there is no earlier lap to measure from. The pause must be
        // longer than the gap, so laps starting exactly 43200 seconds apart stay in one workout.
        if (previousLapStart > 0 && lapStart - previousLapStart > WorkoutGap) {
            workout->setLaps(laps);
            // A workout that is not valid is left out without ending the import of the run.
            if (workout->isValid())
                workouts.append(workout);
            workout = MRWorkout::workout();
            workout->setSportActivity(sport);
            workout->setDefaultNameWithPrefix(prefix);
            laps.clear();
        }
        previousLapStart = lapStart;

        // A lap of negative distance has no window: it drops out like a lap without points.
        const double endDistance = lap->startDistance() + lap->distance();
        const auto part = endDistance >= lap->startDistance()
                              ? whole->subWorkoutFromDistance(lap->startDistance(), endDistance)
                              : nullptr;
        const std::size_t partCount = part ? part->count() : 0;
        if (partCount > 0) {
            // The lap takes its points before the remainder is cut, as the cut is measured by
            // their number.
            lap->setPrimitiveWorkoutPoints(part->workoutPoints());
            const std::size_t wholeCount = whole->count();
            // With 100 points left and 30 in this lap, the range starts at 30 and has 70. When the
            // lap takes them all, a new workout stands in, because there is no remainder to cut.
            if (partCount < wholeCount)
                whole = whole->subWorkoutWithRange(NSRange{partCount, wholeCount - partCount});
            else
                whole = MRWorkout::workout();
            laps.append(lap);
        }
        // The distance advances even for a lap that got no points, so later laps keep their place:
        // lengths 1000, 0 and 500 start at 0, 1000 and 1000.
        startDistance = lap->startDistance() + lap->distance();
    }
    // The laps since the last long pause, or all of them if there was none, form the final
    // workout.
    if (!laps.isEmpty()) {
        workout->setLaps(laps);
        if (workout->isValid())
            workouts.append(workout);
    }
    return workouts;
}

QList<ManagedObjectPtr> MRGPXExchange::sortedGarminTrainingCenterStoreRunTracks(
    const std::shared_ptr<ManagedObjectContext> &context) const
{
    using namespace garmintrainingcenter;
    if (!context)
        return {};
    platform::Error error;
    const platform::ManagedObjectList tracks =
        context->fetchObjects(platform::FetchRequest::fetchRequestWithEntityName(QStringLiteral("CDTrack")), &error);
    if (!error.isNull())
        return {};
    // The run's start is stored beside each track, so the sort does not have to follow the
    // relationship again at every comparison.
    QList<std::pair<double, ManagedObjectPtr>> runTracks;
    for (const ManagedObjectPtr &track : tracks) {
        const ManagedObjectPtr item = objectOf(*track, QStringLiteral("belongsToItem"));
        // Tracks can belong to other kinds of items; only those of a run are listed.
        if (item && item->entity() && item->entity()->name() == u"CDRun")
            runTracks.append({startTimeOf(*item), track});
    }
    // By "belongsToItem.startTime", newest first.
    std::stable_sort(runTracks.begin(), runTracks.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<ManagedObjectPtr> sorted;
    for (const auto &entry : runTracks)
        sorted.append(entry.second);
    return sorted;
}

QList<std::shared_ptr<MRWorkout>> MRGPXExchange::unarchiveWorkoutsFromGTCWithTrack(const ManagedObjectPtr &cdTrack) const
{
    using namespace garmintrainingcenter;
    if (!cdTrack)
        return {};
    const ManagedObjectPtr run = objectOf(*cdTrack, QStringLiteral("belongsToItem"));
    if (!run)
        return {};
    const platform::ManagedObjectList cdLaps = sortedByStartTime(objectsOf(*run, QStringLiteral("laps")), true);
    QList<std::shared_ptr<MRWorkout>> workouts;
    std::shared_ptr<MRWorkout> last;
    MRWorkoutCollection collection;
    // Ends the current collection: reads its points, builds the workout and remembers it in "last"
    // for the lap numbering below. A collection that gives no workout resets "last" to null, so
    // the numbering is then skipped.
    const auto finishCollection = [&] {
        // The point reader returns nothing without this date, so the run's start fills in when no
        // lap has set it.
        if (!collection.previousLapDate)
            collection.previousLapDate = platform::Date(startTimeOf(*run));
        collection.workoutPoints = unarchiveWorkoutPointsFromGTCWithCDTrack(cdTrack, collection);
        last = workoutForWorkoutCollection(collection);
        if (last)
            workouts.append(last);
    };
    for (const ManagedObjectPtr &cdLap : cdLaps) {
        collection.numLaps += 1;
        const double lapStart = startTimeOf(*cdLap);
        // The first lap becomes its own predecessor, so the gap test below compares it with itself
        // and cannot split before it.
        if (!collection.previousLapDate)
            collection.previousLapDate = platform::Date(lapStart);
        if (lapStart >= collection.previousLapDate->timeIntervalSinceReferenceDate() + WorkoutGap) {
            HVTrace(QStringLiteral("# splitting workout %1 at lap %2").arg(collection.name).arg(collection.numLaps));
            finishCollection();
            collection = splitWorkoutCollection(collection);
        }
        // Durations, distances, calories and climbs add up over the laps, while speed and heart
        // rate also keep their maximum. The average fields hold sums too: laps averaging 140 and
        // 150 beats leave 290, not 145.
        collection.totalTimeSeconds += numberOr0(*cdLap, QStringLiteral("duration"));
        collection.maxSpeed = std::max(collection.maxSpeed, numberOr0(*cdLap, QStringLiteral("maxSpeed")));
        collection.maxHeartRateBpm = std::max(collection.maxHeartRateBpm, numberOr0(*cdLap, QStringLiteral("maxHeartRate")));
        collection.sumAvgHeartRateBpm += numberOr0(*cdLap, QStringLiteral("averageHeartRate"));
        collection.sumAvgSpeed += numberOr0(*cdLap, QStringLiteral("displayedAvgSpeed"));
        collection.sumCadence += double(float(numberOr0(*cdLap, QStringLiteral("averageCadence"))));
        collection.distanceMeters += numberOr0(*cdLap, QStringLiteral("distance"));
        collection.totalCalories += double(wholeOr0(*cdLap, QStringLiteral("caloriesBurned")));
        collection.ascent += numberOr0(*cdLap, QStringLiteral("displayedAscent"));
        collection.descent += numberOr0(*cdLap, QStringLiteral("displayedDescent"));
        // Updated last, because the gap test above still needs the start of the lap before.
        collection.previousLapDate = platform::Date(lapStart);
    }
    // A run without laps gives no workouts, as in the run reader.
    if (cdLaps.isEmpty())
        return {};
    finishCollection();

    // Number the last workout's points by lap.
    if (last && cdLaps.size() >= 2) {
        // The list holds shared pointers, so setLap below changes the points themselves and not
        // copies of them.
        const MRTrack::TrackPoints points = last->workoutPoints();
        double runningDistance = 0;
        std::uint64_t lapNumber = 1;
        std::size_t first = 0;
        for (qsizetype index = 0; index < cdLaps.size(); ++index) {
            // Laps are placed by the distance covered up to their end, as the stored points carry
            // no lap of their own.
            runningDistance += numberOr0(*cdLaps.at(index), QStringLiteral("distance"));
            std::size_t end = NSNotFound;
            if (index + 1 == cdLaps.size()) {
                // The last lap runs to the last point whatever its distance says, so rounding in
                // the lap lengths leaves no points over at the end.
                end = points.isEmpty() ? NSNotFound : std::size_t(points.size() - 1);
            } else if (const auto atDistance = last->workoutPointAtDistance(runningDistance)) {
                const auto found = std::find(points.begin(), points.end(), atDistance);
                // The search compares pointers, so it finds the index only if the point at that
                // distance is one of this very list.
                end = found == points.end() ? NSNotFound : std::size_t(found - points.begin());
            }
            // Numbering stops at a lap whose end is unknown or would not lie beyond its first
            // point; the points from there on keep the lap number they were read with.
            if (end == NSNotFound || end <= first)
                break;
            // The end index belongs to the lap. With 10 points and a first lap ending at index 4,
            // points 0 to 4 get lap 1 and points 5 to 9 get lap 2.
            for (std::size_t i = first; i <= end; ++i)
                std::static_pointer_cast<MRWorkoutPoint>(points.at(qsizetype(i)))->setLap(lapNumber);
            ++lapNumber;
            first = end + 1;
        }
    }
    return workouts;
}
