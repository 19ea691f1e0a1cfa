#include "Platform/Foundation/PropertyListValue.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyListUid.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace platform {

namespace {

// Qt registers a declared type the first time a thread asks for its id, and every comparison
// with these types asks, so a property list written in the background would register them on a
// pool thread. Qt's type registry is torn down when the process exits, while the pool's threads,
// which are never joined, may still run; registered as the library loads, on the main thread,
// the registry holds nothing a pool thread made.
[[maybe_unused]] const bool valueTypesRegistered = [] {
    qRegisterMetaType<Date>();
    qRegisterMetaType<OrderedDictionary>();
    qRegisterMetaType<PropertyListUid>();
    return true;
}();

} // namespace

bool PropertyListValue::isNumber(const QVariant &value)
{
    const Kind valueKind = kind(value);
    return valueKind == Kind::Integer || valueKind == Kind::Real || valueKind == Kind::Boolean;
}

PropertyListValue::Kind PropertyListValue::kind(const QVariant &value)
{
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::QString:
        return Kind::String;
    case QMetaType::Bool:
        return Kind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Real;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? Kind::Date : Kind::Invalid;
    case QMetaType::QByteArray:
        return Kind::Data;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return Kind::Array;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return Kind::Dictionary;
    default:
        break;
    }
    if (type == QMetaType::fromType<Date>())
        return Kind::Date;
    if (type == QMetaType::fromType<OrderedDictionary>())
        return Kind::Dictionary;
    if (type == QMetaType::fromType<PropertyListUid>())
        return Kind::Uid;
    return Kind::Invalid;
}

PropertyListValue::Integer PropertyListValue::integer(const QVariant &value)
{
    Integer result;
    switch (value.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        result.unsignedValue = value.toULongLong();
        break;
    default: {
        const qint64 v = value.toLongLong();
        if (v < 0) {
            result.negative = true;
            result.signedValue = v;
        } else {
            result.unsignedValue = quint64(v);
        }
        break;
    }
    }
    return result;
}

QVariant PropertyListValue::integerVariant(quint64 magnitude, bool negative)
{
    if (negative)
        return QVariant::fromValue<qint64>(qint64(0 - magnitude));
    if (magnitude > quint64(std::numeric_limits<qint64>::max()))
        return QVariant::fromValue<quint64>(magnitude);
    return QVariant::fromValue<qint64>(qint64(magnitude));
}

double PropertyListValue::dateSeconds(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Date>())
        return value.value<Date>().timeIntervalSinceReferenceDate();
    return Date::fromDateTime(value.toDateTime()).timeIntervalSinceReferenceDate();
}

PropertyListValue::ContainerStorage PropertyListValue::containerStorage(const QVariant &value)
{
    // Read in place, without a copy of the container. A map's or hash's first value lives in
    // its shared storage as long as the storage does. Empty containers count as unshared: they
    // take a few bytes, and an emptied list may keep its storage while a new one has none.
    const void *data = value.constData();
    switch (value.metaType().id()) {
    case QMetaType::QVariantList: {
        const auto *list = static_cast<const QVariantList *>(data);
        return {list->isEmpty() ? nullptr : list->constData(), nullptr};
    }
    case QMetaType::QStringList: {
        const auto *list = static_cast<const QStringList *>(data);
        return {list->isEmpty() ? nullptr : list->constData(), nullptr};
    }
    case QMetaType::QVariantMap: {
        const auto *map = static_cast<const QVariantMap *>(data);
        return {map->isEmpty() ? nullptr : &map->constBegin().value(), nullptr};
    }
    case QMetaType::QVariantHash: {
        const auto *hash = static_cast<const QVariantHash *>(data);
        return {hash->isEmpty() ? nullptr : &hash->constBegin().value(), nullptr};
    }
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<OrderedDictionary>()) {
        const auto [keys, values] = static_cast<const OrderedDictionary *>(data)->storage();
        return {keys, values};
    }
    return {};
}

QVariantList PropertyListValue::arrayItems(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QStringList) {
        QVariantList items;
        for (const QString &s : value.toStringList())
            items.append(s);
        return items;
    }
    return value.toList();
}

QList<std::pair<QString, QVariant>> PropertyListValue::dictionaryEntries(const QVariant &value)
{
    QList<std::pair<QString, QVariant>> entries;
    if (value.metaType() == QMetaType::fromType<OrderedDictionary>()) {
        const auto dict = value.value<OrderedDictionary>();
        entries.reserve(dict.size());
        for (qsizetype i = 0; i < dict.size(); ++i)
            entries.append({dict.keyAt(i), dict.valueAt(i)});
    } else if (value.metaType().id() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            entries.append({it.key(), it.value()});
        // A hash's order changes from run to run; sorted keys keep the output deterministic.
        std::sort(entries.begin(), entries.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
    } else {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append({it.key(), it.value()});
    }
    return entries;
}

Error PropertyListValue::readError(const QString &message)
{
    return Error::withDescription(Error::CocoaDomain, PropertyList::ReadCorruptError, message);
}

Error PropertyListValue::writeError(const QString &message)
{
    return Error::withDescription(Error::CocoaDomain, PropertyList::WriteInvalidError, message);
}

QString PropertyListValue::typeName(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("an invalid value");
    return QString::fromLatin1(value.metaType().name());
}

} // namespace platform
