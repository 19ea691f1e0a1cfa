#pragma once

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace platform {

// A geographic coordinate as the object-graph archive holds it: latitude and longitude travel
// as 32-bit floats, so a value read back is the nearest float of what was written.
struct ObjectGraphCoordinate
{
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const ObjectGraphCoordinate &, const ObjectGraphCoordinate &) = default;
};

// A string that the archive keeps as a mutable object (code 23): it enters the object table,
// where a plain string enters the string table.
struct ObjectGraphMutableString
{
    QString string;
};

// One keyed object of an archive: a class name and its value-and-key pairs in the order written.
// Objects are shared by pointer; the writer writes an object met twice as a reference.
class ObjectGraphObject
{
public:
    explicit ObjectGraphObject(QString className)
        : _className(std::move(className))
    {
    }

    const QString &className() const { return _className; }
    // Appends a pair; an absent (invalid) value leaves the key out entirely.
    void encodeValue(const QVariant &value, const QString &key)
    {
        if (value.isValid())
            _pairs.append({key, value});
    }
    void insertValue(const QString &key, const QVariant &value) { _pairs.append({key, value}); }
    // The value of the key's first pair; invalid when the key is missing.
    QVariant valueForKey(const QString &key) const;
    bool containsKey(const QString &key) const;
    const QList<QPair<QString, QVariant>> &pairs() const { return _pairs; }

private:
    QString _className;
    QList<QPair<QString, QVariant>> _pairs;
};

using ObjectGraphObjectPtr = std::shared_ptr<ObjectGraphObject>;

// The object-graph archive: a compact binary form of a graph of values (little-endian, a 20-byte
// header "TSAF" 3.2, one-byte type codes, fields aligned to their width from the start of the
// archive, and shared tables of strings, objects and classes so repeated strings and objects are
// stored once). Cloud payloads of landmarks and routes and stored sync tokens use it.
//
// Values (QVariant) and how they are written:
//   nil                  an invalid QVariant (code 0)
//   the null object      platform::null() (1)
//   string               QString (8, or a string reference)
//   mutable string       ObjectGraphMutableString (23, or an object reference)
//   array                QVariantList (10), QStringList
//   dictionary           QVariantMap (9), string keys
//   boolean              bool (13, 14)
//   integer              any integer type, in the smallest form (45, 46, 15 to 18)
//   float                float (19), double (20)
//   data                 QByteArray (21)
//   date                 platform::Date (22); equal dates are one object: the second is a
//                        reference
//   coordinate           ObjectGraphCoordinate (47)
//   keyed object         ObjectGraphObjectPtr (43, or an object reference)
//   value class          a type registered with registerValueClass, as a keyed object
// Reading gives the same kinds back (integers as qint64, mutable strings as QString, mutable
// collections as the plain ones).
//
// Reading is for data from outside: only classes named in the call's allow-list are accepted
// (any other fails the whole archive), and archives beyond MaximumArchiveSize, nested deeper
// than MaximumDepth, with counts beyond the bytes left or references beyond their tables fail
// rather than allocate or recurse. Dictionaries that stand for a path to another object
// ("$alias") are refused.
class ObjectGraphCoder
{
public:
    static inline const QString ErrorDomain = QStringLiteral("PlatformObjectGraphCoderErrorDomain");
    enum ErrorCode {
        // The data is no archive of this kind, or ends early, or is damaged.
        CorruptArchiveError = 1,
        // A version other than 3 (version 2 archives are not read).
        UnsupportedVersionError = 2,
        // A class outside the allow-list, a "$alias" path, or a type code this reader refuses.
        RefusedContentError = 3,
        // Beyond the size or depth bounds.
        TooLargeError = 4,
        // A value that cannot be archived.
        InvalidValueError = 5,
    };

    static constexpr quint32 Magic = 0x46415354;
    static constexpr quint16 MajorVersion = 3;
    static constexpr quint16 MinorVersion = 2;
    static constexpr int HeaderSize = 20;
    static constexpr qint64 MaximumArchiveSize = 16 * 1024 * 1024;
    static constexpr int MaximumDepth = 64;

    // The archive of the root value; an empty QByteArray with the error set when a value in the
    // graph cannot be archived.
    static QByteArray archivedData(const QVariant &root, Error *error = nullptr);
    // The root value of the archive; an invalid QVariant with the error set when the archive is
    // refused (the error's failure reason says why).
    static QVariant unarchivedObject(const QByteArray &data, const QSet<QString> &allowedClasses,
                                     Error *error = nullptr);

    // A value type archived as a keyed object of the class name: toObject makes the object of a
    // value, fromObject the value of a read object (an invalid QVariant fails the archive). The
    // class is read only where a call allows its name.
    static void registerValueClass(const QString &className, QMetaType type,
                                   std::function<ObjectGraphObjectPtr(const QVariant &)> toObject,
                                   std::function<QVariant(const ObjectGraphObject &)> fromObject);
};

} // namespace platform

Q_DECLARE_METATYPE(platform::ObjectGraphCoordinate)
Q_DECLARE_METATYPE(platform::ObjectGraphMutableString)
Q_DECLARE_METATYPE(platform::ObjectGraphObjectPtr)
