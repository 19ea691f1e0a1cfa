/*
 * Carries the five base values of a track network object between stored entities, other items,
 * keyed archives and key-based access, and compares them. Reading from another object goes through
 * one helper, which turns an entity, an item or some other keyed object into the same plain set of
 * values; both taking over values and comparing start from that set. Writing to an entity runs the
 * other way and ends in a virtual step, so a subclass can add its own values to both creating and
 * merging. Absence travels as a null string, an empty optional or an invalid QVariant, and the
 * helpers at the top translate between these forms. Broken preconditions are reported through the
 * debug hook, after which the methods carry on or return early instead of throwing.
 */
#include "TNAbstractImportItem.h"

#include "Color+HVPlattformOSColorEncoding.h"
#include "Date+ISO8601.h"
#include "Date+MRKitAdditions.h"
#include "HVAbstractManagedObject.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Null.h"

#include <QColor>
#include <QLocale>

namespace TNAbstractImportItemFile {

// These names serve both as property names for key-based access and as the keys in the archive.
// Changing one makes values archived under the old name read back as absent.
const QString IdentifierKey = QStringLiteral("identifier");
const QString CreationDateKey = QStringLiteral("creationDate");
const QString ModificationDateKey = QStringLiteral("modificationDate");
const QString TitleKey = QStringLiteral("title");
const QString CommentKey = QStringLiteral("comment");

// Two dates closer than this are the same moment: archives and files keep fractions of a second
// differently.
constexpr double DateThreshold = 0.1;

// Accepts the two date forms a QVariant may hold here, platform::Date and QDateTime. Anything else
// counts as no date, including a text such as "2020-01-01", which is not parsed.
std::optional<platform::Date> dateOf(const QVariant &value)
{
    if (!value.isValid() || platform::isNilOrNull(value))
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<platform::Date>())
        return value.value<platform::Date>();
    if (value.metaType().id() == QMetaType::QDateTime)
        return platform::Date::fromDateTime(value.toDateTime());
    return std::nullopt;
}

QVariant variantOf(std::optional<platform::Date> date)
{
    return date ? QVariant::fromValue(*date) : QVariant();
}

// Only a null string becomes an invalid QVariant. An empty but non-null text stays a valid value,
// so a cleared title and a missing one remain distinguishable to whoever reads by key.
QVariant variantOf(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

// Runs during static initialisation and uses the key constants, so it has to stay below them:
// within one source file such objects are initialised from top to bottom.
const auto registration =
    platform::ClassRegistration<TNAbstractImportItem, HVObject>(QStringLiteral("TNAbstractImportItem"))
        .property(IdentifierKey, [](const TNAbstractImportItem &item) { return variantOf(item.identifier()); },
                  [](TNAbstractImportItem &item, const QVariant &value) {
                      // An absent value resets the field to a null string. Other kinds are
                      // converted by QVariant, so the number 42 is stored as "42".
                      item.setIdentifier(platform::isNilOrNull(value) ? QString() : value.toString());
                  })
        .property(CreationDateKey, [](const TNAbstractImportItem &item) { return variantOf(item.creationDate()); },
                  [](TNAbstractImportItem &item, const QVariant &value) { item.setCreationDate(dateOf(value)); })
        .property(ModificationDateKey,
                  [](const TNAbstractImportItem &item) { return variantOf(item.modificationDate()); },
                  [](TNAbstractImportItem &item, const QVariant &value) { item.setModificationDate(dateOf(value)); })
        .property(TitleKey, [](const TNAbstractImportItem &item) { return variantOf(item.title()); },
                  [](TNAbstractImportItem &item, const QVariant &value) {
                      item.setTitle(platform::isNilOrNull(value) ? QString() : value.toString());
                  })
        .property(CommentKey, [](const TNAbstractImportItem &item) { return variantOf(item.comment()); },
                  [](TNAbstractImportItem &item, const QVariant &value) {
                      item.setComment(platform::isNilOrNull(value) ? QString() : value.toString());
                  });

// The five base values of a stored entity or an item.
struct BaseValues
{
    QString identifier;
    std::optional<platform::Date> creationDate;
    std::optional<platform::Date> modificationDate;
    QString title;
    QString comment;
};

// The managed entity and the item are read through their typed getters; other objects are asked by
// key, with each value filtered so that a null object becomes an absent value and a non-date
// becomes no date. A null pointer gives five absent values, which migrateFrom relies on for
// clearing and the comparison for treating it as an object without values.
BaseValues baseValuesOf(const platform::Object *other)
{
    if (const auto *entity = dynamic_cast<const HVAbstractManagedObject *>(other))
        return {entity->identifier(), entity->creationDate(), entity->modificationDate(), entity->title(), entity->comment()};
    if (const auto *item = dynamic_cast<const TNAbstractImportItem *>(other))
        return {item->identifier(), item->creationDate(), item->modificationDate(), item->title(), item->comment()};
    if (other) {
        // Some other object that answers the keys.
        return {platform::isNilOrNull(other->valueForKey(IdentifierKey)) ? QString() : other->valueForKey(IdentifierKey).toString(),
                dateOf(other->valueForKey(CreationDateKey)), dateOf(other->valueForKey(ModificationDateKey)),
                platform::isNilOrNull(other->valueForKey(TitleKey)) ? QString() : other->valueForKey(TitleKey).toString(),
                platform::isNilOrNull(other->valueForKey(CommentKey)) ? QString() : other->valueForKey(CommentKey).toString()};
    }
    return {};
}

bool sameDates(std::optional<platform::Date> a, std::optional<platform::Date> b)
{
    // With at least one date missing, the two match only if both are missing. This also guards the
    // dereferences below.
    if (!a || !b)
        return !a && !b;
    return MRKitAdditions::isEqualToDate(*a, *b, DateThreshold);
}

void traceDates(const char *selfExpression, const char *otherExpression, std::optional<platform::Date> selfDate,
                std::optional<platform::Date> otherDate)
{
    const auto seconds = [](std::optional<platform::Date> date) {
        // A missing date is traced as 0.000, the same text as a date exactly at the reference
        // moment, so the trace alone does not tell the two apart.
        return date ? date->timeIntervalSinceReferenceDate() : 0.0;
    };
    HVTrace(QStringLiteral("%1: %2").arg(QString::fromUtf8(selfExpression), QString::asprintf("%.3f", seconds(selfDate))));
    HVTrace(QStringLiteral("%1: %2").arg(QString::fromUtf8(otherExpression), QString::asprintf("%.3f", seconds(otherDate))));
}

// A decimal text without trailing zeros, the shortest one that reads back as the number.
QString plainNumberText(const QVariant &number)
{
    switch (number.metaType().id()) {
    case QMetaType::Bool:
        return number.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        // The C locale keeps the decimal separator a point whatever the user's settings: 12.50
        // becomes "12.5" and 3.0 becomes "3".
        return QLocale::c().toString(number.toDouble(), 'g', QLocale::FloatingPointShortest);
    // Unsigned kinds take their own path because the largest 64-bit value, 18446744073709551615,
    // would turn into -1 when read as a signed number.
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(number.toULongLong());
    default:
        return QString::number(number.toLongLong());
    }
}

bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace TNAbstractImportItemFile


TNAbstractImportItem::TNAbstractImportItem() = default;

TNAbstractImportItem::~TNAbstractImportItem() = default;

std::shared_ptr<TNAbstractImportItem> TNAbstractImportItem::clone() const
{
    // The instance comes from the runtime class object, so a subclass item yields its own type
    // even when this base version runs. The cast gives null if no instance of a fitting type was
    // made; that is reported and passed on, so callers have to expect a null result.
    auto made = std::dynamic_pointer_cast<TNAbstractImportItem>(objectClass().createInstance());
    if (!HVEnsureNotNil(made))
        return nullptr;
    made->_identifier = _identifier;
    made->_creationDate = _creationDate;
    made->_modificationDate = _modificationDate;
    made->_title = _title;
    made->_comment = _comment;
    return made;
}

void TNAbstractImportItem::migrateFrom(platform::Object *other)
{
    // Reporting does not end the method: the empty values obtained below are still assigned.
    if (!other)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("other")));
    // The values are complete copies before the first field changes, so passing the item itself
    // leaves it as it was.
    const TNAbstractImportItemFile::BaseValues values = TNAbstractImportItemFile::baseValuesOf(other);
    _identifier = values.identifier;
    _creationDate = values.creationDate;
    _modificationDate = values.modificationDate;
    _title = values.title;
    _comment = values.comment;
}

void TNAbstractImportItem::migrateTo(HVAbstractManagedObject *other) const
{
    if (!other) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("other")));
        return;
    }
    other->setIdentifier(_identifier);
    other->setCreationDate(_creationDate);
    // A virtual call: overrides in subclasses run here too, after the entity has its identifier
    // and creation date.
    migrateUserPropertiesTo(other);
}

void TNAbstractImportItem::mergeTo(HVAbstractManagedObject *other) const
{
    migrateUserPropertiesTo(other);
}

void TNAbstractImportItem::migrateUserPropertiesTo(HVAbstractManagedObject *other) const
{
    if (!other) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("other")));
        return;
    }
    // A missing creation date is only reported. It is not written here, so the user values are
    // copied regardless.
    if (!_creationDate)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.creationDate")));
    other->setTitle(_title);
    other->setComment(_comment);
    other->setModificationDate(_modificationDate);
}

// Dispatches on the stored type of the value. A null string is the answer for an absent value, an
// invalid colour and an unsupported type alike, but only the last is reported here.
QString TNAbstractImportItem::stringValueForKey(const QString &key) const
{
    const QVariant value = valueForKey(key);
    if (!value.isValid() || platform::isNilOrNull(value))
        return {};
    if (value.metaType().id() == QMetaType::QString)
        return value.toString();
    if (TNAbstractImportItemFile::isNumber(value))
        return TNAbstractImportItemFile::plainNumberText(value);
    if (const auto date = TNAbstractImportItemFile::dateOf(value))
        return ISO8601::asUTCString(*date);
    if (value.metaType().id() == QMetaType::QColor) {
        const QColor color = value.value<QColor>();
        return color.isValid() ? HVPlattformOSColorEncoding::asString(color) : QString();
    }
    HVDebugBreak(QStringLiteral("invalid type"));
    return {};
}

bool TNAbstractImportItem::isEqualToAbstractManagedObject(const platform::Object *other) const
{
    // Comparison stops at the first difference, so one call traces at most one mismatching value.
    const TNAbstractImportItemFile::BaseValues values = TNAbstractImportItemFile::baseValuesOf(other);
    // QString treats a null and an empty text as equal, so an absent identifier matches an empty
    // one here; the same holds for title and comment below.
    if (_identifier != values.identifier) {
        traceMismatch("self.identifier", "other.identifier", TNAbstractImportItemFile::variantOf(_identifier), TNAbstractImportItemFile::variantOf(values.identifier));
        return false;
    }
    // With the 0.1 s threshold, times of 10.00 s and 10.05 s count as the same, while 10.0 s and
    // 10.2 s do not.
    if (!TNAbstractImportItemFile::sameDates(_creationDate, values.creationDate)) {
        TNAbstractImportItemFile::traceDates("self.creationDate.timeIntervalSinceReferenceDate", "other.creationDate.timeIntervalSinceReferenceDate",
                   _creationDate, values.creationDate);
        return false;
    }
    if (!TNAbstractImportItemFile::sameDates(_modificationDate, values.modificationDate)) {
        TNAbstractImportItemFile::traceDates("self.modificationDate.timeIntervalSinceReferenceDate",
                   "other.modificationDate.timeIntervalSinceReferenceDate", _modificationDate, values.modificationDate);
        return false;
    }
    if (_title != values.title) {
        traceMismatch("self.title", "other.title", TNAbstractImportItemFile::variantOf(_title), TNAbstractImportItemFile::variantOf(values.title));
        return false;
    }
    if (_comment != values.comment) {
        traceMismatch("self.comment", "other.comment", TNAbstractImportItemFile::variantOf(_comment), TNAbstractImportItemFile::variantOf(values.comment));
        return false;
    }
    return true;
}

void TNAbstractImportItem::traceMismatch(const char *selfExpression, const char *otherExpression,
                                         const QVariant &selfValue, const QVariant &otherValue)
{
    const auto line = [](const char *expression, const QVariant &value) {
        const bool absent = !value.isValid() || platform::isNilOrNull(value);
        // The three texts are filled in by a single arg call, so a title that itself contains "%2"
        // is printed as it is. The address is that of the value inside the passed QVariant, not of
        // the item's field, and is null for an absent value.
        return QStringLiteral("%1 %2 %3")
            .arg(QString::fromUtf8(expression), QString::asprintf("%p", absent ? nullptr : value.constData()),
                 absent ? QStringLiteral("(null)") : hvdebug::describeValue(value));
    };
    HVTrace(line(selfExpression, selfValue));
    HVTrace(line(otherExpression, otherValue));
}

void TNAbstractImportItem::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    // Identifier and both dates are expected in an archived item, title and comment are optional.
    // A gap is reported, yet the remaining values are still written.
    if (_identifier.isNull())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.identifier")));
    if (!_creationDate)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.creationDate")));
    if (!_modificationDate)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.modificationDate")));
    // Absent values leave their key out of the archive instead of storing a placeholder, so
    // reading finds nothing under it and restores the absence.
    if (!_identifier.isNull())
        coder.encodeObjectForKey(_identifier, TNAbstractImportItemFile::IdentifierKey);
    if (_creationDate)
        coder.encodeObjectForKey(QVariant::fromValue(*_creationDate), TNAbstractImportItemFile::CreationDateKey);
    if (_modificationDate)
        coder.encodeObjectForKey(QVariant::fromValue(*_modificationDate), TNAbstractImportItemFile::ModificationDateKey);
    if (!_title.isNull())
        coder.encodeObjectForKey(_title, TNAbstractImportItemFile::TitleKey);
    if (!_comment.isNull())
        coder.encodeObjectForKey(_comment, TNAbstractImportItemFile::CommentKey);
}

bool TNAbstractImportItem::initWithCoder(platform::KeyedUnarchiver &coder)
{
    // The class names expected under a key are handed to the decoder with each read; texts and
    // dates have separate lists.
    static const QStringList strings{QStringLiteral("NSString")};
    static const QStringList dates{QStringLiteral("NSDate")};
    const auto text = [&](const QString &key) {
        const QVariant value = coder.decodeObjectForKey(key, strings);
        return value.isValid() ? value.toString() : QString();
    };
    _identifier = text(TNAbstractImportItemFile::IdentifierKey);
    _creationDate = TNAbstractImportItemFile::dateOf(coder.decodeObjectForKey(TNAbstractImportItemFile::CreationDateKey, dates));
    _modificationDate = TNAbstractImportItemFile::dateOf(coder.decodeObjectForKey(TNAbstractImportItemFile::ModificationDateKey, dates));
    _title = text(TNAbstractImportItemFile::TitleKey);
    _comment = text(TNAbstractImportItemFile::CommentKey);
    // Failure is asked for once, after the five reads. The fields have been overwritten by then,
    // so an item for which this returns false should not be used further.
    return !coder.hasFailed();
}

QVariant TNAbstractImportItem::valueForUndefinedKey(const QString &key) const
{
    // The report comes first and the trace then names the key. The invalid QVariant returned makes
    // stringValueForKey answer a null string for such a key.
    HVDebugBreak(QStringLiteral("invalid type"));
    HVTrace(QStringLiteral("%1 %2").arg(QStringLiteral("key"), key));
    return {};
}
