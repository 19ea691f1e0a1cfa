/*
 * Carries a landmark as a detached item: taken from the store or built from a coordinate, written
 * back, compared, archived, or turned into text and back value by value. Optional numbers are kept
 * as variants so that absent stays distinct from 0, and the steps that convert them test for
 * absence first. The key constants tie the parts together, since the same names serve the property
 * registration, the store access, the text conversion and the archive. The coordinate stands
 * apart: it has no text form here and is handled explicitly wherever an item is copied, compared
 * or archived.
 */
#include "TNImportLandmark.h"

#include "Color+HVPlattformOSColorEncoding.h"
#include "Date+ISO8601.h"
#include "HVDebug.h"
#include "TNLandmark.h"
#include "TNImportValues.h"
#include "TNValueTypesDisplay.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/Scanner.h"

#include <QPointF>

#include <cmath>

namespace TNImportLandmarkFile {

using TNImportValues::colorOf;
using TNImportValues::colorVariant;
using TNImportValues::isAbsent;
using TNImportValues::sameNumber;
using TNImportValues::textOf;
using TNImportValues::textVariant;

// These texts are also the names in archives and the keys used on stored landmarks. Changing one
// makes existing archives decode that value as absent.
const QString CoordinateKey = QStringLiteral("coordinate");
const QString ColorKey = QStringLiteral("color");
const QString AltitudeKey = QStringLiteral("altitude");
const QString PerimeterKey = QStringLiteral("perimeter");
const QString CreationDateKey = QStringLiteral("creationDate");
const QString ModificationDateKey = QStringLiteral("modificationDate");
const QString TypeKey = QStringLiteral("type");
const QString DisplayZoomLevelKey = QStringLiteral("displayZoomLevel");
const QString QualifiedForActivitiesKey = QStringLiteral("qualifiedForActivities");
const QString FlaggedKey = QStringLiteral("flagged");
const QString RatingKey = QStringLiteral("rating");
const QString IdentifierKey = QStringLiteral("identifier");
const QString TitleKey = QStringLiteral("title");
const QString CommentKey = QStringLiteral("comment");
const QString ToponymKey = QStringLiteral("toponym");
const QString CollectionNameKey = QStringLiteral("collectionName");

// The attribute keys by the kind that decides their text form; built once and only read.
struct KeyKinds
{
    QStringList all;
    QStringList colors;
    QStringList floats;
    QStringList dates;
    QStringList integers;
    QStringList strings;
};

// The lists decide how valueForString parses a text. They are built on the first call, which C++
// guarantees to happen once even with several threads, and are not changed afterwards.
const KeyKinds &keyKinds()
{
    static const KeyKinds kinds = [] {
        KeyKinds made;
        made.colors = {ColorKey};
        made.floats = {AltitudeKey, PerimeterKey};
        made.dates = {CreationDateKey, ModificationDateKey};
        made.integers = {TypeKey, DisplayZoomLevelKey, QualifiedForActivitiesKey, FlaggedKey, RatingKey};
        made.strings = {IdentifierKey, TitleKey, CommentKey, ToponymKey, CollectionNameKey};
        made.all = made.colors + made.floats + made.dates + made.integers + made.strings;
        return made;
    }();
    return kinds;
}







// Must stay below the key constants, which have to be constructed before this global reads them.
// Colour and texts go through converting lambdas because their accessors use QColor and QString
// while a property value is a variant; the other accessors are bound directly.
const auto registration =
    platform::ClassRegistration<TNImportLandmark, TNAbstractImportItem>(QStringLiteral("TNImportLandmark"))
        .property(ColorKey, [](const TNImportLandmark &item) { return colorVariant(item.color()); },
                  [](TNImportLandmark &item, const QVariant &value) { item.setColor(colorOf(value)); })
        .property(AltitudeKey, &TNImportLandmark::altitude, &TNImportLandmark::setAltitude)
        .property(PerimeterKey, &TNImportLandmark::perimeter, &TNImportLandmark::setPerimeter)
        .property(TypeKey, &TNImportLandmark::type, &TNImportLandmark::setType)
        .property(DisplayZoomLevelKey, &TNImportLandmark::displayZoomLevel, &TNImportLandmark::setDisplayZoomLevel)
        .property(QualifiedForActivitiesKey, &TNImportLandmark::qualifiedForActivities,
                  &TNImportLandmark::setQualifiedForActivities)
        .property(FlaggedKey, &TNImportLandmark::flagged, &TNImportLandmark::setFlagged)
        .property(RatingKey, &TNImportLandmark::rating, &TNImportLandmark::setRating)
        .property(ToponymKey, [](const TNImportLandmark &item) { return textVariant(item.toponym()); },
                  [](TNImportLandmark &item, const QVariant &value) { item.setToponym(textOf(value)); })
        .property(CollectionNameKey, [](const TNImportLandmark &item) { return textVariant(item.collectionName()); },
                  [](TNImportLandmark &item, const QVariant &value) { item.setCollectionName(textOf(value)); });

} // namespace TNImportLandmarkFile


// The order is that of the kinds: colour, floats, dates, integers, strings. The coordinate is left
// out because it has no text form. A key added here also needs a kind in keyKinds or a branch of
// its own in valueForString, or parsing it ends in the "invalid type" report.
const QStringList &TNImportLandmark::valueKeys()
{
    static const QStringList keys{TNImportLandmarkFile::ColorKey,         TNImportLandmarkFile::AltitudeKey,  TNImportLandmarkFile::PerimeterKey,  TNImportLandmarkFile::CreationDateKey, TNImportLandmarkFile::ModificationDateKey,
                                  TNImportLandmarkFile::TypeKey,          TNImportLandmarkFile::DisplayZoomLevelKey,         TNImportLandmarkFile::QualifiedForActivitiesKey,
                                  TNImportLandmarkFile::FlaggedKey,       TNImportLandmarkFile::RatingKey,    TNImportLandmarkFile::IdentifierKey, TNImportLandmarkFile::TitleKey,        TNImportLandmarkFile::CommentKey,
                                  TNImportLandmarkFile::ToponymKey,       TNImportLandmarkFile::CollectionNameKey};
    return keys;
}

// The coordinate is stored unchecked; validate() is what reports an invalid one.
std::shared_ptr<TNImportLandmark> TNImportLandmark::importLandmarkWithCoordinate(CLLocationCoordinate2D coordinate)
{
    auto item = std::make_shared<TNImportLandmark>();
    item->_coordinate = coordinate;
    return item;
}

std::shared_ptr<TNImportLandmark> TNImportLandmark::importLandmarkWithLandmark(TNLandmark *landmark)
{
    auto item = std::make_shared<TNImportLandmark>();
    item->migrateFrom(landmark);
    return item;
}

// An altitude counts only if it is present and at least 1e-5 away from the undefined marker, so
// marker + 0.000001 is still undefined while marker + 1 is an altitude. A NaN gives false too, as
// comparisons with NaN fail.
bool TNImportLandmark::hasAltitude() const
{
    return !TNImportLandmarkFile::isAbsent(_altitude) && std::abs(_altitude.toDouble() - GeoLocationUndefinedValue) >= 1e-5;
}

// Reports and returns nothing, so the caller cannot learn the outcome from it. The two checks are
// independent: an item failing both is reported twice where the report lets execution continue.
void TNImportLandmark::validate() const
{
    if (!creationDate())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.creationDate")));
    if (!GeoLocationCoordinate2DIsValid(_coordinate))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("GeoLocationCoordinate2DIsValid(self.coordinate)")));
}

// Gives the display names of the coded values and leaves other keys to the base class. An absent
// type or zoom level is named as value 0, so the text does not tell the two apart; absent or zero
// activities give a null string instead.
QString TNImportLandmark::stringValueForKey(const QString &key) const
{
    const auto display = TNValueTypesDisplay::sharedInstance();
    if (key == TNImportLandmarkFile::TypeKey)
        return display->nameForLandmarkType(TNImportLandmarkFile::isAbsent(_type) ? 0 : _type.toULongLong());
    if (key == TNImportLandmarkFile::QualifiedForActivitiesKey) {
        if (TNImportLandmarkFile::isAbsent(_qualifiedForActivities) || _qualifiedForActivities.toULongLong() == 0)
            return {};
        return display->nameForRoadNetworkType(_qualifiedForActivities.toULongLong());
    }
    if (key == TNImportLandmarkFile::DisplayZoomLevelKey)
        return display->nameForLandmarkDisplayZoomLevelType(TNImportLandmarkFile::isAbsent(_displayZoomLevel) ? 0 : _displayZoomLevel.toULongLong());
    return TNAbstractImportItem::stringValueForKey(key);
}

// The counterpart of stringValueForKey: it parses a text by the kind of its key and returns the
// value without storing it in the item.
QVariant TNImportLandmark::valueForString(const QString &string, const QString &key) const
{
    const auto display = TNValueTypesDisplay::sharedInstance();
    const TNImportLandmarkFile::KeyKinds &kinds = TNImportLandmarkFile::keyKinds();
    // The three named values come before the kind lists because their keys are also in the integer
    // list, where a name would be scanned as a number. Type and zoom level always give a present
    // value, while activities of 0 turn back into absent, matching the empty text they are shown
    // as.
    if (key == TNImportLandmarkFile::TypeKey)
        return QVariant(quint64(display->landmarkTypeForString(string)));
    if (key == TNImportLandmarkFile::QualifiedForActivitiesKey) {
        const quint64 activities = display->roadNetworkTypeForString(string);
        return activities == 0 ? QVariant() : QVariant(activities);
    }
    if (key == TNImportLandmarkFile::DisplayZoomLevelKey)
        return QVariant(quint64(display->landmarkZoomLevelTypeForString(string)));
    if (kinds.strings.contains(key))
        return TNImportLandmarkFile::textVariant(string);
    if (kinds.colors.contains(key))
        return TNImportLandmarkFile::colorVariant(HVPlattformOSColorEncoding::asColor(string));
    if (kinds.dates.contains(key)) {
        // A text that is no readable date gives an absent value instead of some default date.
        const auto date = ISO8601::dateFromUTCString(string);
        return date ? QVariant::fromValue(*date) : QVariant();
    }
    // The result is always a present number; an absent altitude or perimeter cannot come out of
    // this branch.
    if (kinds.floats.contains(key))
        return QVariant(platform::Scanner::doubleValueOfString(string));
    // A flag reads as the platform reads a truth, so that "false", "no" and "0" all mean NO (an
    // integer reading took "true" for NO as well).
    if (key == TNImportLandmarkFile::FlaggedKey)
        return QVariant(platform::Scanner::boolValueOfString(string));
    // Only the rating gets this far: type, zoom level, activities and flag are in the integer list
    // too but have returned above. Moving this test up would read those texts as integers.
    if (kinds.integers.contains(key))
        return QVariant(platform::Scanner::integerValueOfString(string));
    // Reached by a key of no kind, for example "coordinate". The caller gets an absent value if
    // execution continues.
    HVDebugBreak(QStringLiteral("invalid type"));
    return {};
}

// Takes a stored landmark only. Any other source is reported, but the base class still copies what
// it can from it, and the fields below keep their former values.
void TNImportLandmark::migrateFrom(platform::Object *other)
{
    const auto *landmark = dynamic_cast<const TNLandmark *>(other);
    if (!landmark)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("landmark")));
    TNAbstractImportItem::migrateFrom(other);
    if (!landmark)
        return;
    _coordinate = landmark->coordinate();
    // Altitude, perimeter and flag are read by key as variants, which can hold "no value" as well
    // as a number.
    _altitude = landmark->valueForKey(TNImportLandmarkFile::AltitudeKey);
    _toponym = landmark->toponym();
    _perimeter = landmark->valueForKey(TNImportLandmarkFile::PerimeterKey);
    _type = landmark->type();
    _displayZoomLevel = landmark->displayZoomLevel();
    _qualifiedForActivities = landmark->qualifiedForActivities();
    _color = TNImportLandmarkFile::colorOf(landmark->valueForKey(TNImportLandmarkFile::ColorKey));
    _flagged = landmark->valueForKey(TNImportLandmarkFile::FlaggedKey);
    _rating = landmark->rating();
    _collectionName = landmark->collection();
    // Set last, so the item ends with the landmark's own date whatever the steps before did to it.
    setModificationDate(landmark->modificationDate());
}

// Overwrites every field of the landmark, also with absent values: an item without altitude
// removes the stored one. A caller that wants to keep stored values has to merge before calling
// this. A target that is no landmark gets the base values only.
void TNImportLandmark::migrateUserPropertiesTo(HVAbstractManagedObject *other) const
{
    TNAbstractImportItem::migrateUserPropertiesTo(other);
    auto *landmark = dynamic_cast<TNLandmark *>(other);
    if (!landmark)
        return;
    landmark->setCoordinate(_coordinate);
    // Converting an absent variant directly would give 0.0, turning an unknown altitude into sea
    // level; hence the test before the conversion. Perimeter and flag need it for the same reason,
    // as an absent flag would become false.
    landmark->setValueForKey(TNImportLandmarkFile::isAbsent(_altitude) ? QVariant() : QVariant(_altitude.toDouble()), TNImportLandmarkFile::AltitudeKey);
    landmark->setValueForKey(TNImportLandmarkFile::isAbsent(_perimeter) ? QVariant() : QVariant(_perimeter.toDouble()), TNImportLandmarkFile::PerimeterKey);
    landmark->setToponym(_toponym);
    landmark->setType(_type);
    landmark->setDisplayZoomLevel(_displayZoomLevel);
    landmark->setQualifiedForActivities(_qualifiedForActivities);
    landmark->setValueForKey(TNImportLandmarkFile::colorVariant(_color), TNImportLandmarkFile::ColorKey);
    landmark->setValueForKey(TNImportLandmarkFile::isAbsent(_flagged) ? QVariant() : QVariant(_flagged.toBool()), TNImportLandmarkFile::FlaggedKey);
    landmark->setRating(_rating);
    landmark->setCollection(_collectionName);
    // Comes after the other setters so that the item's date is the one that remains.
    landmark->setModificationDate(modificationDate());
}

// Stops at the first difference and traces only that one, so the trace need not show everything
// that differs. The base values are checked first, then position, toponym, numbers, colour, flag,
// rating and collection name.
bool TNImportLandmark::isEqualToLandmark(const TNLandmark *landmark) const
{
    if (!isEqualToAbstractManagedObject(landmark))
        return false;
    if (!landmark)
        return false;
    const CLLocationCoordinate2D stored = landmark->location().coordinate();
    if (!GeoLocationCoordinate2DEquals(_coordinate, stored)) {
        traceMismatch("GeoLocationCoordinate2DGetString(self.coordinate)",
                      "GeoLocationCoordinate2DGetString(landmark.location.coordinate)",
                      GeoLocationCoordinate2DGetString(_coordinate), GeoLocationCoordinate2DGetString(stored));
        return false;
    }
    // QString comparison treats null and empty as equal, so a missing toponym matches an empty
    // one. The same holds for the collection name below.
    if (_toponym != landmark->toponym()) {
        traceMismatch("self.toponym", "landmark.toponym", TNImportLandmarkFile::textVariant(_toponym), TNImportLandmarkFile::textVariant(landmark->toponym()));
        return false;
    }
    // Building the table reads all five stored values before the first is compared. The array
    // order decides which mismatch is traced when several differ.
    const std::pair<const char *, std::pair<QVariant, QVariant>> numbers[] = {
        {"altitude", {_altitude, landmark->valueForKey(TNImportLandmarkFile::AltitudeKey)}},
        {"perimeter", {_perimeter, landmark->valueForKey(TNImportLandmarkFile::PerimeterKey)}},
        {"type", {_type, landmark->type()}},
        {"displayZoomLevel", {_displayZoomLevel, landmark->displayZoomLevel()}},
        {"qualifiedForActivities", {_qualifiedForActivities, landmark->qualifiedForActivities()}},
    };
    for (const auto &[name, values] : numbers) {
        if (!TNImportLandmarkFile::sameNumber(values.first, values.second)) {
            // traceMismatch takes plain character pointers, so the joined names are held in locals
            // that outlive the call. For "altitude" they are "self.altitude" and
            // "landmark.altitude".
            const QByteArray selfName = QByteArray("self.") + name;
            const QByteArray otherName = QByteArray("landmark.") + name;
            traceMismatch(selfName.constData(), otherName.constData(), values.first, values.second);
            return false;
        }
    }
    const QColor storedColor = TNImportLandmarkFile::colorOf(landmark->valueForKey(TNImportLandmarkFile::ColorKey));
    if (!TNImportValues::sameColor(_color, storedColor)) {
        traceMismatch("self.color", "landmark.color", TNImportLandmarkFile::colorVariant(_color), TNImportLandmarkFile::colorVariant(storedColor));
        return false;
    }
    if (!TNImportLandmarkFile::sameNumber(_flagged, landmark->valueForKey(TNImportLandmarkFile::FlaggedKey))) {
        traceMismatch("self.flagged", "landmark.flagged", _flagged, landmark->valueForKey(TNImportLandmarkFile::FlaggedKey));
        return false;
    }
    if (!TNImportLandmarkFile::sameNumber(_rating, landmark->rating())) {
        traceMismatch("self.rating", "landmark.rating", _rating, landmark->rating());
        return false;
    }
    if (_collectionName != landmark->collection()) {
        traceMismatch("self.collectionName", "landmark.collection", TNImportLandmarkFile::textVariant(_collectionName),
                      TNImportLandmarkFile::textVariant(landmark->collection()));
        return false;
    }
    return true;
}

// Absent values are left out instead of being written as 0 or an empty text, and initWithCoder
// turns a missing key back into absent. The coordinate is the exception and is always written.
void TNImportLandmark::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    TNAbstractImportItem::encodeWithCoder(coder);
    const auto display = TNValueTypesDisplay::sharedInstance();
    // Latitude goes into x and longitude into y, the reverse of the usual map axes: 47.5 north,
    // 11.25 east is stored as (47.5, 11.25). initWithCoder relies on the same order.
    coder.encodeObjectForKey(QPointF(_coordinate.latitude, _coordinate.longitude), TNImportLandmarkFile::CoordinateKey);
    if (!TNImportLandmarkFile::isAbsent(_altitude))
        coder.encodeObjectForKey(QVariant(_altitude.toDouble()), TNImportLandmarkFile::AltitudeKey);
    if (!TNImportLandmarkFile::isAbsent(_perimeter))
        coder.encodeObjectForKey(QVariant(_perimeter.toDouble()), TNImportLandmarkFile::PerimeterKey);
    // Tests for null and not for empty, so an empty toponym is archived and stays distinct from a
    // missing one.
    if (!_toponym.isNull())
        coder.encodeObjectForKey(_toponym, TNImportLandmarkFile::ToponymKey);
    // Coded values are archived by name, not by number. A value for which the display tables give
    // a null name is dropped, and reads back as absent.
    const auto encodeName = [&](const QString &name, const QString &key) {
        if (!name.isNull())
            coder.encodeObjectForKey(name, key);
    };
    // The archive uses the stringFor...Value functions with their ...ValueForString counterparts,
    // not the nameFor... functions of stringValueForKey. Writing and reading must keep to the same
    // pair.
    if (!TNImportLandmarkFile::isAbsent(_type))
        encodeName(display->stringForLandmarkTypeValue(_type), TNImportLandmarkFile::TypeKey);
    if (!TNImportLandmarkFile::isAbsent(_displayZoomLevel))
        encodeName(display->stringForLandmarkDisplayZoomLevelTypeValue(_displayZoomLevel), TNImportLandmarkFile::DisplayZoomLevelKey);
    if (!TNImportLandmarkFile::isAbsent(_qualifiedForActivities))
        encodeName(display->stringForRoadNetworkTypeValue(_qualifiedForActivities), TNImportLandmarkFile::QualifiedForActivitiesKey);
    // An invalid QColor stands for "no colour" and leaves the key out; decoding produces the same
    // invalid colour again.
    if (_color.isValid())
        coder.encodeObjectForKey(HVPlattformOSColorEncoding::asString(_color), TNImportLandmarkFile::ColorKey);
    if (!TNImportLandmarkFile::isAbsent(_flagged))
        coder.encodeObjectForKey(QVariant(_flagged.toBool()), TNImportLandmarkFile::FlaggedKey);
    if (!TNImportLandmarkFile::isAbsent(_rating))
        coder.encodeObjectForKey(QVariant(_rating.toDouble()), TNImportLandmarkFile::RatingKey);
    if (!_collectionName.isNull())
        coder.encodeObjectForKey(_collectionName, TNImportLandmarkFile::CollectionNameKey);
}

// Replaces every field declared at this level, so nothing from before survives a completed decode.
// If the base class fails, none of them is touched.
bool TNImportLandmark::initWithCoder(platform::KeyedUnarchiver &coder)
{
    if (!TNAbstractImportItem::initWithCoder(coder))
        return false;
    static const QStringList numbers{QStringLiteral("NSNumber")};
    static const QStringList strings{QStringLiteral("NSString")};
    const auto display = TNValueTypesDisplay::sharedInstance();
    // A missing key gives a null string, which the lines below use to tell "not archived" from an
    // archived text, even an empty one.
    const auto text = [&](const QString &key) {
        const QVariant value = coder.decodeObjectForKey(key, strings);
        return value.isValid() ? value.toString() : QString();
    };
    if (coder.containsValueForKey(TNImportLandmarkFile::CoordinateKey)) {
        const QPointF point = coder.decodePointForKey(TNImportLandmarkFile::CoordinateKey);
        _coordinate = {point.x(), point.y()};
    } else {
        // encodeWithCoder always writes a position, so this serves an archive made without one.
        _coordinate = {0, 0};
    }
    _altitude = coder.decodeObjectForKey(TNImportLandmarkFile::AltitudeKey, numbers);
    _perimeter = coder.decodeObjectForKey(TNImportLandmarkFile::PerimeterKey, numbers);
    _toponym = text(TNImportLandmarkFile::ToponymKey);
    const QString type = text(TNImportLandmarkFile::TypeKey);
    // The null test keeps a missing name away from the lookup, so that absent stays absent
    // whatever the table answers for an unknown name. Zoom level and activities follow the same
    // pattern.
    _type = type.isNull() ? QVariant() : display->landmarkTypeValueForString(type);
    const QString level = text(TNImportLandmarkFile::DisplayZoomLevelKey);
    _displayZoomLevel = level.isNull() ? QVariant() : display->landmarkZoomLevelTypeValueForString(level);
    const QString activities = text(TNImportLandmarkFile::QualifiedForActivitiesKey);
    _qualifiedForActivities = activities.isNull() ? QVariant() : display->roadNetworkTypeValueForString(activities);
    const QString color = text(TNImportLandmarkFile::ColorKey);
    _color = color.isNull() ? QColor() : HVPlattformOSColorEncoding::colorFromString(color);
    _flagged = coder.decodeObjectForKey(TNImportLandmarkFile::FlaggedKey, numbers);
    _rating = coder.decodeObjectForKey(TNImportLandmarkFile::RatingKey, numbers);
    _collectionName = text(TNImportLandmarkFile::CollectionNameKey);
    // Failures are not checked value by value but collected by the coder. On false the fields may
    // already hold part of the archive, so the item should not be used.
    return !coder.hasFailed();
}
