#pragma once

#include "Platform/Foundation/BinaryPropertyListView.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <typeinfo>
#include <vector>

namespace platform {

// Reads keyed archives in the platform's layout (see KeyedArchiver), from the binary or the
// XML property-list form.
//
// Decoding is always the secure form: every object decode names the classes it accepts.
// A value whose class is not among them (or a subclass of one of them) fails the decoding, and
// so does an element of an array, set or dictionary that is not: collections pass the list on
// to their contents. Objects of registered classes read their own keys with lists of their own.
// The platform's classes go by their names: "NSString", "NSNumber", "NSData", "NSDate",
// "NSArray", "NSDictionary", "NSSet", "NSValue" (points), "NSNull" (the null object), and
// "NSObject" accepts everything.
//
// Decoded values are QVariants of the kinds KeyedArchiver takes: QString, qint64 (quint64
// above its range), double, bool, QByteArray, platform::Date, QVariantList (arrays and sets),
// QVariantMap, platform::null(), QPointF and ObjectPtr. An object referred to several times is
// created once; a reference back to an object still being read gives that same instance.
//
// The input is never trusted: every offset, count, reference and nesting depth is checked,
// and a damaged archive, a class that is not allowed, or a class that is not registered makes
// the decode call answer nil (0, false) and sets the error; every later call answers nil as
// well. Nothing the input holds can crash the reader.
class KeyedUnarchiver
{
public:
    // Error code in Error::CocoaDomain for a damaged archive or a class that is not allowed,
    // as the platform numbers it.
    static constexpr qint64 ReadCorruptError = 4864;

    // Objects nested deeper than this (counted over the archives a thread reads within each
    // other, for instance a track archived as data inside a section) fail the decoding, so that
    // hostile input cannot exhaust the stack. Archiving refuses them too.
    static constexpr int MaximumDepth = 128;

    // Reads the archive's structure; a damaged one gives an unarchiver whose error is set.
    explicit KeyedUnarchiver(const QByteArray &data);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver &) = delete;
    KeyedUnarchiver &operator=(const KeyedUnarchiver &) = delete;

    // The root object of an archive made by KeyedArchiver::archivedData, or nil with the
    // error set. An archive without a root is damaged; one whose root is nil answers nil
    // without an error.
    static QVariant unarchivedObject(const QByteArray &data, const QStringList &allowedClasses,
                                     Error *error = nullptr);
    // The root object when it is of the registered class T (or a subclass), nullptr otherwise.
    template<typename T>
    static std::shared_ptr<T> unarchivedObjectOfClass(const QByteArray &data, Error *error = nullptr)
    {
        return objectFromVariant<T>(unarchivedObject(data, {registeredClassName<T>()}, error));
    }

    // Reads the stored class name as another class, for this unarchiver (renamed classes).
    void setClass(const ClassInfo &cls, const QString &archivedName);
    const ClassInfo *classForClassName(const QString &archivedName) const;
    // The same for every unarchiver of the process (an unarchiver's own setting comes first).
    static void setDefaultClass(const ClassInfo &cls, const QString &archivedName);
    static const ClassInfo *defaultClassForClassName(const QString &archivedName);

    // ---- Decoding; at the top level the keys are those of "$top", inside initWithCoder those
    // of the object being read. ----

    bool containsValueForKey(const QString &key);

    // The object under the key, or nil when the key is missing or holds nil.
    QVariant decodeObjectForKey(const QString &key, const QStringList &allowedClasses);
    template<typename T>
    std::shared_ptr<T> decodeObjectOfClass(const QString &key)
    {
        static const QStringList allowed{registeredClassName<T>()};
        return objectFromVariant<T>(decodeObjectForKey(key, allowed));
    }
    // An array of objects of class T (or subclasses).
    template<typename T>
    QList<std::shared_ptr<T>> decodeArrayOfObjectsOfClass(const QString &key)
    {
        static const QStringList allowed{QStringLiteral("NSArray"), registeredClassName<T>()};
        return objectListFromVariant<T>(decodeObjectForKey(key, allowed));
    }
    // A string (a null QString for nil), data (empty for nil).
    QString decodeStringForKey(const QString &key);
    QByteArray decodeDataForKey(const QString &key);
    // A point stored as a string "{x, y}" or as a point value; (0, 0) when missing.
    QPointF decodePointForKey(const QString &key);

    // Scalars. A missing key reads 0 or false; integers, reals and booleans convert into each
    // other (reals to integers by cutting off the fraction). A value of another kind, or an
    // integer that does not fit 32 bits for decodeInt32ForKey, fails the decoding, unless `ok`
    // is given: then the call answers 0 with *ok false and the decoding goes on (for classes
    // that keep reading past a bad value).
    bool decodeBoolForKey(const QString &key, bool *ok = nullptr);
    qint32 decodeInt32ForKey(const QString &key, bool *ok = nullptr);
    qint64 decodeInt64ForKey(const QString &key, bool *ok = nullptr);
    qint64 decodeIntegerForKey(const QString &key, bool *ok = nullptr) { return decodeInt64ForKey(key, ok); }
    double decodeDoubleForKey(const QString &key, bool *ok = nullptr);
    float decodeFloatForKey(const QString &key, bool *ok = nullptr);

    // Whether the archive was unreadable or a decode call failed; the error says why.
    bool hasFailed() const { return !_error.isNull(); }
    const Error &error() const { return _error; }

    // Fails the decoding from within a class's initWithCoder, with a message of its own.
    void failWithError(const Error &error);

    template<typename T>
    static QString registeredClassName()
    {
        const ClassInfo *cls = ClassRegistry::classForType(typeid(T));
        return cls ? cls->name() : QString();
    }

private:
    using View = BinaryPropertyListView;
    struct Slot;
    struct ResolvedClass;
    struct Allowed;

    bool fail(const QString &message);
    bool damaged();
    bool openArchive(const QByteArray &data);
    // The value under a key of the current object, as an index of the property list.
    bool lookUp(quint64 dictionaryIndex, const QString &key, quint64 *valueIndex);
    bool lookUp(quint64 dictionaryIndex, const View::Object &dictionary, const QString &key, quint64 *valueIndex);
    qint32 keyNumber(const QString &text);
    qint32 keyNumberByText(const QString &text);
    bool valueForKey(const QString &key, View::Object *value, bool *found);
    bool numberForKey(const QString &key, View::Object *number, bool *found, bool *ok);
    // Resolves a reference (a UID object) to the index of the referred entry of "$objects".
    bool referredUid(const View::Object &value, quint64 *uid);
    bool entry(quint64 uid, View::Object *object, quint64 *index = nullptr);
    // The decoded value of an entry of "$objects", checked against the allowed classes.
    bool decodeUid(quint64 uid, Allowed &allowed, QVariant *out);
    bool decodeRecord(quint64 uid, quint64 index, int classId, Allowed &allowed, QVariant *out);
    bool decodeObjectOfRegisteredClass(quint64 uid, quint64 index, const ResolvedClass &cls, QVariant *out);
    bool decodeReferences(quint64 recordIndex, const QString &key, Allowed &allowed, QVariantList *out,
                          QList<int> *memberClasses);
    bool resolveClass(quint64 classUid, int *classId);
    bool checkAllowed(int classId, Allowed &allowed);
    bool checkCachedMembers(const Slot &slot, Allowed &allowed);
    int builtinClassId(const QString &name);

    View _view;
    bool _open = false;
    QByteArray _data;
    quint64 _objectsIndex = 0;
    View::Object _objectsArray;
    // The dictionaries being read, innermost last: property-list index and object.
    std::vector<std::pair<quint64, View::Object>> _frames;
    std::vector<Slot> _slots;
    std::vector<ResolvedClass> _classes;
    std::vector<int> _classOfRecord;      // class record uid → class id, -1 until resolved
    QHash<QString, int> _builtinClassIds; // name → class id
    // The number of the text of every key object read so far, by property-list index.
    static constexpr qint32 UnreadKey = -2;
    static constexpr qint32 NotAKey = -1;
    std::vector<qint32> _keyNumbers;
    QHash<QString, qint32> _keyNumbersByText;
    struct KeyCacheEntry
    {
        QString text;
        qint32 number = 0;
    };
    static constexpr size_t KeyCacheSize = 256; // indexed by the top 8 bits of a hash
    KeyCacheEntry _keyCache[KeyCacheSize];
    // Key indexes of large dictionaries, made once per dictionary (see lookUp).
    QHash<quint64, QHash<QString, quint64>> _keyIndexes;
    QHash<QString, const ClassInfo *> _classSubstitutions;
    const QString *_currentKey = nullptr; // the key of the decode call, for messages
    Error _error;
};

} // namespace platform
