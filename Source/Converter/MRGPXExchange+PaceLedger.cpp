/*
 * Turns PaceLedger sessions into workouts, from two sources: a store opened with a given model,
 * and the text export of a single session. In both, laps hold their own time and distance, and the
 * readers add them up so that points carry running totals from the session's start. The store path
 * fetches the sessions, converts each with its laps sorted by number, and leaves out those that
 * fail. The text path passes one scanner through the keys of the session and then of its laps, so
 * the order of its reads matters. Helpers at the top turn missing or non-finite values into 0 or
 * an empty result before they reach a workout.
 */
#include "MRGPXExchange.h"

#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "MigrationUtilities.h"

#include "Date+GMTDateScanners.h"
#include "HVTraceLog.h"
#include "LocalizedLengthTransformer.h"
#include "Scanner+MRKitAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Scanner.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QDebug>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <exception>

using MRKitAdditions::KeyValueSeparators;
using platform::ManagedObject;
using platform::ManagedObjectPtr;

// Helpers under a name of their own: the sources of a target are compiled in batches.
namespace {
namespace paceledgerreading {

// Total distances below this, in metres, count as no distance, and the workout is marked as having
// none.
constexpr double DistancePresence = 0.00001;
// PaceLedger keeps the weight in a unit of its own.
constexpr double WeightDivisor = 22.05;
// Whole seconds of tenths.
constexpr double TenthsPerSecond = 10;
// The option of the platform's store layer that opens a store whatever model version made it.
const QString IgnorePersistentStoreVersioningOption = QStringLiteral("NSIgnorePersistentStoreVersioningOption");

// Keeps NaN and infinity out of the running totals, where one such lap would spoil all the points
// after it.
double finiteOr0(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// Tells an absent value from a real 0. The entity is asked for the property before the value is
// fetched, so a store whose model lacks a key reads as having no value there.
std::optional<double> numberOf(const ManagedObject &object, const QString &key)
{
    if (!object.entity() || !object.entity()->hasProperty(key))
        return std::nullopt;
    const QVariant value = object.valueForKey(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // Dates come out as seconds since the reference date, the same scale as workout start times,
    // so callers can read a date attribute like a number. They are handled before the general
    // conversion, which does not know them as numbers.
    if (value.metaType() == QMetaType::fromType<platform::Date>())
        return finiteOr0(value.value<platform::Date>().timeIntervalSinceReferenceDate());
    if (value.typeId() == QMetaType::QDateTime)
        return finiteOr0(platform::Date::fromDateTime(value.toDateTime()).timeIntervalSinceReferenceDate());
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

double numberOr0(const ManagedObject &object, const QString &key)
{
    return numberOf(object, key).value_or(0.0);
}

std::uint64_t whole(double value)
{
    value = finiteOr0(value);
    if (value <= 0)
        return 0;
    return value >= 1e9 ? std::uint64_t(1e9) : std::uint64_t(value);
}

// The text of a session export, or a null text when it is none.
QString sessionText(const QUrl &url)
{
    // Remote URLs are not fetched; they give a null text just like a file that cannot be opened.
    if (!url.isLocalFile())
        return {};
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The declared QString type matters: the decoder returns a proxy that decodes when converted,
    // and hasError() below tells something only after that. Bytes that are not valid UTF-8 reject
    // the whole file.
    const QString text = decoder(file.readAll());
    if (decoder.hasError())
        return {};
    return text;
}

// Kilometres written with "," or "." as decimal mark, in metres.
double kilometres(const QString &value)
{
    // An absent value counts as 0 metres, so a lap without a distance adds nothing. With either
    // mark, "5,25" and "5.25" both give 5250.
    if (value.isNull())
        return 0;
    QString text = value;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return finiteOr0(LocalizedLengthTransformer::kilometerToMeter(platform::Scanner::doubleValueOfString(text)));
}

// Seconds of a clock text, with a decimal comma changed to a point before it is scanned. An absent
// value adds no time.
double clockSeconds(const QString &value)
{
    if (value.isNull())
        return 0;
    QString text = value;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return finiteOr0(GMTDateScanners::secondsWithTimeString(text));
}

} // namespace paceledgerreading
} // namespace

// ---- The store ----

QList<std::shared_ptr<MRWorkout>> MRGPXExchange::unarchiveWorkoutsFromPaceLedgerStore(const QUrl &storeURL,
                                                                                    const QUrl &modelURL) const
{
    // PaceLedger's model is compiled for the vendor's platform, whose store layer alone reads it.
    const QString description = QStringLiteral("The store model %1 cannot be read here, so the store %2 cannot be opened.")
                                    .arg(modelURL.toString(), storeURL.toString());
    // The failure is both logged and presented to the user; the caller just gets an empty list.
    // Reading a store needs the overload that takes a model already loaded.
    qWarning().noquote() << description;
    MigrationUtilities::presentErrorWithDescription(description);
    return {};
}

// Opens the store with the caller's model and gives one workout for each session that can be
// converted. No model, or a store that does not open, gives an empty list.
QList<std::shared_ptr<MRWorkout>> MRGPXExchange::unarchiveWorkoutsFromPaceLedgerStore(
    const QUrl &storeURL, const std::shared_ptr<platform::ManagedObjectModel> &model) const
{
    using namespace paceledgerreading;
    if (!model)
        return {};
    auto coordinator = platform::PersistentStoreCoordinator::create(model);
    platform::Error error;
    // Read-only, so that importing does not alter the user's PaceLedger data.
    const QVariantMap options{{IgnorePersistentStoreVersioningOption, true},
                              {platform::PersistentStore::ReadOnlyOption, true}};
    if (!coordinator->addPersistentStoreWithType(platform::PersistentStore::XMLStoreType, QString(), storeURL, options,
                                                 &error)) {
        qWarning().noquote() << QStringLiteral("#PaceLedger store not opened: %1").arg(error.description());
        MigrationUtilities::presentErrorWithDescription(error.description());
        return {};
    }
    auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::Confinement);
    context->setPersistentStoreCoordinator(coordinator);
    const platform::ManagedObjectList sessions =
        context->fetchObjects(platform::FetchRequest::fetchRequestWithEntityName(QStringLiteral("RunSession")), &error);
    QList<std::shared_ptr<MRWorkout>> workouts;
    // A null result marks a session left out; the others are still imported.
    for (const ManagedObjectPtr &session : sessions)
        if (auto workout = unarchiveWorkoutFromPaceLedgerRunSession(session))
            workouts.append(workout);
    return workouts;
}

// Makes the point at the end of a lap. The time and distance passed in are those of the point
// before, and the lap's own values are added to them. Without a lap it makes the starting point:
// the given time, and distance 0.
std::shared_ptr<MRWorkoutPoint> MRGPXExchange::unarchiveWorkoutPointFromPaceLedgerLap(const ManagedObjectPtr &lap,
                                                                                    double time, double distance) const
{
    using namespace paceledgerreading;
    auto point = MRWorkoutPoint::workoutPoint();
    if (!lap) {
        point->setTime(time);
        point->setDistance(0);
        return point;
    }
    // Lap times are in tenths of a second: 3125 moves the time on by 312.5 seconds.
    point->setTime(finiteOr0(numberOr0(*lap, QStringLiteral("timeInLap")) / TenthsPerSecond + time));
    point->setDistance(finiteOr0(numberOr0(*lap, QStringLiteral("distance")) + distance));
    point->setLap(whole(numberOr0(*lap, QStringLiteral("lapNumber"))));
    point->setHeartRate(whole(numberOr0(*lap, QStringLiteral("averageHR"))));
    point->setCadence(whole(numberOr0(*lap, QStringLiteral("cadenceAverage"))));
    return point;
}

// Session totals are copied first, then points are built from the laps, and the aggregate values
// are updated last, when both are in place. Null means there was no session or its values could
// not be summed up.
std::shared_ptr<MRWorkout> MRGPXExchange::unarchiveWorkoutFromPaceLedgerRunSession(const ManagedObjectPtr &session) const
{
    using namespace paceledgerreading;
    if (!session)
        return nullptr;
    auto workout = MRWorkout::workout();
    // The property is checked before it is read, as numberOf does for the numeric keys.
    if (session->entity() && session->entity()->hasProperty(QStringLiteral("sessionName")))
        workout->setName(session->valueForKey(QStringLiteral("sessionName")).toString());
    workout->setStartTime(numberOr0(*session, QStringLiteral("sessionDate")));
    // Tenths of a second: 18000 is a session of 1800 seconds.
    workout->setDuration(numberOr0(*session, QStringLiteral("sessionTotalTime")) / TenthsPerSecond);
    const double distance = numberOr0(*session, QStringLiteral("sessionTotalDistance"));
    // Taken over without conversion, unlike the text export, whose distances are in kilometres.
    workout->setDistance(distance);
    if (std::abs(distance) < DistancePresence)
        workout->setHasDistance(false);
    workout->setAvgHeartRate(numberOr0(*session, QStringLiteral("sessionAverageHR")));
    workout->setMaxHeartRate(numberOr0(*session, QStringLiteral("sessionMaxHR")));
    workout->setCalories(numberOr0(*session, QStringLiteral("sessionCalories")));
    workout->setMaxCadence(numberOr0(*session, QStringLiteral("sessionMaxCadence")));
    workout->setAvgCadence(numberOr0(*session, QStringLiteral("sessionAverageCadence")));
    // A stored 1543.5 gives 70.
    workout->setWeigth(numberOr0(*session, QStringLiteral("userWeight")) / WeightDivisor);

    platform::ManagedObjectList laps;
    if (session->entity() && session->entity()->relationshipNamed(QStringLiteral("lap")))
        laps = session->objectsForKey(QStringLiteral("lap"));
    // A single lap would say no more than the session's totals, so points are made from two laps
    // on, and only for a session with a distance.
    if (workout->hasDistance() && laps.size() > 1) {
        // The sums below depend on this order. Laps without a number sort as 0, ahead of the rest,
        // and equal numbers keep the order in which the store gave them.
        std::stable_sort(laps.begin(), laps.end(), [](const ManagedObjectPtr &a, const ManagedObjectPtr &b) {
            return numberOr0(*a, QStringLiteral("lapNumber")) < numberOr0(*b, QStringLiteral("lapNumber"));
        });
        MRTrack::TrackPoints points;
        // There is one point more than there are laps, as the first marks the start.
        std::shared_ptr<MRWorkoutPoint> previous =
            unarchiveWorkoutPointFromPaceLedgerLap(nullptr, workout->startTime(), 0);
        points.append(previous);
        for (const ManagedObjectPtr &lap : std::as_const(laps)) {
            // Each point is the base of the next. Laps of 300 s and 310 s over 1000 m each give
            // points at 0 s and 0 m, 300 s and 1000 m, then 610 s and 2000 m, counted from the
            // start.
            previous = unarchiveWorkoutPointFromPaceLedgerLap(lap, previous->time(), previous->distance());
            points.append(previous);
        }
        workout->setWorkoutPoints(points);
    }

    try {
        workout->updateAggregateValues();
    } catch (const std::exception &exception) {
        // A session whose values cannot be summed up is left out rather than breaking the import.
        HVTrace(QString::fromUtf8(exception.what()));
        HVTrace(QStringLiteral("----"));
        HVTrace(workout->description());
        HVTrace(QStringLiteral("===="));
        qWarning().noquote() << QStringLiteral("#PaceLedger session left out: its values cannot be summed up");
        return nullptr;
    }
    qInfo().noquote() << QString::asprintf("\ndate: %s \n duration: %f\n distance: %f",
                                           qUtf8Printable(workout->date().toDateTime().toString(Qt::ISODate)),
                                           workout->duration(), workout->distance());
    return workout;
}

// ---- The session text ----

bool MRGPXExchange::canUnarchivePaceLedgerWorkoutFromURL(const QUrl &url) const
{
    // Reads and decodes the whole file, and applies the same prefix test as the reading below, so
    // the two agree on what is a session.
    return paceledgerreading::sessionText(url).startsWith(u"Session");
}

// Builds a workout from the exported text. Null is returned when the text does not begin as a
// session or gives a negative number of laps; most other missing values simply read as 0.
std::shared_ptr<MRWorkout> MRGPXExchange::unarchivePaceLedgerWorkoutFromURL(const QUrl &url) const
{
    using namespace paceledgerreading;
    HVTrace(QString());
    const QString text = sessionText(url);
    if (!text.startsWith(u"Session")) {
        // Unreadable or foreign text, no workoutData of a session.
        qInfo().noquote() << QStringLiteral("# No Session prefix");
        return nullptr;
    }
    // This reading's separators live beside its scanner: nothing another reader uses changes.
    platform::Scanner scanner(text);
    KeyValueSeparators separators;
    separators.keyValue = QStringLiteral(",");

    // All reads share the scanner and its position, and at its end no further key is found, so
    // these calls should not be reordered lightly.
    const QString name = MRKitAdditions::scanValueForKey(scanner, QStringLiteral("Session Name"), separators);
    const QDateTime date = MRKitAdditions::scanDateForKey(scanner, QStringLiteral("Session Training Date"),
                                                          QStringLiteral("%m/%d/%Y %H:%M:%S"), separators);
    const double averageHeartRate =
        finiteOr0(MRKitAdditions::scanDoubleForKey(scanner, QStringLiteral("Session Average HR"), separators));
    const double maximumHeartRate =
        finiteOr0(MRKitAdditions::scanDoubleForKey(scanner, QStringLiteral("Session Maximum HR"), separators));
    const qint64 calories = MRKitAdditions::scanIntForKey(scanner, QStringLiteral("Session Calories"), separators);
    const double totalTime = finiteOr0(GMTDateScanners::secondsWithTimeString(
        MRKitAdditions::scanValueForKey(scanner, QStringLiteral("Session Total Time"), separators)));
    const double totalDistance =
        kilometres(MRKitAdditions::scanValueForKey(scanner, QStringLiteral("Session Total Distance"), separators));
    const qint64 lapCount = MRKitAdditions::scanIntForKey(scanner, QStringLiteral("Session Laps"), separators);
    const qint64 weight = MRKitAdditions::scanIntForKey(scanner, QStringLiteral("User Weight"), separators);
    qInfo().noquote() << QString::asprintf("totalDistance: %f", totalDistance);
    if (lapCount < 0)
        return nullptr;

    // Without a valid date the session starts at 0, the reference date itself.
    const double startTime = date.isValid() ? platform::Date::fromDateTime(date).timeIntervalSinceReferenceDate() : 0;
    MRTrack::TrackPoints points;
    double runningTime = startTime;
    double runningDistance = 0;
    // Lap 0 is the starting point, at distance 0, and has no keys in the text. Three laps
    // therefore give four points.
    for (qint64 lap = 0; lap <= lapCount; ++lap) {
        double heartRate = 0;
        if (lap >= 1) {
            // The lap count comes from the file, so a very large one with little text behind it
            // must not fill memory with points. Lap 1 is read regardless, which gives a session of
            // at least one lap two points.
            if (lap >= 2 && scanner.isAtEnd()) {
                // Every later key reads as absent: the laps left would add nothing but copies.
                qInfo().noquote() << QStringLiteral("#PaceLedger laps from %1 of %2 are missing").arg(lap).arg(lapCount);
                break;
            }
            // The text holds the time within the lap, while a point needs the time since the
            // reference date, hence the sum.
            runningTime += clockSeconds(
                MRKitAdditions::scanValueForKey(scanner, QStringLiteral("Lap %1 Time in Lap").arg(lap), separators));
            heartRate = double(
                MRKitAdditions::scanIntForKey(scanner, QStringLiteral("Lap %1 Average HR").arg(lap), separators));
            runningDistance += kilometres(
                MRKitAdditions::scanValueForKey(scanner, QStringLiteral("Lap %1 Distance").arg(lap), separators));
            runningTime = finiteOr0(runningTime);
            runningDistance = finiteOr0(runningDistance);
        }
        auto point = MRWorkoutPoint::workoutPoint();
        point->setDistance(runningDistance);
        point->setTime(runningTime);
        point->setHeartRate(whole(heartRate));
        point->setLap(std::uint64_t(lap));
        points.append(point);
    }

    // Two points mean one lap was read, either because there is one or because the text ended
    // after it. The session's own average heart rate, calories and distance then replace the lap's
    // values.
    if (points.size() == 2) {
        // The list is typed for general track points; the cast holds because the loop above puts
        // nothing but workout points in it.
        const auto first = std::static_pointer_cast<MRWorkoutPoint>(points.at(0));
        const auto second = std::static_pointer_cast<MRWorkoutPoint>(points.at(1));
        first->setHeartRate(whole(averageHeartRate));
        second->setHeartRate(whole(averageHeartRate));
        second->setCalories(whole(double(calories)));
        second->setDistance(totalDistance);
        second->setTime(finiteOr0(totalTime + runningTime));
    }

    auto workout = MRWorkout::workout();
    // Without a distance the points are not handed over, and the workout keeps its totals alone.
    if (std::abs(totalDistance) < DistancePresence)
        workout->setHasDistance(false);
    else
        workout->setWorkoutPoints(points);
    workout->setStartTime(startTime);
    // A null name means the key was not found and leaves the workout's name untouched; an empty
    // but present name is set.
    if (!name.isNull())
        workout->setName(name);
    workout->setWeigth(double(weight));
    workout->setCalories(double(calories));
    workout->setAvgHeartRate(averageHeartRate);
    workout->setMaxHeartRate(maximumHeartRate);
    workout->updateIdentifier();
    workout->setDuration(totalTime);
    qInfo().noquote() << QString::asprintf("totalDuration: %f", totalTime);
    qInfo().noquote() << QString::asprintf("workout duration: %f", workout->duration());
    HVTrace(QString::asprintf("%s %p ", "workout", static_cast<const void *>(workout.get())) + workout->description());
    return workout;
}
