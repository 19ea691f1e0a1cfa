#include "Platform/Foundation/KeyedArchiver.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyListUid.h"

#include <QDateTime>
#include <QPointF>
#include <QStringList>

#include <cstring>
#include <mutex>

namespace platform {

namespace {

std::mutex &defaultNamesMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, QString> &defaultNames()
{
    static QHash<QString, QString> names;
    return names;
}

quint64 doubleBits(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Nesting of objects and collections being archived on this thread, over every archiver (a
// class may archive a part of itself as data, with an archiver of its own), bounded as the
// unarchiver bounds it when reading.
thread_local int t_depth = 0;

const QString ClassKey = QStringLiteral("$class");
const QString ObjectsKey = QStringLiteral("NS.objects");

// The class chains of the platform's own classes that archives hold.
QStringList builtinChain(const QString &className)
{
    static const QHash<QString, QStringList> chains = {
        {QStringLiteral("NSArray"), {QStringLiteral("NSArray"), QStringLiteral("NSObject")}},
        {QStringLiteral("NSDictionary"), {QStringLiteral("NSDictionary"), QStringLiteral("NSObject")}},
        {QStringLiteral("NSDate"), {QStringLiteral("NSDate"), QStringLiteral("NSObject")}},
        {QStringLiteral("NSNull"), {QStringLiteral("NSNull"), QStringLiteral("NSObject")}},
        {QStringLiteral("NSValue"), {QStringLiteral("NSValue"), QStringLiteral("NSObject")}},
    };
    return chains.value(className);
}

} // namespace

KeyedArchiver::KeyedArchiver()
{
    _objects.append(QStringLiteral("$null"));
    _frames.emplace_back();
}

KeyedArchiver::~KeyedArchiver() = default;

QByteArray KeyedArchiver::archivedData(const QVariant &rootObject, Error *error)
{
    KeyedArchiver archiver;
    archiver.encodeObjectForKey(rootObject, RootKey);
    return archiver.encodedData(error);
}

void KeyedArchiver::setClassName(const QString &archivedName, const ClassInfo &cls)
{
    _classNames.insert(cls.name(), archivedName);
}

QString KeyedArchiver::classNameForClass(const ClassInfo &cls) const
{
    const auto it = _classNames.constFind(cls.name());
    return it != _classNames.cend() ? *it : defaultClassNameForClass(cls);
}

void KeyedArchiver::setDefaultClassName(const QString &archivedName, const ClassInfo &cls)
{
    std::lock_guard lock(defaultNamesMutex());
    defaultNames().insert(cls.name(), archivedName);
}

QString KeyedArchiver::defaultClassNameForClass(const ClassInfo &cls)
{
    std::lock_guard lock(defaultNamesMutex());
    return defaultNames().value(cls.name(), cls.name());
}

void KeyedArchiver::fail(const QString &message)
{
    if (_error.isNull())
        _error = Error::withDescription(Error::CocoaDomain, InvalidValueError, message);
}

quint64 KeyedArchiver::addObject(QVariant entry)
{
    _objects.append(std::move(entry));
    return quint64(_objects.size() - 1);
}

quint64 KeyedArchiver::stringReference(const QString &string)
{
    const auto it = _stringUids.constFind(string);
    if (it != _stringUids.cend())
        return *it;
    const quint64 uid = addObject(string);
    _stringUids.insert(string, uid);
    return uid;
}

quint64 KeyedArchiver::numberReference(const QVariant &number, NumberKey key)
{
    const auto it = _numberUids.constFind(key);
    if (it != _numberUids.cend())
        return *it;
    const quint64 uid = addObject(number);
    _numberUids.insert(key, uid);
    return uid;
}

quint64 KeyedArchiver::builtinClassReference(const QString &className)
{
    const auto it = _classUids.constFind(className);
    if (it != _classUids.cend())
        return *it;
    const QStringList chain = builtinChain(className);
    const quint64 uid = addObject(QVariantMap{{QStringLiteral("$classname"), className},
                                              {QStringLiteral("$classes"), chain}});
    _classUids.insert(className, uid);
    return uid;
}

quint64 KeyedArchiver::classReference(const ClassInfo &cls)
{
    const auto it = _classUids.constFind(cls.name());
    if (it != _classUids.cend())
        return *it;
    QStringList chain;
    for (const ClassInfo *c : cls.classChain())
        chain.append(classNameForClass(*c));
    const quint64 uid = addObject(QVariantMap{{QStringLiteral("$classname"), chain.first()},
                                              {QStringLiteral("$classes"), chain}});
    _classUids.insert(cls.name(), uid);
    return uid;
}

quint64 KeyedArchiver::recordReference(const QString &className, QVariantMap record)
{
    // The record takes its place before its class, as objects do.
    const quint64 uid = addObject({});
    record.insert(ClassKey, QVariant::fromValue(PropertyListUid{builtinClassReference(className)}));
    _objects[qsizetype(uid)] = record;
    return uid;
}

QVariantList KeyedArchiver::references(const QVariantList &values)
{
    QVariantList uids;
    uids.reserve(values.size());
    for (const QVariant &value : values)
        uids.append(reference(value));
    return uids;
}

quint64 KeyedArchiver::objectReference(const ObjectPtr &object)
{
    const auto known = _objectUids.constFind(object.get());
    if (known != _objectUids.cend())
        return *known;
    const ClassInfo &cls = object->objectClass();
    const auto *coding = dynamic_cast<const Coding *>(object.get());
    if (!coding) {
        fail(QStringLiteral("objects of class %1 cannot be archived: the class does not encode itself").arg(cls.name()));
        return 0;
    }
    // The object has its number before its keys are written, so references back to it from
    // within (cycles) find it.
    const quint64 uid = addObject({});
    _objectUids.insert(object.get(), uid);
    _archivedObjects.push_back(object);
    _frames.emplace_back();
    coding->encodeWithCoder(*this);
    QVariantMap record = std::move(_frames.back());
    _frames.pop_back();
    record.insert(ClassKey, QVariant::fromValue(PropertyListUid{classReference(cls)}));
    _objects[qsizetype(uid)] = std::move(record);
    return uid;
}

QVariant KeyedArchiver::reference(const QVariant &value)
{
    const auto uid = [](quint64 index) { return QVariant::fromValue(PropertyListUid{index}); };
    if (!_error.isNull() || !value.isValid())
        return uid(0);
    // Objects and collections count towards the nesting depth; plain values and records
    // without contents do not, as when reading.
    const QMetaType type = value.metaType();
    const bool nests = type.id() == QMetaType::QVariantList || type.id() == QMetaType::QStringList
                       || type == QMetaType::fromType<OrderedDictionary>() || type == QMetaType::fromType<ObjectPtr>()
                       || type == QMetaType::fromType<ObjectList>();
    if (nests && t_depth >= KeyedUnarchiver::MaximumDepth) {
        fail(QStringLiteral("objects nested deeper than %1").arg(KeyedUnarchiver::MaximumDepth));
        return uid(0);
    }
    struct DepthGuard
    {
        bool counted;
        explicit DepthGuard(bool c) : counted(c) { t_depth += counted; }
        ~DepthGuard() { t_depth -= counted; }
    } guard(nests);

    switch (type.id()) {
    case QMetaType::QString:
        return value.toString().isNull() ? uid(0) : uid(stringReference(value.toString()));
    case QMetaType::Bool:
        return uid(numberReference(value, {0, quint64(value.toBool())}));
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char: {
        const qint64 n = value.toLongLong();
        return uid(numberReference(QVariant::fromValue(n), {1, quint64(n)}));
    }
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const quint64 n = value.toULongLong();
        if (n <= quint64(std::numeric_limits<qint64>::max()))
            return uid(numberReference(QVariant::fromValue(qint64(n)), {1, n}));
        return uid(numberReference(QVariant::fromValue(n), {2, n}));
    }
    case QMetaType::Double:
        return uid(numberReference(value, {3, doubleBits(value.toDouble())}));
    case QMetaType::Float:
        return uid(numberReference(value, {4, doubleBits(double(value.toFloat()))}));
    case QMetaType::QByteArray:
        return uid(addObject(value));
    case QMetaType::QDateTime:
        return uid(recordReference(QStringLiteral("NSDate"),
                                   {{QStringLiteral("NS.time"),
                                     Date::fromDateTime(value.toDateTime()).timeIntervalSinceReferenceDate()}}));
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // Elements first, as their numbers go into the array's record.
        const QVariantList elements = references(value.toList());
        return uid(recordReference(QStringLiteral("NSArray"), {{ObjectsKey, elements}}));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // Keys sorted, so that the output does not depend on hashing.
        QVariantMap map;
        if (type.id() == QMetaType::QVariantMap) {
            map = value.toMap();
        } else {
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                map.insert(it.key(), it.value());
        }
        return reference(QVariant::fromValue(OrderedDictionary::fromMap(map)));
    }
    case QMetaType::QPointF:
    case QMetaType::QPoint: {
        const QPointF point = value.toPointF();
        return uid(recordReference(QStringLiteral("NSValue"),
                                   {{QStringLiteral("NS.pointval"), QString::asprintf("{%.17g, %.17g}", point.x(), point.y())},
                                    {QStringLiteral("NS.special"), QVariant::fromValue<qint64>(1)}}));
    }
    default:
        break;
    }
    if (type == QMetaType::fromType<OrderedDictionary>()) {
        const auto dictionary = value.value<OrderedDictionary>();
        QVariantList keys, objects;
        keys.reserve(dictionary.size());
        objects.reserve(dictionary.size());
        for (qsizetype i = 0; i < dictionary.size(); ++i) {
            keys.append(uid(stringReference(dictionary.keyAt(i))));
            objects.append(reference(dictionary.valueAt(i)));
        }
        return uid(recordReference(QStringLiteral("NSDictionary"),
                                   {{QStringLiteral("NS.keys"), keys}, {ObjectsKey, objects}}));
    }
    if (type == QMetaType::fromType<Date>())
        return uid(recordReference(QStringLiteral("NSDate"),
                                   {{QStringLiteral("NS.time"), value.value<Date>().timeIntervalSinceReferenceDate()}}));
    if (type == QMetaType::fromType<Null>()) {
        if (_nullUid == 0)
            _nullUid = recordReference(QStringLiteral("NSNull"), {});
        return uid(_nullUid);
    }
    if (type == QMetaType::fromType<ObjectPtr>()) {
        const ObjectPtr object = value.value<ObjectPtr>();
        return object ? uid(objectReference(object)) : uid(0);
    }
    if (type == QMetaType::fromType<ObjectList>()) {
        QVariantList elements;
        for (const ObjectPtr &object : value.value<ObjectList>())
            elements.append(object ? uid(objectReference(object)) : uid(0));
        return uid(recordReference(QStringLiteral("NSArray"), {{ObjectsKey, elements}}));
    }
    fail(QStringLiteral("a value of type %1 cannot be archived").arg(QString::fromLatin1(type.name())));
    return uid(0);
}

void KeyedArchiver::encodeObjectForKey(const QVariant &object, const QString &key)
{
    const QVariant uid = reference(object);
    currentFrame().insert(key, uid);
}

void KeyedArchiver::encodeBoolForKey(bool value, const QString &key)
{
    currentFrame().insert(key, value);
}

void KeyedArchiver::encodeInt32ForKey(qint32 value, const QString &key)
{
    currentFrame().insert(key, QVariant::fromValue(qint64(value)));
}

void KeyedArchiver::encodeInt64ForKey(qint64 value, const QString &key)
{
    currentFrame().insert(key, QVariant::fromValue(value));
}

void KeyedArchiver::encodeDoubleForKey(double value, const QString &key)
{
    currentFrame().insert(key, value);
}

void KeyedArchiver::encodeFloatForKey(float value, const QString &key)
{
    currentFrame().insert(key, value);
}

QByteArray KeyedArchiver::encodedData(Error *error) const
{
    if (!_error.isNull()) {
        setError(error, _error);
        return {};
    }
    QVariantMap archive{{QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
                        {QStringLiteral("$version"), QVariant::fromValue<qint64>(100000)},
                        {QStringLiteral("$top"), _frames.front()},
                        {QStringLiteral("$objects"), _objects}};
    Error writeError;
    QByteArray data = PropertyList::write(archive, _format, &writeError);
    if (data.isEmpty())
        setError(error, Error::withDescription(Error::CocoaDomain, InvalidValueError, writeError.localizedDescription()));
    return data;
}

} // namespace platform
