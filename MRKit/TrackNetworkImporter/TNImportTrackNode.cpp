#include "TNImportTrackNode.h"

#include "Color+HVPlattformOSColorEncoding.h"
#include "Date+ISO8601.h"
#include "SportActivityTools.h"
#include "TNImportValues.h"
#include "TNRoute.h"

#include <QLocale>
#include <QStringList>

namespace TNImportTrackNodeFile {

const QString ModificationDateKey = QStringLiteral("modificationDate");
const QString FilePathKey = QStringLiteral("filePath");
const QString IdentifierKey = QStringLiteral("identifier");
const QString TitleKey = QStringLiteral("title");
const QString DistanceKey = QStringLiteral("distance");
const QString ToponymKey = QStringLiteral("toponym");
const QString ColorKey = QStringLiteral("color");
const QString ActivityTypeKey = QStringLiteral("activityType");
const QString RegionKey = QStringLiteral("region");

QString regionText(const GeoLocationRegion &region)
{
    return QString::asprintf("%f,%f,%f,%f", region.center.latitude, region.center.longitude, region.span.latitudeDelta,
                             region.span.longitudeDelta);
}

GeoLocationRegion regionOfText(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 4)
        return {};
    const auto number = [&parts](int i) { return QLocale::c().toDouble(parts.at(i).trimmed()); };
    return {{number(0), number(1)}, {number(2), number(3)}};
}

void insertText(QVariantMap &dictionary, const QString &key, const QString &text)
{
    if (!text.isNull())
        dictionary.insert(key, text);
}

} // namespace TNImportTrackNodeFile

namespace trackNodeFile = TNImportTrackNodeFile;

TNImportTrackNode::Ptr TNImportTrackNode::importTrackNodeFromDictionary(const QVariantMap &dictionary)
{
    auto node = std::make_shared<TNImportTrackNode>();
    node->configureForAwake([&] {
        const QString date = TNImportValues::textOf(dictionary.value(trackNodeFile::ModificationDateKey));
        node->setModificationDate(date.isNull() ? std::nullopt : ISO8601::dateFromUTCString(date));
        node->setFilePath(TNImportValues::textOf(dictionary.value(trackNodeFile::FilePathKey)));
        node->setIdentifier(TNImportValues::textOf(dictionary.value(trackNodeFile::IdentifierKey)));
        node->setTitle(TNImportValues::textOf(dictionary.value(trackNodeFile::TitleKey)));
        const QVariant distance = dictionary.value(trackNodeFile::DistanceKey);
        node->setDistance(TNImportValues::isAbsent(distance) ? std::nullopt : std::optional<double>(distance.toDouble()));
        node->setToponym(TNImportValues::textOf(dictionary.value(trackNodeFile::ToponymKey)));
        const QString color = TNImportValues::textOf(dictionary.value(trackNodeFile::ColorKey));
        node->setColor(color.isNull() ? QColor() : HVPlattformOSColorEncoding::asColor(color));
        node->setActivityType(TNImportValues::textOf(dictionary.value(trackNodeFile::ActivityTypeKey)));
        node->setCoordinateRegion(trackNodeFile::regionOfText(TNImportValues::textOf(dictionary.value(trackNodeFile::RegionKey))));
    });
    return node;
}

TNImportTrackNode::Ptr TNImportTrackNode::importTrackNodeFromRoute(const std::shared_ptr<TNRoute> &route)
{
    auto node = std::make_shared<TNImportTrackNode>();
    node->configureForAwake([&] {
        if (!route)
            return;
        node->setIdentifier(route->identifier());
        node->setModificationDate(route->modificationDate());
        node->setFilePath(QString());
        node->setTitle(route->title());
        node->setDistance(route->distance());
        node->setToponym(route->toponym());
        node->setColor(TNImportValues::colorOf(route->valueForKey(trackNodeFile::ColorKey)));
        const QVariant activityType = route->activityType();
        node->setActivityType(
            SportActivityTools::nameForSportKind(TNImportValues::isAbsent(activityType) ? 0u : activityType.toUInt()));
        node->setCoordinateRegion(route->coordinateRegion());
        node->setRepresentedObject(QVariant::fromValue(platform::ObjectPtr(route)));
    });
    return node;
}

QVariantMap TNImportTrackNode::asDictionary() const
{
    const std::lock_guard lock(_mutex);
    QVariantMap dictionary;
    if (_modificationDate)
        dictionary.insert(trackNodeFile::ModificationDateKey, ISO8601::asUTCString(*_modificationDate));
    trackNodeFile::insertText(dictionary, trackNodeFile::FilePathKey, _filePath);
    trackNodeFile::insertText(dictionary, trackNodeFile::IdentifierKey, identifier());
    trackNodeFile::insertText(dictionary, trackNodeFile::TitleKey, _title);
    if (_distance)
        dictionary.insert(trackNodeFile::DistanceKey, *_distance);
    trackNodeFile::insertText(dictionary, trackNodeFile::ToponymKey, _toponym);
    if (_color.isValid())
        dictionary.insert(trackNodeFile::ColorKey, HVPlattformOSColorEncoding::asString(_color));
    trackNodeFile::insertText(dictionary, trackNodeFile::ActivityTypeKey, _activityType);
    dictionary.insert(trackNodeFile::RegionKey, trackNodeFile::regionText(_coordinateRegion));
    return dictionary;
}

std::optional<platform::Date> TNImportTrackNode::modificationDate() const
{
    const std::lock_guard lock(_mutex);
    return _modificationDate;
}

void TNImportTrackNode::setModificationDate(std::optional<platform::Date> date)
{
    const std::lock_guard lock(_mutex);
    _modificationDate = date;
}

QString TNImportTrackNode::filePath() const
{
    const std::lock_guard lock(_mutex);
    return _filePath;
}

void TNImportTrackNode::setFilePath(const QString &path)
{
    const std::lock_guard lock(_mutex);
    _filePath = path;
}

QString TNImportTrackNode::title() const
{
    const std::lock_guard lock(_mutex);
    return _title;
}

void TNImportTrackNode::setTitle(const QString &title)
{
    const std::lock_guard lock(_mutex);
    _title = title;
}

std::optional<double> TNImportTrackNode::distance() const
{
    const std::lock_guard lock(_mutex);
    return _distance;
}

void TNImportTrackNode::setDistance(std::optional<double> distance)
{
    const std::lock_guard lock(_mutex);
    _distance = distance;
}

QColor TNImportTrackNode::color() const
{
    const std::lock_guard lock(_mutex);
    return _color;
}

void TNImportTrackNode::setColor(const QColor &color)
{
    const std::lock_guard lock(_mutex);
    _color = color;
}

QString TNImportTrackNode::toponym() const
{
    const std::lock_guard lock(_mutex);
    return _toponym;
}

void TNImportTrackNode::setToponym(const QString &toponym)
{
    const std::lock_guard lock(_mutex);
    _toponym = toponym;
}

QString TNImportTrackNode::activityType() const
{
    const std::lock_guard lock(_mutex);
    return _activityType;
}

void TNImportTrackNode::setActivityType(const QString &activityType)
{
    const std::lock_guard lock(_mutex);
    _activityType = activityType;
}

GeoLocationRegion TNImportTrackNode::coordinateRegion() const
{
    const std::lock_guard lock(_mutex);
    return _coordinateRegion;
}

void TNImportTrackNode::setCoordinateRegion(const GeoLocationRegion &region)
{
    const std::lock_guard lock(_mutex);
    _coordinateRegion = region;
}
