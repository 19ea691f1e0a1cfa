/*
 * Turns XML workout files into import results in two passes. The first, listWorkoutElements,
 * parses the importer's file and schedules an item for each workout element; the second,
 * importResultForItem, takes the element back out of its item, has the given decoder build a
 * workout from it and adds the routes and lap points. Values are read by path, by attribute or
 * from a Children table, and all three ways end in the same text conversions, where 0, a null
 * string or an empty optional stands for a missing value. A reader's only state is the default
 * namespace, fixed at construction, which decides what elements a name can match.
 */
#include "XMLWorkoutReader.h"

#include "AbstractHistoryImporter.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutLap.h"

#include "Converter/MRGPXExchange.h"

#include "Date+GMTDateScanners.h"

#include "MRTrackPoint.h"

#include <QDate>
#include <QFileInfo>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <cmath>
#include <functional>
#include <limits>

using platform::XMLElement;
using platform::XMLNode;

XMLWorkoutReader::XMLWorkoutReader(const XMLNode &anyNodeOfDocument)
{
    // The default namespace is the one the root declares under the empty prefix. Without a root or
    // such a declaration the string stays null, and then only elements in no namespace match.
    const XMLElement root = anyNodeOfDocument.rootElement();
    if (!root.isNull())
        _defaultNamespace = root.namespaces().value(QString());
}

bool XMLWorkoutReader::matches(const XMLNode &node, const QString &localName) const
{
    if (node.kind() != XMLNode::Kind::Element || node.localName() != localName)
        return false;
    // An element of the right local name in some other namespace is refused, so an extension's
    // "hr" is not mistaken for the format's own.
    const QString uri = node.URI();
    return uri.isEmpty() || uri == _defaultNamespace;
}

QList<XMLElement> XMLWorkoutReader::descendants(const XMLNode &node, const QString &localName) const
{
    QList<XMLElement> found;
    // A std::function because the lambda has to call itself; the recursion goes as deep as the
    // elements are nested.
    const std::function<void(const XMLNode &)> collect = [&](const XMLNode &parent) {
        for (const XMLNode &child : parent.children()) {
            if (child.kind() != XMLNode::Kind::Element)
                continue;
            // Appending before descending gives document order. The walk also goes on below a
            // match and below elements of other namespaces, so a match nested in another match is
            // listed as well.
            if (matches(child, localName))
                found.append(child.toElement());
            collect(child);
        }
    };
    collect(node);
    return found;
}

QList<XMLElement> XMLWorkoutReader::elements(const XMLNode &node, const QString &path) const
{
    QList<XMLElement> found;
    if (node.isNull())
        return found;
    // The path is walked level by level: for "./summarydata/hr" the "." is skipped, then the
    // summarydata children of the node are gathered, then the hr children of all of those. An
    // empty path or "." leaves the start node itself as the result.
    QList<XMLNode> current{node};
    const QStringList steps = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &step : steps) {
        if (step == QLatin1String("."))
            continue;
        QList<XMLNode> next;
        for (const XMLNode &parent : current) {
            for (const XMLNode &child : parent.children()) {
                if (matches(child, step))
                    next.append(child);
            }
        }
        current = std::move(next);
        if (current.isEmpty())
            return found;
    }
    found.reserve(current.size());
    for (const XMLNode &match : current) {
        // The steps let only elements through, so this test matters when the start node itself is
        // the result and is not an element.
        const XMLElement element = match.toElement();
        if (!element.isNull())
            found.append(element);
    }
    return found;
}

XMLElement XMLWorkoutReader::element(const XMLNode &node, const QString &path) const
{
    const QList<XMLElement> found = elements(node, path);
    return found.isEmpty() ? XMLElement() : found.last();
}

QString XMLWorkoutReader::text(const XMLNode &node, const QString &path) const
{
    const XMLElement found = element(node, path);
    return found.isNull() ? QString() : found.stringValue().trimmed();
}

double XMLWorkoutReader::number(const XMLNode &node, const QString &path) const
{
    return numberFromText(text(node, path));
}

std::optional<platform::Date> XMLWorkoutReader::date(const XMLNode &node, const QString &path) const
{
    return dateFromText(text(node, path));
}

double XMLWorkoutReader::timeInterval(const XMLNode &node, const QString &path) const
{
    return timeIntervalOf(date(node, path));
}

QString XMLWorkoutReader::attributeText(const XMLElement &element, const QString &name)
{
    if (element.isNull())
        return QString();
    const QString value = element.attributeValue(name);
    return value.isNull() ? QString() : value.trimmed();
}

double XMLWorkoutReader::attributeNumber(const XMLElement &element, const QString &name)
{
    return numberFromText(attributeText(element, name));
}

std::optional<platform::Date> XMLWorkoutReader::attributeDate(const XMLElement &element, const QString &name)
{
    return dateFromText(attributeText(element, name));
}

double XMLWorkoutReader::attributeTimeInterval(const XMLElement &element, const QString &name)
{
    return timeIntervalOf(attributeDate(element, name));
}

QString XMLWorkoutReader::Children::text(const QString &localName) const
{
    const XMLElement found = element(localName);
    return found.isNull() ? QString() : found.stringValue().trimmed();
}

double XMLWorkoutReader::Children::number(const QString &localName) const
{
    return numberFromText(text(localName));
}

XMLWorkoutReader::Children XMLWorkoutReader::children(const XMLNode &node) const
{
    Children children;
    if (node.isNull())
        return children;
    // The same namespace rule as in matches(), so looking up a name in the table gives the same
    // element as asking element() for that single step.
    for (const XMLNode &child : node.children()) {
        if (child.kind() != XMLNode::Kind::Element)
            continue;
        const QString uri = child.URI();
        if (!uri.isEmpty() && uri != _defaultNamespace)
            continue;
        // Later elements of one name replace earlier ones: a query answers the last match.
        children._byName.insert(child.localName(), child.toElement());
    }
    return children;
}

double XMLWorkoutReader::numberFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    // Only plain decimal notation: toDouble() would also take "nan" and "inf".
    const QChar first = trimmed.at(0);
    if (!first.isDigit() && first != QLatin1Char('-') && first != QLatin1Char('+') && first != QLatin1Char('.'))
        return 0;
    for (const QChar c : trimmed) {
        if (!c.isDigit() && c != QLatin1Char('-') && c != QLatin1Char('+') && c != QLatin1Char('.')
            && c != QLatin1Char('e') && c != QLatin1Char('E'))
            return 0;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

std::optional<platform::Date> XMLWorkoutReader::dateFromText(const QString &text)
{
    // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction with its point and 8 the zone.
    // The whole time part is optional, so an empty group 4 means a bare date.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:.(\d{2}):(\d{2}):(\d{2})(\.\d+)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!day.isValid())
        return std::nullopt;
    if (match.captured(4).isEmpty())
        return platform::Date::fromDateTime(QDateTime(day, QTime(0, 0), QTimeZone::utc()));
    // QTime takes hours up to 23 and seconds up to 59, so "24:00:00" or a leap second written as
    // 60 gives nothing.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!time.isValid())
        return std::nullopt;
    // The fraction is kept apart because the epoch seconds below are whole: ".25" becomes "0.25"
    // and is added at the end.
    const double fraction = match.captured(7).isEmpty() ? 0.0 : (QLatin1Char('0') + match.captured(7)).toDouble();
    const QString zone = match.captured(8);
    QDateTime dateTime;
    if (zone.isEmpty()) {
        dateTime = QDateTime(day, time);
    } else if (zone == QLatin1String("Z")) {
        dateTime = QDateTime(day, time, QTimeZone::utc());
    } else {
        // The sign applies to hours and minutes together: "-03:30" becomes the digits "0330" and
        // an offset of -(3 * 3600 + 30 * 60) = -12600 seconds. An offset of hours only, such as
        // "+02", has two digits and gets 0 minutes.
        const int sign = zone.at(0) == QLatin1Char('-') ? -1 : 1;
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        dateTime = QDateTime(day, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    }
    if (!dateTime.isValid())
        return std::nullopt;
    return platform::Date::fromTimeIntervalSince1970(double(dateTime.toSecsSinceEpoch()) + fraction);
}

double XMLWorkoutReader::timeIntervalOf(const std::optional<platform::Date> &date)
{
    // Since 0 stands for no date, a date exactly at the reference date cannot be told from a
    // missing one.
    return date ? date->timeIntervalSinceReferenceDate() : 0.0;
}

double XMLWorkoutReader::secondsFromClockText(const QString &text)
{
    if (text.isNull())
        return 0;
    const double seconds = GMTDateScanners::secondsWithTimeString(text.trimmed());
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

bool XMLWorkoutReader::isPresent(double value)
{
    // NaN passes the first comparison but fails the second, as every ordering comparison with NaN
    // is false.
    return value != 0 && std::fabs(value) >= PresenceTolerance;
}

std::optional<std::uint64_t> XMLWorkoutReader::countValue(double value)
{
    // Counts of the samples are rates and watts: anything beyond 32 bits is damage, not data.
    if (!isPresent(value) || value < 0 || value >= double(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    // The range check has to come before this cast, because converting a double that does not fit
    // the integer type is undefined. 142.9 becomes 142; 0.7 is present but is cut to 0 and so
    // counts as not given.
    const auto count = std::uint64_t(value);
    return count > 0 ? std::optional<std::uint64_t>(count) : std::nullopt;
}

bool XMLWorkoutReader::isLatitude(double value)
{
    return isPresent(value) && value >= -90.0 && value <= 90.0;
}

bool XMLWorkoutReader::isLongitude(double value)
{
    return isPresent(value) && value >= -180.0 && value <= 180.0;
}

void XMLWorkoutReader::joinPointsToLaps(const std::shared_ptr<MRWorkout> &workout,
                                        const QList<std::shared_ptr<MRWorkoutLap>> &laps,
                                        const QList<std::shared_ptr<MRTrackPoint>> &points)
{
    if (!workout)
        return;
    // The workout's start time and duration must be set before this call, as the fallback below
    // reads them to choose the points.
    const auto kept = MRGPXExchange::filteredLaps(laps, points, workout);
    if (!kept.isEmpty()) {
        workout->setLaps(kept);
        return;
    }
    workout->setLaps({});
    // A file without laps, or whose laps hold no samples, would otherwise lose its whole track:
    // the workout keeps the samples of its own time window instead. A workout without a length
    // of its own is not imported at all, and keeps none.
    const double duration = workout->duration();
    // Written as a negation so that a NaN duration returns here too.
    if (!(duration > 0))
        return;
    // Fewer than two points make no track, so the workout's points are then left untouched.
    const auto own = MRGPXExchange::filterWorkoutPoints(points, workout->startTime(), duration);
    if (own.size() >= 2)
        workout->setWorkoutPoints(own);
}

std::optional<MRImportResult> XMLWorkoutReader::importResultForWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    if (!workout)
        return std::nullopt;
    const double duration = workout->duration();
    // Exactly 60 seconds is accepted; the negated form also turns away NaN.
    if (!(duration >= MinimumWorkoutDuration))
        return std::nullopt;
    const MRGPXExchange &converter = MRGPXExchange::sharedInstance();
    MRImportResult result;
    result.workouts.append(workout);
    // Routes and lap points are both worked out from the workout alone, so it must already hold
    // its laps and points here.
    result.routes = converter.routesForWorkouts(result.workouts);
    result.lappoints = converter.lapTrackPointsForWorkouts(result.workouts);
    return result;
}

void XMLWorkoutReader::listWorkoutElements(AbstractHistoryImporter &importer, const WorkoutElements &workoutElements,
                                           const ItemDate &itemDate)
{
    const QString path = importer.context().toString();
    const platform::XMLDocument document = platform::XMLDocument::fromFile(path);
    importer.setXmldocument(document);
    // New items are added to those already scheduled, and the whole list is set again below. With
    // an unreadable file it goes back unchanged.
    AbstractHistoryImporter::ItemList items = importer.scheduledItems();
    if (!document.isNull()) {
        const XMLWorkoutReader reader(document.rootElement());
        const QString fileName = QFileInfo(path).fileName();
        int index = 0;
        for (const platform::XMLElement &node : workoutElements(reader, document)) {
            auto item = MRImportItem::importItem();
            item->setDate(itemDate(reader, node));
            item->setDecodeData(QVariant::fromValue(node));
            // The index is raised before use, so the first workout of "run.pwx" is "run.pwx#1".
            item->setIdentifier(QStringLiteral("%1#%2").arg(fileName).arg(++index));
            items.append(item);
        }
    }
    importer.setScheduledItems(items);
    if (!items.isEmpty())
        importer.addRouteItems(items);
}

std::optional<MRImportResult> XMLWorkoutReader::importResultForItem(const std::shared_ptr<MRImportItem> &item,
                                                                    const WorkoutDecoder &decode)
{
    if (!item)
        return std::nullopt;
    // The type must be the one listWorkoutElements stored: value() answers a default element for
    // any other content, which ends as no result.
    const platform::XMLElement node = item->decodeData().value<platform::XMLElement>();
    if (node.isNull())
        return std::nullopt;
    std::shared_ptr<MRWorkout> workout;
    platform::Error error;
    // The decoder's error goes no further than this function; the caller sees only an empty
    // result. A decoder that succeeds but leaves the workout null also ends with nothing, through
    // the null check in importResultForWorkout.
    if (!decode(&workout, node, &error))
        return std::nullopt;
    return importResultForWorkout(workout);
}
