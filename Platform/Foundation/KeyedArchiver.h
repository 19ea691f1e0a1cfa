#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/PropertyList.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace platform {

class ClassInfo;

// Writes an object graph as a keyed archive in the platform's own layout, a property list of
// four keys:
//   "$archiver"  "NSKeyedArchiver"
//   "$version"   100000
//   "$top"       the top-level keys ("root" for archivedData) with references to objects
//   "$objects"   every archived value, "$null" first; a reference is a UID, an index here
// Each object of a registered class is a dictionary of the keys it encoded plus "$class", a
// reference to the class record {"$classname": name, "$classes": [name, superclass names...,
// "NSObject"]}. Strings, numbers and data stand in $objects as plain property-list values;
// arrays, dictionaries, dates, the null object and points are records of the platform's
// classes (NSArray with "NS.objects", NSDictionary with "NS.keys" and "NS.objects", NSDate
// with "NS.time", NSNull, NSValue with "NS.pointval").
//
// An object is archived once however often it is referred to, and a reference back to an
// object still being archived is fine, so shared objects and cycles come back as such. So is
// a list or dictionary that several places share (copies that share their storage, see
// PropertyListValue::containerStorage). Equal strings and numbers are stored once. The output
// depends only on the object graph: the same graph gives the same bytes.
//
// Values that encodeObjectForKey takes:
//   nil                  an invalid QVariant, a null QString or a null object pointer
//   string               QString
//   number               bool, any integer type, double, float
//   data                 QByteArray
//   date                 platform::Date, QDateTime
//   array                QVariantList, QStringList, ObjectList
//   dictionary           QVariantMap, QVariantHash, OrderedDictionary (string keys)
//   the null object      platform::null()
//   point                QPointF, QPoint (an NSValue)
//   object               ObjectPtr of a registered class that implements platform::Coding
// Anything else fails the archive with an error.
class KeyedArchiver
{
public:
    // The top-level key of the root object.
    static inline const QString RootKey = QStringLiteral("root");

    // Error code in Error::CocoaDomain for a value that cannot be archived, as the platform
    // numbers it.
    static constexpr qint64 InvalidValueError = 4866;

    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver &) = delete;
    KeyedArchiver &operator=(const KeyedArchiver &) = delete;

    // The archive of a root object, stored under RootKey; an empty QByteArray with the error set
    // when something in the graph cannot be archived.
    static QByteArray archivedData(const QVariant &rootObject, Error *error = nullptr);
    template<typename T>
    static QByteArray archivedData(const std::shared_ptr<T> &rootObject, Error *error = nullptr)
    {
        return archivedData(toVariant(rootObject), error);
    }

    // Binary (the default, as the platform writes) or XML.
    void setOutputFormat(PropertyList::Format format) { _format = format; }
    PropertyList::Format outputFormat() const { return _format; }

    // The most bytes the archive may take; a larger one fails with an error. Unless set, the
    // output form's default (PropertyList::defaultMaximumSize): shared objects, lists and
    // dictionaries are archived once, so the binary form grows with the graph, but the XML
    // form writes every use of a list in full.
    void setMaximumOutputSize(qint64 bytes) { _maximumOutputSize = bytes; }
    qint64 maximumOutputSize() const
    {
        return _maximumOutputSize >= 0 ? _maximumOutputSize : PropertyList::defaultMaximumSize(_format);
    }

    // Archives a class under another name, for this archiver. The name also stands for the
    // class in the class chains of its subclasses.
    void setClassName(const QString &archivedName, const ClassInfo &cls);
    QString classNameForClass(const ClassInfo &cls) const;
    // The same for every archiver of the process (an archiver's own setting comes first).
    static void setDefaultClassName(const QString &archivedName, const ClassInfo &cls);
    static QString defaultClassNameForClass(const ClassInfo &cls);

    // ---- Encoding; at the top level the keys go into "$top", inside encodeWithCoder into
    // the object being archived. ----

    void encodeObjectForKey(const QVariant &object, const QString &key);
    template<typename T>
    void encodeObjectForKey(const std::shared_ptr<T> &object, const QString &key)
    {
        encodeObjectForKey(toVariant(object), key);
    }
    template<typename T>
    void encodeObjectForKey(const QList<std::shared_ptr<T>> &objects, const QString &key)
    {
        encodeObjectForKey(toVariant(objects), key);
    }

    // Scalars are stored in the object's dictionary itself, not as references.
    void encodeBoolForKey(bool value, const QString &key);
    void encodeInt32ForKey(qint32 value, const QString &key);
    void encodeInt64ForKey(qint64 value, const QString &key);
    void encodeIntegerForKey(qint64 value, const QString &key) { encodeInt64ForKey(value, key); }
    void encodeDoubleForKey(double value, const QString &key);
    void encodeFloatForKey(float value, const QString &key);

    // The archive of everything encoded so far; an empty QByteArray with the error set when
    // an encode call failed.
    QByteArray encodedData(Error *error = nullptr) const;

    // The first failure of an encode call, or a null error.
    const Error &error() const { return _error; }

private:
    // The archive under construction, in a compact form written straight to the binary
    // property list (see KeyedArchiver.cpp).
    struct State;
    struct Value;
    class Writer;

    void fail(const QString &message);
    void addField(const QString &key, const Value &value);
    // The reference to a value, archiving it first when needed.
    Value reference(const QVariant &value);
    // Archives a value that is not archived yet.
    Value archiveValue(const QVariant &value);
    // heldByList: the object is an element of a list that the archiver keeps while it runs.
    quint64 objectReference(const ObjectPtr &object, bool heldByList = false);
    quint64 classReference(const ClassInfo &cls);
    quint64 builtinClassReference(const QString &className);

    PropertyList::Format _format = PropertyList::Format::Binary;
    qint64 _maximumOutputSize = -1; // the form's default
    std::unique_ptr<State> _state;
    QHash<QString, QString> _classNames;
    Error _error;
};

} // namespace platform
