/*
 * Builds activity headers from two sources, an entry of the online search and an object of the
 * archive, and writes them back to the archive. Both ways in demand a usable id and give null
 * without one. The other fields are optional: a missing value or one of the wrong type leaves the
 * field at its default and does not reject the header.
 */
#include "GarminConnectActivityHeader.h"

#include "Date+GMTDateScanners.h"
#include "SportActivityTools.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// These names are shared by the search entry and the archive, so changing one also makes archived
// headers unreadable in that field. The type is a nested dictionary in the search but a plain
// integer in the archive.
const QString ActivityIdKey = QStringLiteral("activityId");
const QString ActivityNameKey = QStringLiteral("activityName");
const QString ActivityDateKey = QStringLiteral("activityDate");
const QString ActivityTypeKey = QStringLiteral("activityType");

// A number's decimal text: the search sends ids as JSON numbers, which arrive as integers or,
// when written with a fraction or exponent, as doubles.
QString decimalText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Only whole numbers that a double holds exactly are ids.
        if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9007199254740992.0)
            return {};
        // Going through an integer keeps all the digits, where printing the double could give
        // exponent form. 12345.0 becomes "12345"; 1.5 was turned away above.
        return QString::number(qint64(number));
    }
    default:
        return {};
    }
}

} // namespace

bool GarminConnectActivityHeader::isUsableActivityId(const QString &activityId)
{
    // At least one character is required, so the empty text that decimalText() gives for an
    // unsuitable value fails here too.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return allowed.match(activityId).hasMatch();
}

std::shared_ptr<GarminConnectActivityHeader> GarminConnectActivityHeader::activityHeaderWithDict(const QVariantMap &dict)
{
    const QString activityId = decimalText(dict.value(ActivityIdKey));
    if (!isUsableActivityId(activityId))
        return nullptr;
    auto header = std::make_shared<GarminConnectActivityHeader>();
    header->setActivityId(activityId);
    const QVariant name = dict.value(ActivityNameKey);
    if (name.typeId() == QMetaType::QString)
        header->setActivityName(name.toString());
    // The search keeps the time under a name of its own, unlike the archive, which uses
    // ActivityDateKey.
    const QVariant start = dict.value(QStringLiteral("startTimeGMT"));
    if (start.typeId() == QMetaType::QString)
        header->setActivityDate(GMTDateScanners::dateWithISO8601DateString(start.toString()));
    const QVariant type = dict.value(ActivityTypeKey);
    // The sport is named one level down, as in {"typeKey": "running"}. Without that text the type
    // stays 0.
    if (type.typeId() == QMetaType::QVariantMap) {
        const QVariant typeKey = type.toMap().value(QStringLiteral("typeKey"));
        if (typeKey.typeId() == QMetaType::QString)
            header->setActivityType(SportActivityTools::sportTypeForName(typeKey));
    }
    return header;
}

std::size_t GarminConnectActivityHeader::hash() const
{
    // Uses the id alone, as isEqual() does, so equal headers have equal hashes. The id must not
    // change while a header sits in a hashed container.
    return qHash(_activityId);
}

platform::ObjectGraphObjectPtr GarminConnectActivityHeader::archivedObject() const
{
    auto object = std::make_shared<platform::ObjectGraphObject>(ArchiveClassName);
    object->encodeValue(_activityId, ActivityIdKey);
    object->encodeValue(_activityName, ActivityNameKey);
    // A missing date leaves out the key altogether, and reading back then leaves the date unset.
    if (_activityDate)
        object->encodeValue(QVariant::fromValue(*_activityDate), ActivityDateKey);
    object->encodeValue(QVariant::fromValue<qint64>(qint64(_activityType)), ActivityTypeKey);
    return object;
}

std::shared_ptr<GarminConnectActivityHeader> GarminConnectActivityHeader::headerWithArchivedObject(
    const platform::ObjectGraphObject &object)
{
    const QVariant activityId = object.valueForKey(ActivityIdKey);
    // The id is checked again on the way in, and only text is taken, the form in which
    // archivedObject() writes it.
    if (activityId.typeId() != QMetaType::QString || !isUsableActivityId(activityId.toString()))
        return nullptr;
    auto header = std::make_shared<GarminConnectActivityHeader>();
    header->setActivityId(activityId.toString());
    const QVariant name = object.valueForKey(ActivityNameKey);
    if (name.typeId() == QMetaType::QString)
        header->setActivityName(name.toString());
    const QVariant date = object.valueForKey(ActivityDateKey);
    // The exact type is required because a variant of another type may also be convertible to a
    // date.
    if (date.canConvert<platform::Date>() && date.metaType() == QMetaType::fromType<platform::Date>())
        header->setActivityDate(date.value<platform::Date>());
    const QVariant type = object.valueForKey(ActivityTypeKey);
    // A negative number would turn into a huge unsigned type, -1 into 18446744073709551615, so it
    // is skipped and the type stays 0.
    if (type.canConvert<qint64>() && type.toLongLong() >= 0)
        header->setActivityType(std::uint64_t(type.toLongLong()));
    return header;
}
