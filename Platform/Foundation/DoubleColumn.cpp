/*
 * Reads numbers out of objects and values by key path, one at a time or as a column. A path is
 * split once before its last key; the prefix goes through key-value coding and the last key
 * through the class's typed getter when it has one, which spares a QVariant. An empty optional
 * means missing until store() turns it into a 0 with a flag. The readPath overloads catch
 * UndefinedKeyException, so an unknown key reads as missing there.
 */
#include "Platform/Foundation/DoubleColumn.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UndefinedKeyException.h"

#include <QDateTime>
#include <QVariantMap>

#include <cmath>
#include <typeinfo>

namespace platform {

namespace DoubleColumnReading {

std::optional<double> finite(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// A key path split before its last key, when the path is a plain chain of keys; collection
// operators ("@avg") leave the whole path to key-value coding.
struct SplitPath
{
    QString prefix;
    QString lastKey;
    bool plain = true;
};

// "a.b.c" splits into the prefix "a.b" and the last key "c"; "speed" leaves the prefix empty,
// which callers take as the sign of a single key. When plain is false the two parts must not be
// used, only the whole path.
SplitPath splitPath(const QString &keyPath)
{
    SplitPath split;
    split.plain = !keyPath.contains(QLatin1Char('@'));
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        split.lastKey = keyPath;
    } else {
        split.prefix = keyPath.left(dot);
        split.lastKey = keyPath.mid(dot + 1);
    }
    return split;
}

// The key of the object's class, when it has a typed getter.
const KeyInfo *typedKey(const Object &object, const QString &key)
{
    const KeyInfo *info = object.objectClass().key(key);
    // A registered key without a double getter counts as none, so that readKey falls back to
    // valueForKey.
    return info && info->doubleGetter ? info : nullptr;
}

std::optional<double> readKey(const Object &object, const KeyInfo *typed, const QString &key)
{
    if (typed)
        return finite(typed->doubleGetter(object));
    return doubleFromValue(object.valueForKey(key));
}

// The value of the last key on whatever the prefix led to.
std::optional<double> readLastKey(const QVariant &target, const QString &key)
{
    // The pointer holds the object while its key is read; other targets take the generic look-up.
    if (const ObjectPtr object = objectFromVariant(target))
        return readKey(*object, typedKey(*object, key), key);
    return doubleFromValue(platform::valueForKey(target, key));
}

std::optional<double> readPath(const Object &object, const SplitPath &split, const QString &keyPath)
{
    try {
        if (!split.plain)
            return doubleFromValue(object.valueForKeyPath(keyPath));
        if (split.prefix.isEmpty())
            return readKey(object, typedKey(object, split.lastKey), split.lastKey);
        return readLastKey(object.valueForKeyPath(split.prefix), split.lastKey);
    } catch (const UndefinedKeyException &) {
        // An unknown key is a value the object does not have.
        return std::nullopt;
    }
}

std::optional<double> readPath(const QVariant &target, const SplitPath &split, const QString &keyPath)
{
    if (isNilOrNull(target))
        return std::nullopt;
    // An object inside a variant goes to the overload above, which can use the typed getter even
    // for a single key.
    if (const ObjectPtr object = objectFromVariant(target))
        return readPath(*object, split, keyPath);
    try {
        if (!split.plain || split.prefix.isEmpty())
            return doubleFromValue(platform::valueForKeyPath(target, keyPath));
        return readLastKey(platform::valueForKeyPath(target, split.prefix), split.lastKey);
    } catch (const UndefinedKeyException &) {
        return std::nullopt;
    }
}

// Call it at most once per index, and only after values has its final size filled with 0, because
// a missing value leaves that 0 in place. The flags are allocated at the first miss: in a column
// of four, a miss at index 2 gives missing {0, 0, 1, 0} and missingCount 1.
void store(DoubleColumn &column, std::size_t index, std::optional<double> value)
{
    if (value) {
        column.values[index] = *value;
        return;
    }
    if (column.missing.empty())
        column.missing.assign(column.values.size(), 0);
    column.missing[index] = 1;
    ++column.missingCount;
}

} // namespace DoubleColumnReading

std::optional<double> doubleFromValue(const QVariant &value)
{
    using namespace DoubleColumnReading;
    if (!value.isValid())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Double:
        return finite(*static_cast<const double *>(value.constData()));
    case QMetaType::Float:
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
        return finite(value.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        // "12.5" is read and "12 km" is not; "nan" and "inf" also convert, and finite() then drops
        // them.
        const double number = value.toString().toDouble(&ok);
        return ok ? finite(number) : std::nullopt;
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        // Date::fromDateTime turns an invalid time into the reference date, so without this test
        // it would read as 0 instead of missing.
        if (!dateTime.isValid())
            return std::nullopt;
        return Date::fromDateTime(dateTime).timeIntervalSinceReferenceDate();
    }
    default:
        break;
    }
    // The type id of Date is assigned at run time, so it cannot be a case label in the switch.
    if (value.metaType() == QMetaType::fromType<Date>())
        return finite(value.value<Date>().timeIntervalSinceReferenceDate());
    return std::nullopt;
}

std::optional<double> doubleForKeyPath(const Object &object, const QString &keyPath)
{
    return DoubleColumnReading::readPath(object, DoubleColumnReading::splitPath(keyPath), keyPath);
}

std::optional<double> doubleForKeyPath(const QVariant &target, const QString &keyPath)
{
    return DoubleColumnReading::readPath(target, DoubleColumnReading::splitPath(keyPath), keyPath);
}

DoubleColumn doubleColumnForKeyPath(const ObjectList &objects, const QString &keyPath)
{
    using namespace DoubleColumnReading;
    DoubleColumn column;
    column.values.assign(std::size_t(objects.size()), 0.0);
    const SplitPath split = splitPath(keyPath);
    const bool singleKey = split.plain && split.prefix.isEmpty();

    // The key of the last class met: model lists hold objects of one or few classes.
    const std::type_info *lastType = nullptr;
    const KeyInfo *lastKey = nullptr;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const Object *object = objects[i].get();
        if (!object) {
            store(column, std::size_t(i), std::nullopt);
            continue;
        }
        if (!singleKey) {
            store(column, std::size_t(i), readPath(*object, split, keyPath));
            continue;
        }
        const std::type_info &type = typeid(*object);
        // The key is looked up again only when the class differs from that of the last object
        // read: the order A, A, B, A costs three look-ups. A null result is remembered too, and
        // sends objects of that class to readPath below.
        if (&type != lastType) {
            lastType = &type;
            lastKey = typedKey(*object, split.lastKey);
        }
        if (lastKey) {
            const double value = lastKey->doubleGetter(*object);
            // A finite value needs no flag, so it is written straight into its slot.
            if (std::isfinite(value))
                column.values[std::size_t(i)] = value;
            else
                store(column, std::size_t(i), std::nullopt);
            continue;
        }
        store(column, std::size_t(i), readPath(*object, split, keyPath));
    }
    return column;
}

DoubleColumn doubleColumnForKeyPath(const QVariantList &objects, const QString &keyPath)
{
    using namespace DoubleColumnReading;
    DoubleColumn column;
    column.values.assign(std::size_t(objects.size()), 0.0);
    const SplitPath split = splitPath(keyPath);
    for (qsizetype i = 0; i < objects.size(); ++i)
        store(column, std::size_t(i), readPath(objects[i], split, keyPath));
    return column;
}

} // namespace platform
