#include "MRGPXExchange.h"

#include "ASActivity.h"
#include "ASSportDiary.h"
#include "HVDebug.h"
#include "MRExchangeText.h"
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRTextTemplate.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutPoint.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>

using platform::XMLDocument;
using platform::XMLElement;
using platform::XMLNode;

// Named as well, so that these short names cannot meet those of another converter source
// compiled in the same unity batch.
namespace {
namespace tcxwriting {

// ---- Courses ----

// The placeholders of the course template, in the order of the values handed to it.
enum CourseKey {
    Author,
    RouteName,
    StartLatitude,
    StartLongitude,
    EndLatitude,
    EndLongitude,
    TotalSeconds,
    TotalDistance,
    Latitude,
    Longitude,
    Elevation,
    Time,
    CourseKeyCount
};

const QStringList &courseKeys()
{
    static const QStringList keys{
        QStringLiteral("author"),         QStringLiteral("route-name"),      QStringLiteral("start-lat"),
        QStringLiteral("start-lon"),      QStringLiteral("end-lat"),         QStringLiteral("end-lon"),
        QStringLiteral("total-seconds"),  QStringLiteral("total-distance"),  QStringLiteral("latitude-value"),
        QStringLiteral("longitude-value"), QStringLiteral("elevation-value"), QStringLiteral("time-value"),
    };
    return keys;
}

// The longest course name the format allows.
constexpr qsizetype CourseNameLength = 15;

// The courses' names, escaped for the file. A name is a course's key there, and the format
// allows no two alike: a name that the cut makes equal to an earlier one ends in a number
// instead (" 2", " 3", ...), so that every course of the file is read.
QStringList courseNames(const QList<std::shared_ptr<MRRoute>> &routes)
{
    QSet<QString> taken;
    QStringList names;
    for (const auto &route : routes) {
        const QString name = route->name();
        // Other programs have long read the names with "&" as "_".
        QString full = MRTextTemplate::withoutForbiddenCharacters(name.isEmpty() ? route->identifier() : name);
        full.replace(u'&', u'_');
        QString cut = MRTextTemplate::leftAtCharacterBoundary(full, CourseNameLength);
        for (int number = 2; taken.contains(cut); ++number) {
            const QString suffix = u' ' + QString::number(number);
            cut = MRTextTemplate::leftAtCharacterBoundary(full, CourseNameLength - suffix.size());
            while (!cut.isEmpty() && cut.back().isSpace())
                cut.chop(1);
            cut += suffix;
        }
        taken.insert(cut);
        names.append(MRTextTemplate::escaped(cut));
    }
    return names;
}

// Room per point beyond the length of the point block, whose placeholders are about as long
// as the values that replace them; a longer text only grows once more.
constexpr qsizetype PointValuesLength = 32;

// Sets the value to the text the writer gives it, keeping the value's storage: a track of
// 100,000 points would otherwise allocate four texts per point.
template<typename Writer>
void setValue(QString &value, Writer &&write)
{
    value.resize(0);
    write(value);
}

// Appends the course template filled with the points and the given values (a null value
// leaves its placeholder as written). The placeholders of a point are filled only within the
// point block. A long track makes a text of tens of megabytes, so it is written straight into
// the caller's text rather than into copies.
void appendCourse(QString &out, const MRTrack::TrackPoints &routePoints, const QString &courseTemplate,
                  QList<QString> &values)
{
    if (!HVAssert(!routePoints.isEmpty()) || !HVAssert(!courseTemplate.isNull() && "template"))
        return;
    const auto *firstRoutePoint = dynamic_cast<const MRRoutePoint *>(routePoints.first().get());
    const MRTrackPoint *lastRoutePoint = routePoints.last().get();
    if (!HVAssertNotNil(firstRoutePoint) || !HVAssertNotNil(lastRoutePoint))
        return;
    const MRTextTemplate::Block pointBlock = MRTextTemplate::blockNamed(courseTemplate, QStringLiteral("trkpt-iterator"));
    if (!HVAssert(pointBlock.isValid() && "template"))
        return;

    values[StartLatitude] = MRExchangeText::latitude(firstRoutePoint->latitude());
    values[StartLongitude] = MRExchangeText::longitude(firstRoutePoint->longitude());
    values[EndLatitude] = MRExchangeText::latitude(lastRoutePoint->latitude());
    values[EndLongitude] = MRExchangeText::longitude(lastRoutePoint->longitude());
    values[TotalSeconds] = MRExchangeText::decimal(lastRoutePoint->time() - firstRoutePoint->time());
    values[TotalDistance] = MRExchangeText::decimal(lastRoutePoint->distance());

    const QStringView text(courseTemplate);
    const QStringView pointText = QStringView(pointBlock.content).trimmed();
    const MRTextTemplate perPoint(pointText, courseKeys());
    out.reserve(out.size() + courseTemplate.size() + routePoints.size() * (pointText.size() + PointValuesLength));
    MRTextTemplate(text.left(pointBlock.begin), courseKeys()).appendFilled(out, values);
    double elevation = 0;
    for (const auto &point : routePoints) {
        if (std::fabs(point->altitude()) >= MRTrackPoint::PresenceTolerance)
            elevation = point->altitude();
        setValue(values[Latitude], [&](QString &v) { MRExchangeText::appendLatitude(v, point->latitude()); });
        setValue(values[Longitude], [&](QString &v) { MRExchangeText::appendLongitude(v, point->longitude()); });
        setValue(values[Elevation], [&](QString &v) { MRExchangeText::appendDecimal(v, elevation); });
        setValue(values[Time], [&](QString &v) { MRExchangeText::appendUTCTime(v, point->time()); });
        perPoint.appendFilled(out, values);
        out += u'\n';
    }
    for (const int key : {Latitude, Longitude, Elevation, Time})
        values[key] = QString();
    MRTextTemplate(text.mid(pointBlock.end), courseKeys()).appendFilled(out, values);
}

// ---- Activities ----

const QString ActivityExtensionNamespace = QStringLiteral("http://www.garmin.com/xmlschemas/ActivityExtension/v2");

// Appends a new element of that name and answers the appended one, so that further children
// go into the document's tree rather than into a copy.
XMLElement appendElement(XMLElement &parent, const QString &name)
{
    return parent.addChild(XMLNode::elementWithName(name)).toElement();
}

void appendValue(XMLElement &parent, const QString &name, const QString &value)
{
    parent.addChild(XMLNode::elementWithName(name, value));
}

// An element of the ActivityExtension namespace, declared as the default one on it.
XMLElement appendExtension(XMLElement &parent, const QString &name)
{
    XMLElement extensions = appendElement(parent, QStringLiteral("Extensions"));
    return extensions.addChild(XMLNode::elementWithNameURI(name, ActivityExtensionNamespace)).toElement();
}

void appendTrackpoint(XMLElement &track, const MRTrackPoint &point)
{
    XMLElement trackpoint = appendElement(track, QStringLiteral("Trackpoint"));
    appendValue(trackpoint, QStringLiteral("Time"), MRExchangeText::utcTime(point.time()));
    // A missing position or distance is left out rather than written as its marker value,
    // which readers would take for a place and a distance.
    if (point.hasCoordinates()) {
        XMLElement position = appendElement(trackpoint, QStringLiteral("Position"));
        appendValue(position, QStringLiteral("LatitudeDegrees"), MRExchangeText::latitude(point.latitude()));
        appendValue(position, QStringLiteral("LongitudeDegrees"), MRExchangeText::longitude(point.longitude()));
    }
    appendValue(trackpoint, QStringLiteral("AltitudeMeters"), MRExchangeText::decimal(point.altitude()));
    if (point.hasDistance())
        appendValue(trackpoint, QStringLiteral("DistanceMeters"), MRExchangeText::decimal(point.distance()));

    const auto *sample = dynamic_cast<const MRWorkoutPoint *>(&point);
    if (!sample)
        return;
    if (sample->heartRate() != 0) {
        XMLElement heartRate = appendElement(trackpoint, QStringLiteral("HeartRateBpm"));
        appendValue(heartRate, QStringLiteral("Value"), QString::number(sample->heartRate()));
    }
    if (sample->cadence() != 0)
        appendValue(trackpoint, QStringLiteral("Cadence"), QString::number(sample->cadence()));
    if (sample->power() != 0) {
        XMLElement tpx = appendExtension(trackpoint, QStringLiteral("TPX"));
        appendValue(tpx, QStringLiteral("Watts"), QString::number(sample->power()));
    }
}

// The lap's children in the order of the schema: summary values, the track, then the
// extensions.
void appendLap(XMLElement &activity, MRWorkout &lap)
{
    XMLElement element = appendElement(activity, QStringLiteral("Lap"));
    element.addAttribute(XMLNode::attributeWithName(QStringLiteral("StartTime"), MRExchangeText::utcTime(lap.startTime())));
    appendValue(element, QStringLiteral("TotalTimeSeconds"), MRExchangeText::decimal(lap.duration()));
    appendValue(element, QStringLiteral("DistanceMeters"), MRExchangeText::decimal(lap.distance()));
    appendValue(element, QStringLiteral("MaximumSpeed"), MRExchangeText::decimal(lap.maxSpeed()));
    // The format requires a number here.
    appendValue(element, QStringLiteral("Calories"),
                lap.hasCalories() ? MRExchangeText::wholeNumber(lap.calories()) : QStringLiteral("0"));
    if (lap.hasHeartRate()) {
        XMLElement average = appendElement(element, QStringLiteral("AverageHeartRateBpm"));
        appendValue(average, QStringLiteral("Value"), MRExchangeText::wholeNumber(lap.avgHeartRate()));
        XMLElement maximum = appendElement(element, QStringLiteral("MaximumHeartRateBpm"));
        appendValue(maximum, QStringLiteral("Value"), MRExchangeText::wholeNumber(lap.maxHeartRate()));
    }
    appendValue(element, QStringLiteral("Intensity"), QStringLiteral("Active"));
    if (lap.hasCadence())
        appendValue(element, QStringLiteral("Cadence"), MRExchangeText::wholeNumber(lap.avgCadence()));
    appendValue(element, QStringLiteral("TriggerMethod"), QStringLiteral("Manual"));

    // A track holds at least one point, so a lap without points has none.
    const MRTrack::TrackPoints points = lap.workoutPoints();
    if (!points.isEmpty()) {
        XMLElement track = appendElement(element, QStringLiteral("Track"));
        for (const auto &point : points)
            appendTrackpoint(track, *point);
    }

    const bool hasSpeed = lap.hasSpeed();
    const bool hasPower = lap.hasPower();
    if (!hasSpeed && !hasPower)
        return;
    XMLElement lx = appendExtension(element, QStringLiteral("LX"));
    if (hasSpeed)
        appendValue(lx, QStringLiteral("AvgSpeed"), MRExchangeText::decimal(lap.avgSpeed()));
    if (hasPower) {
        appendValue(lx, QStringLiteral("AvgWatts"), MRExchangeText::wholeNumber(lap.avgPower()));
        appendValue(lx, QStringLiteral("MaxWatts"), MRExchangeText::wholeNumber(lap.maxPower()));
    }
}

// ---- The operations ----

QString courseText(const MRTrack::TrackPoints &routePoints, const QString &courseTemplate)
{
    QList<QString> values(CourseKeyCount);
    QString out;
    appendCourse(out, routePoints, courseTemplate, values);
    return out;
}

QString coursesText(const QList<std::shared_ptr<MRRoute>> &routes)
{
    if (!HVAssert(!routes.isEmpty()))
        return {};
    const QString text = MRTextTemplate::resourceText(QStringLiteral("template-Course"), QStringLiteral("tcx"));
    const MRTextTemplate::Block nameBlock = MRTextTemplate::blockNamed(text, QStringLiteral("CourseNameRef-Iterator"));
    const MRTextTemplate::Block courseBlock = MRTextTemplate::blockNamed(text, QStringLiteral("Course-Iterator"));
    if (!HVAssert(courseBlock.isValid() && "template"))
        return {};
    QList<MRTrack::TrackPoints> routePoints;
    for (const auto &route : routes) {
        if (!HVAssertNotNil(route))
            return {};
        routePoints.append(route->arrangedRoutePoints());
    }
    const QStringList names = courseNames(routes);

    QList<QString> values(CourseKeyCount);
    values[Author] = QStringLiteral("Moravel");
    const auto appendNames = [&](QString &out) {
        const MRTextTemplate nameReference(QStringView(nameBlock.content).trimmed(), courseKeys());
        for (const QString &name : std::as_const(names)) {
            values[RouteName] = name;
            nameReference.appendFilled(out, values);
        }
        values[RouteName] = QString();
    };
    const auto appendCourses = [&](QString &out) {
        const QString course = QStringView(courseBlock.content).trimmed().toString();
        for (qsizetype i = 0; i < routePoints.size(); ++i) {
            values[RouteName] = names[i];
            appendCourse(out, routePoints[i], course, values);
        }
        values[RouteName] = QString();
    };

    // The blocks in the order the template has them, the text around them filled with the
    // author only.
    struct Replacement
    {
        const MRTextTemplate::Block *block;
        std::function<void(QString &)> append;
    };
    QList<Replacement> replacements{{&courseBlock, appendCourses}};
    if (nameBlock.isValid())
        replacements.append({&nameBlock, appendNames});
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement &a, const Replacement &b) { return a.block->begin < b.block->begin; });
    QString out;
    qsizetype at = 0;
    for (const Replacement &replacement : replacements) {
        if (!HVAssert(replacement.block->begin >= at && "template"))
            return {};
        MRTextTemplate(QStringView(text).mid(at, replacement.block->begin - at), courseKeys()).appendFilled(out, values);
        replacement.append(out);
        at = replacement.block->end;
    }
    MRTextTemplate(QStringView(text).mid(at), courseKeys()).appendFilled(out, values);
    return out;
}

XMLDocument activityDocument(const std::shared_ptr<ASActivity> &activity)
{
    const std::shared_ptr<MRWorkout> workout = activity ? activity->workout() : nullptr;
    if (!workout)
        return {};
    XMLDocument document =
        XMLDocument::fromString(MRTextTemplate::resourceText(QStringLiteral("template-Activity"), QStringLiteral("tcx")));
    const QList<XMLNode> found = document.nodesForXPath(QStringLiteral(".//Activities"));
    XMLElement activitiesNode = found.isEmpty() ? XMLElement() : found.last().toElement();
    if (!HVAssert(!activitiesNode.isNull() && "activitiesNode"))
        return {};

    const std::shared_ptr<ASSportDiary> diary = activity->belongsToSportDiary();
    XMLElement element = appendElement(activitiesNode, QStringLiteral("Activity"));
    element.addAttribute(XMLNode::attributeWithName(
        QStringLiteral("Sport"), MRGPXExchange::stringTCXForSportActivityType(diary ? unsigned(diary->kind()) : 0)));
    appendValue(element, QStringLiteral("Id"),
                MRExchangeText::utcTime(activity->date().timeIntervalSinceReferenceDate()));
    if (workout->hasLaps()) {
        for (const auto &lap : workout->laps())
            appendLap(element, *lap);
    } else {
        appendLap(element, *workout);
    }
    return document;
}

} // namespace tcxwriting
} // namespace

QString MRGPXExchange::getTCXForTrackPoints(const MRTrack::TrackPoints &routePoints, const QString &courseTemplate) const
{
    return tcxwriting::courseText(routePoints, courseTemplate);
}

QString MRGPXExchange::getTCXForRoutes(const QList<std::shared_ptr<MRRoute>> &routes) const
{
    return tcxwriting::coursesText(routes);
}

QString MRGPXExchange::getTCXForRoute(const std::shared_ptr<MRRoute> &route) const
{
    if (!HVAssertNotNil(route) || !HVAssert(route->hasCoordinates()))
        return {};
    return getTCXForRoutes({route});
}

XMLDocument MRGPXExchange::getTCXDocumentForActivity(const std::shared_ptr<ASActivity> &activity) const
{
    return tcxwriting::activityDocument(activity);
}
