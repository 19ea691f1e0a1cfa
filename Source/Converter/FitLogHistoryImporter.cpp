/*
 * Lists the activities of a training log as import items and decodes one into a workout when its
 * item is loaded. Both steps go through XMLWorkoutReader, which calls back here for the elements,
 * their dates and the decoding. getWorkout drives the decoding: texts first, then the summary, the
 * laps and the track samples, and last it joins points and laps. One summary parser serves
 * activities and laps, because a lap is passed to it as a workout. Problems gather in one shared
 * error object, and getWorkout tests it at its end.
 */
#include "FitLogHistoryImporter.h"

#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"
#include "XMLWorkoutReader.h"

#include "HVDebug.h"

#include "Platform/XML/XMLDocument.h"

#include <QFileInfo>

using platform::XMLElement;

FitLogHistoryImporter::FitLogHistoryImporter(const ControllerPtr &controller, const QVariant &context)
    : AbstractHistoryImporter()
{
    // The suffix is the text after the last dot, put in lower case, so "Run.FITLOG" passes like
    // "run.fitlog".
    const QString extension = QFileInfo(context.toString()).suffix().toLower();
    if (extension != QLatin1String("fitlog"))
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [extension isEqualToString:@\"fitlog\"]");
    setContext(context);
    setController(controller);
}

void FitLogHistoryImporter::loadList()
{
    // The first callback finds the activity elements, the second gives the date for one of them.
    // The path starts at the document node, so it has to name the root element too.
    XMLWorkoutReader::listWorkoutElements(
        *this,
        [](const XMLWorkoutReader &reader, const platform::XMLDocument &document) {
            return reader.elements(document.documentNode(), QStringLiteral("./FitnessWorkbook/AthleteLog/Activity"));
        },
        [](const XMLWorkoutReader &, const XMLElement &node) {
            return XMLWorkoutReader::attributeDate(node, QStringLiteral("StartTime"));
        });
}

std::optional<MRImportResult> FitLogHistoryImporter::loadContentItem(const ItemPtr &item)
{
    HVAssertNotNil(item);
    return XMLWorkoutReader::importResultForItem(item, [this](auto *workout, const XMLElement &node, auto *error) {
        return getWorkout(workout, node, error);
    });
}

// Writes the output workout only near its end. An early false therefore leaves the caller's
// pointer as it was, while a false caused by a standing error comes after the pointer is set.
bool FitLogHistoryImporter::getWorkout(std::shared_ptr<MRWorkout> *workout, const XMLElement &node, platform::Error *error)
{
    if (!HVAssertNotNil(workout) || !HVAssertNotNil(error) || !HVAssert(!node.isNull())
        || !HVAssert(node.localName() == QLatin1String("Activity")))
        return false;
    const XMLWorkoutReader reader(node);
    auto decoded = MRWorkout::workout();
    // The track samples carry offsets, not clock times, so this start is added to each of them
    // further down.
    const double baseTime = XMLWorkoutReader::attributeTimeInterval(node, QStringLiteral("StartTime"));

    // The category names both the kind of workout and the diary it belongs in.
    const QString category =
        XMLWorkoutReader::attributeText(reader.element(node, QStringLiteral("./Category")), QStringLiteral("Name"));
    if (!category.isNull()) {
        decoded->setProperty(category, QStringLiteral("workoutType"));
        decoded->setProperty(category, QStringLiteral("diary"));
    }
    const QString name = reader.text(node, QStringLiteral("./Name"));
    if (!name.isNull())
        decoded->setName(name);
    // An element that is present but empty passes the null test above and sets an empty name.
    // Testing the workout's own name here lets such an activity take its location's name as well.
    if (decoded->name().isEmpty()) {
        const QString location =
            XMLWorkoutReader::attributeText(reader.element(node, QStringLiteral("./Location")), QStringLiteral("Name"));
        if (!location.isNull())
            decoded->setName(location);
    }
    const QString notes = reader.text(node, QStringLiteral("./Notes"));
    if (!notes.isNull())
        decoded->setProperty(notes, QStringLiteral("comment"));
    for (const XMLElement &equipment : reader.elements(node, QStringLiteral("./EquipmentUsed/EquipmentItem"))) {
        const QString equipmentName = XMLWorkoutReader::attributeText(equipment, QStringLiteral("Name"));
        if (!equipmentName.isNull())
            decoded->setProperty(equipmentName, QStringLiteral("equipment"));
    }

    // The results of both calls are dropped on purpose of the flow: a failed part does not stop
    // the rest, and an error they leave is seen by the return at the end.
    parseSummaryForWorkout(decoded, node, baseTime, error);
    const QList<std::shared_ptr<MRWorkoutLap>> laps = lapsForWorkout(decoded, node, error);

    const QList<XMLElement> samples = reader.elements(node, QStringLiteral("./Track/pt"));
    // An activity without samples ends here, even though its summary and laps have been read;
    // nothing of them reaches the caller.
    if (samples.isEmpty())
        return false;
    MRTrack::TrackPoints points;
    points.reserve(samples.size());
    for (const XMLElement &sample : samples) {
        auto point = MRWorkoutPoint::workoutPoint();
        // Holds the sample by reference, so it is valid for this pass of the loop only.
        const auto number = [&sample](const char *attribute) {
            return XMLWorkoutReader::attributeNumber(sample, QString::fromLatin1(attribute));
        };
        // Latitude and longitude are checked one by one. A value out of range is not set, but the
        // point stays in the track with its time and other readings.
        const double latitude = number("lat");
        if (XMLWorkoutReader::isLatitude(latitude))
            point->setLatitude(latitude);
        const double longitude = number("lon");
        if (XMLWorkoutReader::isLongitude(longitude))
            point->setLongitude(longitude);
        const double altitude = number("ele");
        if (XMLWorkoutReader::isPresent(altitude))
            point->setAltitude(altitude);
        const double distance = number("dist");
        if (XMLWorkoutReader::isPresent(distance))
            point->setDistance(distance);
        // With a start of 1000 and "tm" of 15 the point's time is 1015. A sample without "tm" gets
        // the start time itself.
        const double offset = number("tm");
        point->setTime(baseTime + (XMLWorkoutReader::isPresent(offset) ? offset : 0.0));
        // Heart rate, cadence and power are set only when countValue yields a value; otherwise the
        // point keeps its initial state for that reading.
        if (const auto heartRate = XMLWorkoutReader::countValue(number("hr")))
            point->setHeartRate(*heartRate);
        if (const auto cadence = XMLWorkoutReader::countValue(number("cadence")))
            point->setCadence(*cadence);
        if (const auto power = XMLWorkoutReader::countValue(number("power")))
            point->setPower(*power);
        points.append(point);
    }
    // The points reach the workout through this call alone, so it has to follow the loop, when
    // both the laps and the points are complete.
    XMLWorkoutReader::joinPointsToLaps(decoded, laps, points);
    *workout = decoded;
    return error->isNull();
}

// Reads from whichever of the two elements it is given, with paths relative to that element. A
// lap's figures therefore come from the lap's own children, not from those of the activity around
// it.
bool FitLogHistoryImporter::parseSummaryForWorkout(const std::shared_ptr<MRWorkout> &workout, const XMLElement &node,
                                                   double, platform::Error *error)
{
    if (!HVAssertNotNil(workout) || !HVAssertNotNil(error) || !HVAssert(!node.isNull())
        || !HVAssert(node.localName() == QLatin1String("Activity") || node.localName() == QLatin1String("Lap")))
        return false;
    const XMLWorkoutReader reader(node);
    // Reads one attribute of a child element. An absent child is not tested here; the presence
    // test in the next helper decides whether the number is used.
    const auto attributeAt = [&](const char *path, const char *attribute) {
        return XMLWorkoutReader::attributeNumber(reader.element(node, QString::fromLatin1(path)), QString::fromLatin1(attribute));
    };
    // Calls the setter only for a present value, so a missing attribute leaves what the workout
    // already holds instead of overwriting it.
    const auto apply = [](double value, auto setter) {
        if (XMLWorkoutReader::isPresent(value))
            setter(value);
    };
    apply(XMLWorkoutReader::attributeTimeInterval(node, QStringLiteral("StartTime")), [&](double v) { workout->setStartTime(v); });
    apply(attributeAt("./Distance", "TotalMeters"), [&](double v) { workout->setDistance(v); });
    apply(attributeAt("./Calories", "TotalCal"), [&](double v) { workout->setCalories(v); });
    apply(attributeAt("./Weather", "Temp"), [&](double v) { workout->setAvgTemperature(v); });
    apply(attributeAt("./HeartRate", "AverageBPM"), [&](double v) { workout->setAvgHeartRate(v); });
    // With "TotalSeconds" of 300 here and "DurationSeconds" of 295 on the element itself, the
    // duration ends as 295. Swapping the two lines would make it 300.
    apply(attributeAt("./Duration", "TotalSeconds"), [&](double v) { workout->setDuration(v); });
    // Laps carry their length here; read last, it wins over "Duration".
    apply(XMLWorkoutReader::attributeNumber(node, QStringLiteral("DurationSeconds")), [&](double v) { workout->setDuration(v); });

    const QString conditions =
        XMLWorkoutReader::attributeText(reader.element(node, QStringLiteral("./Weather")), QStringLiteral("Conditions"));
    // Three outcomes: no text leaves the property alone, a known text such as "Overcast" stores
    // "cloudy", and an unknown text stores a null value.
    if (!conditions.isNull()) {
        const QString weather = mappedWeatherCondition(conditions);
        workout->setProperty(weather.isNull() ? QVariant() : QVariant(weather), QStringLiteral("weatherCondition"));
    }
    return error->isNull();
}

// Builds the laps with the workout as owner and returns them; they are tied to the track points
// later, in getWorkout. A failed precondition gives the empty list.
QList<std::shared_ptr<MRWorkoutLap>> FitLogHistoryImporter::lapsForWorkout(const std::shared_ptr<MRWorkout> &workout,
                                                                           const XMLElement &node, platform::Error *error)
{
    QList<std::shared_ptr<MRWorkoutLap>> laps;
    if (!HVAssertNotNil(workout) || !HVAssertNotNil(error) || !HVAssert(!node.isNull()))
        return laps;
    const XMLWorkoutReader reader(node);
    // Sum of the lengths of the laps read so far. Laps of 1000, 1000 and 500 metres start at 0,
    // 1000 and 2000.
    double distanceBefore = 0;
    for (const XMLElement &element : reader.elements(node, QStringLiteral("./Laps/Lap"))) {
        auto lap = MRWorkoutLap::workoutLapWithOwner(workout);
        // The size is taken before the lap is appended, so the first lap is number 1.
        lap->setRound(std::uint64_t(laps.size() + 1));
        // Has to run before the distance is added to the sum below, because it is what fills the
        // lap's distance. The lap is kept even if this returns false.
        parseSummaryForWorkout(lap, element, 0, error);
        lap->setStartDistance(distanceBefore);
        distanceBefore += lap->distance();
        laps.append(lap);
    }
    return laps;
}

// Compares whole texts with regard to case: "LightRain" finds its own row and does not match
// "Rain", and "rain" finds none.
QString FitLogHistoryImporter::mappedWeatherCondition(const QString &condition)
{
    if (!HVAssert(!condition.isNull()))
        return QString();
    // Built on the first call and kept for later ones. No text stands in two rows, so the order of
    // the rows does not affect the result; a new text must keep to that or the earlier row wins.
    static const QList<std::pair<QStringList, QString>> table{
        {{QStringLiteral("Clear")}, QStringLiteral("clear")},
        {{QStringLiteral("ScatterClouds"), QStringLiteral("PartClouds"), QStringLiteral("Overcast"),
          QStringLiteral("MostClouds"), QStringLiteral("Clouds")},
         QStringLiteral("cloudy")},
        {{QStringLiteral("ChanceRain")}, QStringLiteral("sticky")},
        {{QStringLiteral("LightDrizzle"), QStringLiteral("LightRain")}, QStringLiteral("drizzle")},
        {{QStringLiteral("Rain"), QStringLiteral("HeavyRain")}, QStringLiteral("rain")},
        {{QStringLiteral("ChanceThunder"), QStringLiteral("Thunder")}, QStringLiteral("cloudy")},
        {{QStringLiteral("Snow")}, QStringLiteral("snow")},
        {{QStringLiteral("Haze")}, QStringLiteral("cold")},
    };
    for (const auto &[texts, word] : table) {
        if (texts.contains(condition))
            return word;
    }
    // The summary parser tells an unknown text by this null string, so it must stay distinct from
    // the words in the table.
    return QString();
}
