#include "PWXHistoryImporter.h"

#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "XMLWorkoutReader.h"

#include "Converter/MRGPXExchange.h"

#include "HVDebug.h"

#include "Platform/XML/XMLDocument.h"

#include <QFileInfo>

#include <algorithm>

using platform::XMLElement;

PWXHistoryImporter::PWXHistoryImporter(const ControllerPtr &controller, const QVariant &context)
    : AbstractHistoryImporter()
{
    const QString extension = QFileInfo(context.toString()).suffix().toLower();
    if (extension != QLatin1String("pwx"))
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [extension isEqualToString:@\"pwx\"]");
    setContext(context);
    setController(controller);
}

void PWXHistoryImporter::loadList()
{
    XMLWorkoutReader::listWorkoutElements(
        *this,
        [](const XMLWorkoutReader &reader, const platform::XMLDocument &document) {
            return reader.elements(document.documentNode(), QStringLiteral("./pwx/workout"));
        },
        [](const XMLWorkoutReader &reader, const XMLElement &node) { return reader.date(node, QStringLiteral("./time")); });
}

std::optional<MRImportResult> PWXHistoryImporter::loadContentItem(const ItemPtr &item)
{
    HVAssertNotNil(item);
    return XMLWorkoutReader::importResultForItem(item, [this](auto *workout, const XMLElement &node, auto *error) {
        return getWorkout(workout, node, error);
    });
}

bool PWXHistoryImporter::getWorkout(std::shared_ptr<MRWorkout> *workout, const XMLElement &node, platform::Error *error)
{
    if (!HVAssertNotNil(workout) || !HVAssertNotNil(error) || !HVAssert(!node.isNull())
        || !HVAssert(node.localName() == QLatin1String("workout")))
        return false;
    const XMLWorkoutReader reader(node);
    auto decoded = MRWorkout::workout();

    const QString athlete = reader.text(node, QStringLiteral("./athlete/name"));
    if (!athlete.isNull())
        decoded->setProperty(athlete, QStringLiteral("athlete"));
    const QString sportType = reader.text(node, QStringLiteral("./sportType"));
    if (!sportType.isNull())
        decoded->setSportActivity(mappedSportActivityTypeForSportType(sportType));
    const QString comment = reader.text(node, QStringLiteral("./cmt"));
    if (!comment.isNull())
        decoded->setProperty(comment, QStringLiteral("comment"));

    const double baseTime = reader.timeInterval(node, QStringLiteral("./time"));
    parseSummaryForWorkout(decoded, node, baseTime, error);
    const QList<std::shared_ptr<MRWorkoutLap>> laps = lapsForWorkout(decoded, node, error);

    const QList<XMLElement> samples = reader.elements(node, QStringLiteral("./sample"));
    if (samples.isEmpty())
        return false;
    MRTrack::TrackPoints points;
    points.reserve(samples.size());
    for (const XMLElement &sample : samples) {
        const XMLWorkoutReader::Children values = reader.children(sample);
        auto point = MRWorkoutPoint::workoutPoint();
        const double latitude = values.number(QStringLiteral("lat"));
        if (XMLWorkoutReader::isLatitude(latitude))
            point->setLatitude(latitude);
        const double longitude = values.number(QStringLiteral("lon"));
        if (XMLWorkoutReader::isLongitude(longitude))
            point->setLongitude(longitude);
        const double altitude = values.number(QStringLiteral("alt"));
        if (XMLWorkoutReader::isPresent(altitude))
            point->setAltitude(altitude);
        const double distance = values.number(QStringLiteral("dist"));
        if (XMLWorkoutReader::isPresent(distance))
            point->setDistance(distance);
        const double offset = values.number(QStringLiteral("timeoffset"));
        point->setTime(baseTime + (XMLWorkoutReader::isPresent(offset) ? offset : 0.0));
        if (const auto heartRate = XMLWorkoutReader::countValue(values.number(QStringLiteral("hr"))))
            point->setHeartRate(*heartRate);
        const double speed = values.number(QStringLiteral("spd"));
        if (XMLWorkoutReader::isPresent(speed))
            point->setSpeed(speed);
        if (const auto power = XMLWorkoutReader::countValue(values.number(QStringLiteral("pwr"))))
            point->setPower(*power);
        if (const auto cadence = XMLWorkoutReader::countValue(values.number(QStringLiteral("cad"))))
            point->setCadence(*cadence);
        const double temperature = values.number(QStringLiteral("temp"));
        if (XMLWorkoutReader::isPresent(temperature))
            point->setTemperature(temperature);
        points.append(point);
    }
    // Samples outside the workout's own span belong to no lap of it.
    const MRTrack::TrackPoints own =
        MRGPXExchange::filterWorkoutPoints(points, decoded->startTime(), decoded->duration());
    XMLWorkoutReader::joinPointsToLaps(decoded, laps, own);
    *workout = decoded;
    return error->isNull();
}

bool PWXHistoryImporter::parseSummaryForWorkout(const std::shared_ptr<MRWorkout> &workout, const XMLElement &node,
                                                double startTime, platform::Error *error)
{
    if (!HVAssertNotNil(workout) || !HVAssertNotNil(error) || !HVAssert(!node.isNull())
        || !HVAssert(node.localName() == QLatin1String("workout") || node.localName() == QLatin1String("segment")))
        return false;
    const XMLWorkoutReader reader(node);
    const XMLElement summary = reader.element(node, QStringLiteral("./summarydata"));
    if (summary.isNull())
        return false;
    const XMLWorkoutReader::Children values = reader.children(summary);
    workout->setStartTime(startTime + values.number(QStringLiteral("beginning")));
    const auto apply = [&values](const char *name, auto setter) {
        const double value = values.number(QString::fromLatin1(name));
        if (XMLWorkoutReader::isPresent(value))
            setter(value);
    };
    apply("duration", [&](double v) { workout->setDuration(v); });
    apply("dist", [&](double v) { workout->setDistance(v); });
    apply("temp", [&](double v) { workout->setAvgTemperature(v); });
    apply("climbingelevation", [&](double v) { workout->setAscent(v); });
    apply("descendingelevation", [&](double v) { workout->setDescent(v); });

    const double stopped = values.number(QStringLiteral("durationstopped"));
    const double duration = workout->duration();
    if (stopped > 0 && stopped < duration)
        workout->setMovingDuration(duration - stopped);

    const auto applyAttribute = [](const XMLElement &element, const char *name, auto setter) {
        const double value = XMLWorkoutReader::attributeNumber(element, QString::fromLatin1(name));
        if (XMLWorkoutReader::isPresent(value))
            setter(value);
    };
    const XMLElement heartRate = values.element(QStringLiteral("hr"));
    if (!heartRate.isNull()) {
        applyAttribute(heartRate, "max", [&](double v) { workout->setMaxHeartRate(v); });
        applyAttribute(heartRate, "avg", [&](double v) { workout->setAvgHeartRate(v); });
    }
    const XMLElement speed = values.element(QStringLiteral("spd"));
    if (!speed.isNull()) {
        applyAttribute(speed, "max", [&](double v) { workout->setMaxSpeed(v); });
        applyAttribute(speed, "avg", [&](double v) { workout->setAvgSpeed(v); });
    }
    // The extension of the workout or segment itself, not of its summary, has the last word on
    // the climb.
    const XMLElement extension = reader.element(node, QStringLiteral("./extension"));
    if (!extension.isNull()) {
        const XMLWorkoutReader::Children extra = reader.children(extension);
        const double ascent = extra.number(QStringLiteral("ascent"));
        if (XMLWorkoutReader::isPresent(ascent))
            workout->setAscent(ascent);
        const double descent = extra.number(QStringLiteral("descent"));
        if (XMLWorkoutReader::isPresent(descent))
            workout->setDescent(descent);
    }
    return error->isNull();
}

QList<std::shared_ptr<MRWorkoutLap>> PWXHistoryImporter::lapsForWorkout(const std::shared_ptr<MRWorkout> &workout,
                                                                        const XMLElement &node, platform::Error *error)
{
    QList<std::shared_ptr<MRWorkoutLap>> laps;
    if (!HVAssertNotNil(workout) || !HVAssertNotNil(error) || !HVAssert(!node.isNull()))
        return laps;
    const XMLWorkoutReader reader(node);
    const double workoutStart = workout->startTime();
    for (const XMLElement &segment : reader.elements(node, QStringLiteral("./segment"))) {
        auto lap = MRWorkoutLap::workoutLapWithOwner(workout);
        const QString name = reader.text(segment, QStringLiteral("./name"));
        if (!name.isNull())
            lap->setName(name);
        parseSummaryForWorkout(lap, segment, workoutStart, error);
        laps.append(lap);
    }
    // Training software writes, besides the laps, a segment over the whole workout ("Entire
    // workout"): it sums up the laps and is none itself. Alone it is the workout's only lap.
    const double workoutEnd = workoutStart + workout->duration();
    const auto spansWorkout = [&](const std::shared_ptr<MRWorkoutLap> &lap) {
        return workoutEnd > workoutStart && lap->startTime() <= workoutStart + SummarySegmentSlack
               && lap->startTime() + lap->duration() >= workoutEnd - SummarySegmentSlack;
    };
    if (!std::all_of(laps.cbegin(), laps.cend(), spansWorkout))
        laps.removeIf(spansWorkout);
    std::uint64_t round = 0;
    for (const auto &lap : std::as_const(laps))
        lap->setRound(++round);
    return laps;
}

std::uint64_t PWXHistoryImporter::mappedSportActivityTypeForSportType(const QString &sportType)
{
    if (!HVAssert(!sportType.isNull()))
        return 0;
    static const QHash<QString, std::uint64_t> kinds{
        {QStringLiteral("Bike"), 4},          {QStringLiteral("Run"), 3},  {QStringLiteral("Walk"), 1},
        {QStringLiteral("Swim"), 8},          {QStringLiteral("Race"), 5}, {QStringLiteral("Mountain Bike"), 6},
        {QStringLiteral("XC Ski"), 9},
    };
    return kinds.value(sportType, 0);
}
