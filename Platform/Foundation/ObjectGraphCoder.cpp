/*
 * Turns a graph of QVariant values into a compact binary archive and back. Writing and reading are
 * two recursive walks, Writer::writeValue() and Reader::readValue(), over one-byte type codes
 * followed by their payloads. New strings and objects carry no number in the archive: each side
 * counts them as it goes, and later references use those counts, so both walks must number in the
 * same order. Application types take part through a mutex-guarded registry that serves both
 * directions. The first failure ends the walk, and the caller gets that error and no partial
 * result.
 */
#include "Platform/Foundation/ObjectGraphCoder.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace platform {

// Searches the pairs from the front, so the first pair with the key wins. An absent key and a key
// that holds nil both give an invalid QVariant; containsKey() tells them apart.
QVariant ObjectGraphObject::valueForKey(const QString &key) const
{
    for (const auto &pair : _pairs)
        if (pair.first == key)
            return pair.second;
    return {};
}

bool ObjectGraphObject::containsKey(const QString &key) const
{
    for (const auto &pair : _pairs)
        if (pair.first == key)
            return true;
    return false;
}

namespace {

// These values are the bytes in the archive, so renumbering one makes existing archives
// unreadable. The code also computes with them: the 8, 16 and 32-bit forms of a reference must
// stay consecutive, the mutable list codes must stay above MutableDictionary and the immutable
// ones below it, and Coordinate must stay the highest.
enum Code : quint8 {
    Nil = 0,
    NullObject = 1,
    ObjectRef8 = 2,
    ObjectRef16 = 3,
    ObjectRef32 = 4,
    StringRef8 = 5,
    StringRef16 = 6,
    StringRef32 = 7,
    String = 8,
    Dictionary = 9,
    Array = 10,
    Set = 11,
    OrderedSet = 12,
    True = 13,
    False = 14,
    Int8 = 15,
    Int16 = 16,
    Int32 = 17,
    Int64 = 18,
    Float32 = 19,
    Float64 = 20,
    Data = 21,
    DateCode = 22,
    MutableString = 23,
    MutableDictionary = 24,
    MutableArray = 25,
    MutableSet = 26,
    MutableOrderedSet = 27,
    MutableData = 28,
    ClassDefinition = 29,
    ClassObject8 = 30,
    ClassObject16 = 31,
    ClassObject32 = 32,
    KeyedObject = 43,
    IntegerOne = 45,
    IntegerZero = 46,
    Coordinate = 47,
};

struct ValueClass
{
    QString className;
    std::function<ObjectGraphObjectPtr(const QVariant &)> toObject;
    std::function<QVariant(const ObjectGraphObject &)> fromObject;
};

// Two indexes over the registrations: writing looks up by meta-type id, reading by the class name
// found in the archive. The mutex guards both maps.
struct ValueClasses
{
    QMutex mutex;
    QHash<int, ValueClass> byType;
    QHash<QString, ValueClass> byName;
};

// The function-local static is built on first use, so a registration made during static
// initialization of another source file already finds the maps constructed.
ValueClasses &valueClasses()
{
    static ValueClasses classes;
    return classes;
}

// InvalidValueError is raised only by Writer, the other codes only by Reader, so the code alone
// decides which of the two descriptions fits.
Error coderError(ObjectGraphCoder::ErrorCode code, const QString &reason)
{
    return Error::withDescription(ObjectGraphCoder::ErrorDomain, code,
                                  code == ObjectGraphCoder::InvalidValueError
                                      ? QStringLiteral("The object graph cannot be archived.")
                                      : QStringLiteral("The object-graph archive cannot be read."),
                                  reason);
}

// ---- Writing ----

class Writer
{
public:
    QByteArray out;
    quint32 stringCount = 0;
    // The number the next object will get. It must advance exactly where Reader adds an entry to
    // its _objects, even for items that are never referenced; one missed step shifts each later
    // reference to the wrong object.
    quint32 objectCount = 0;
    Error error;

    // Must run on an empty buffer: alignment is counted from the start of the archive, and
    // finishHeader() patches fixed offsets. The three zeros hold the places of the counts, which
    // are not known until the graph is written.
    void writeHeader()
    {
        putRaw<quint32>(ObjectGraphCoder::Magic);
        putRaw<quint16>(ObjectGraphCoder::MajorVersion);
        putRaw<quint16>(ObjectGraphCoder::MinorVersion);
        putRaw<quint32>(0);
        putRaw<quint32>(0);
        putRaw<quint32>(0);
    }

    // The counts start at offset 8, after 4 bytes of magic and two 2-byte versions. The class
    // count at 12 stays 0 because Writer spells out the class name in each KeyedObject and never
    // emits a ClassDefinition.
    void finishHeader()
    {
        patch(8, objectCount);
        patch(12, quint32(0));
        patch(16, stringCount);
    }

    // Appends one value with everything below it. On false the buffer holds a half-written value
    // and must be thrown away, as archivedData() does. The depth limit also ends the walk for a
    // graph that leads back to an object still being written, since such an object has no number
    // yet and is entered again.
    bool writeValue(const QVariant &value, int depth)
    {
        if (depth > ObjectGraphCoder::MaximumDepth)
            return fail(QStringLiteral("the graph is nested deeper than %1 levels").arg(ObjectGraphCoder::MaximumDepth));
        if (!value.isValid()) {
            putCode(Nil);
            return true;
        }
        const int type = value.metaType().id();
        switch (type) {
        case QMetaType::QString:
            writeString(value.toString());
            return true;
        // A string list has no code of its own: it is stored as an Array and comes back as a
        // QVariantList of strings.
        case QMetaType::QStringList: {
            QVariantList list;
            for (const QString &string : value.toStringList())
                list.append(string);
            return writeArray(list, depth);
        }
        case QMetaType::QVariantList:
            return writeArray(value.toList(), depth);
        case QMetaType::QVariantMap:
            return writeDictionary(value.toMap(), depth);
        case QMetaType::Bool:
            putCode(value.toBool() ? True : False);
            return true;
        // The source width is not kept. writeInteger() picks the smallest form for the number, and
        // the reader gives back a qint64 whatever type went in.
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            writeInteger(value.toLongLong());
            return true;
        // The format has signed integers only. The check comes before the cast because 2^63 or
        // more would turn negative in a qint64 and be archived as another number.
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong unsignedValue = value.toULongLong();
            if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
                return fail(QStringLiteral("an integer beyond the signed 64-bit range"));
            writeInteger(qint64(unsignedValue));
            return true;
        }
        case QMetaType::Float:
            putCode(Float32);
            putAligned<float>(value.toFloat());
            return true;
        case QMetaType::Double:
            putCode(Float64);
            putAligned<double>(value.toDouble());
            return true;
        // Immutable data takes no object number, here or in Reader, so equal byte arrays are
        // written in full each time.
        case QMetaType::QByteArray: {
            const QByteArray data = value.toByteArray();
            putCode(Data);
            putAligned<quint32>(quint32(data.size()));
            out.append(data);
            // Pads the end to a multiple of 4, which Reader skips in the same way. With 5 bytes as
            // the root: code at 20, length at 24, bytes from 28 to 32, then three zeros up to 36.
            while (out.size() % 4)
                out.append('\0');
            return true;
        }
        default:
            break;
        }
        // The ids of these types are assigned at run time, so they cannot be case labels of the
        // switch above.
        if (type == QMetaType::fromType<Date>().id())
            return writeDate(value.value<Date>());
        if (type == QMetaType::fromType<ObjectGraphObjectPtr>().id())
            return writeObject(value.value<ObjectGraphObjectPtr>(), depth);
        // Stored as two 32-bit floats, so precision beyond that is lost. Each occurrence takes an
        // object number and is written in full, even when an equal coordinate came before.
        if (type == QMetaType::fromType<ObjectGraphCoordinate>().id()) {
            const auto coordinate = value.value<ObjectGraphCoordinate>();
            ++objectCount;
            putCode(Coordinate);
            putAligned<float>(float(coordinate.latitude));
            putAligned<float>(float(coordinate.longitude));
            return true;
        }
        // A mutable string is numbered among the objects, not in the string table, and equal ones
        // are not shared. It reads back as a plain QString.
        if (type == QMetaType::fromType<ObjectGraphMutableString>().id()) {
            ++objectCount;
            putCode(MutableString);
            putUtf8(value.value<ObjectGraphMutableString>().string);
            return true;
        }
        if (isNull(value)) {
            putCode(NullObject);
            return true;
        }
        // Registered classes come last, so registering a converter for a type handled above has no
        // effect on writing. The function is copied out and called with the mutex released: QMutex
        // is not recursive, and a converter that archives or registers something itself would
        // otherwise deadlock.
        std::function<ObjectGraphObjectPtr(const QVariant &)> toObject;
        {
            auto &classes = valueClasses();
            QMutexLocker locker(&classes.mutex);
            if (auto it = classes.byType.constFind(type); it != classes.byType.constEnd())
                toObject = it->toObject;
        }
        if (toObject) {
            ObjectGraphObjectPtr object = toObject(value);
            if (!object)
                return fail(QStringLiteral("a value of %1 gave no object").arg(QString::fromLatin1(value.typeName())));
            // Kept alive until the archive is done, so that its address stays its own.
            _converted.push_back(object);
            // The depth stays the same because the converted object takes the place of the value
            // rather than sitting below it.
            return writeObject(object, depth);
        }
        return fail(QStringLiteral("a value of type %1").arg(QString::fromLatin1(value.typeName())));
    }

private:
    QHash<QString, quint32> _strings;
    QHash<quint64, quint32> _dates;
    // Keyed by address, so sharing follows identity: two distinct objects with equal contents are
    // both written in full.
    QHash<const void *, quint32> _objects;
    std::vector<ObjectGraphObjectPtr> _converted;

    // Keeps only the first error, which is the cause, and returns false so that callers can write
    // "return fail(...)".
    bool fail(const QString &reason)
    {
        if (error.isNull())
            error = coderError(ObjectGraphCoder::InvalidValueError, reason);
        return false;
    }

    // Appends the bytes in little-endian order without padding; on a big-endian host they are
    // reversed first.
    template<typename T>
    void putRaw(T value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
            std::reverse(bytes, bytes + sizeof(T));
        out.append(bytes, sizeof(T));
    }

    // Pads with zeros until the offset is a multiple of the value's size, then stores it. A root
    // of 300 puts Int16 at offset 20, one zero at 21 and the number at 22 and 23.
    // Reader::getAligned() skips the same gap, so a value written aligned must also be read
    // aligned.
    template<typename T>
    void putAligned(T value)
    {
        while (out.size() % qsizetype(sizeof(T)))
            out.append('\0');
        putRaw(value);
    }

    template<typename T>
    void patch(qsizetype offset, T value)
    {
        std::memcpy(out.data() + offset, &value, sizeof(T));
    }

    void putCode(quint8 code) { out.append(char(code)); }

    // The terminating zero is the only mark of the end; no length is stored.
    void putUtf8(const QString &string)
    {
        out.append(string.toUtf8());
        out.append('\0');
    }

    // A reference in the smallest width: base code for one byte, +1 for two, +2 for four.
    void putReference(quint8 base, quint32 index)
    {
        // Index 255 still fits the one-byte form; 256 takes the base code + 1 and two aligned
        // bytes, 65536 the base code + 2 and four. Reader::getIndex() undoes this from the
        // difference between code and base.
        if (index <= 0xFF) {
            putCode(base);
            out.append(char(index));
        } else if (index <= 0xFFFF) {
            putCode(base + 1);
            putAligned<quint16>(quint16(index));
        } else {
            putCode(base + 2);
            putAligned<quint32>(index);
        }
    }

    // The first occurrence is written in full and silently takes the next string number; later
    // ones become references. If "name" is the first string, it gets number 0 and its next use is
    // StringRef8 followed by 0. Keys, class names and string values share this one table.
    void writeString(const QString &string)
    {
        if (auto it = _strings.constFind(string); it != _strings.constEnd()) {
            putReference(StringRef8, *it);
            return;
        }
        _strings.insert(string, stringCount++);
        putCode(String);
        putUtf8(string);
    }

    // Tests run from narrow to wide, so the first match is the smallest form: 0 and 1 are a code
    // alone, -128 to 127 add one byte, 128 already needs Int16.
    void writeInteger(qint64 value)
    {
        if (value == 0) {
            putCode(IntegerZero);
        } else if (value == 1) {
            putCode(IntegerOne);
        } else if (value >= std::numeric_limits<qint8>::min() && value <= std::numeric_limits<qint8>::max()) {
            putCode(Int8);
            putRaw<qint8>(qint8(value));
        } else if (value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max()) {
            putCode(Int16);
            putAligned<qint16>(qint16(value));
        } else if (value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()) {
            putCode(Int32);
            putAligned<qint32>(qint32(value));
        } else {
            putCode(Int64);
            putAligned<qint64>(value);
        }
    }

    // Equal dates are shared like objects and draw on the same numbers. The lookup compares the
    // bit pattern, not the double, so 0.0 and -0.0 stay distinct and a NaN still finds itself.
    bool writeDate(Date date)
    {
        const double seconds = date.timeIntervalSince1970();
        quint64 bits;
        std::memcpy(&bits, &seconds, sizeof bits);
        if (auto it = _dates.constFind(bits); it != _dates.constEnd()) {
            putReference(ObjectRef8, *it);
            return true;
        }
        _dates.insert(bits, objectCount++);
        putCode(DateCode);
        putAligned<double>(seconds);
        return true;
    }

    bool writeArray(const QVariantList &list, int depth)
    {
        putCode(Array);
        putAligned<quint32>(quint32(list.size()));
        for (const QVariant &element : list)
            if (!writeValue(element, depth + 1))
                return false;
        // An immutable array is counted after its elements, because Reader adds it only once it is
        // complete. For [[1], [2]] the inner arrays get 0 and 1 and the outer one 2.
        ++objectCount;
        return true;
    }

    // Each value precedes its key, and Reader relies on that order. QVariantMap iterates by sorted
    // key, so equal maps are laid out alike.
    bool writeDictionary(const QVariantMap &map, int depth)
    {
        putCode(Dictionary);
        putAligned<quint32>(quint32(map.size()));
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!writeValue(it.value(), depth + 1))
                return false;
            writeString(it.key());
        }
        ++objectCount;
        return true;
    }

    bool writeObject(const ObjectGraphObjectPtr &object, int depth)
    {
        if (!object) {
            putCode(Nil);
            return true;
        }
        if (auto it = _objects.constFind(object.get()); it != _objects.constEnd()) {
            putReference(ObjectRef8, *it);
            return true;
        }
        putCode(KeyedObject);
        writeString(object->className());
        for (const auto &[key, value] : object->pairs()) {
            if (!writeValue(value, depth + 1))
                return false;
            writeString(key);
        }
        putCode(Nil);
        // The number is taken after the body, when nested objects have theirs, to match the point
        // where readKeyedObject() adds its entry.
        _objects.insert(object.get(), objectCount++);
        return true;
    }
};

// ---- Reading ----

class Reader
{
public:
    // Copies neither the bytes nor the set of allowed names; both must outlive the reader.
    Reader(const QByteArray &data, const QSet<QString> &allowed)
        : _data(reinterpret_cast<const uchar *>(data.constData()))
        , _size(data.size())
        , _allowed(allowed)
    {
    }

    Error error;

    QVariant read()
    {
        if (_size < ObjectGraphCoder::HeaderSize) {
            fail(ObjectGraphCoder::CorruptArchiveError,
                 QStringLiteral("%1 bytes are fewer than the %2 of the header").arg(_size).arg(ObjectGraphCoder::HeaderSize));
            return {};
        }
        // Refused before any parsing or allocation, so an oversized input costs nothing further.
        if (_size > ObjectGraphCoder::MaximumArchiveSize) {
            fail(ObjectGraphCoder::TooLargeError, QStringLiteral("the archive is larger than %1 bytes").arg(ObjectGraphCoder::MaximumArchiveSize));
            return {};
        }
        quint32 magic = 0;
        quint16 major = 0;
        getRaw(magic);
        if (magic != ObjectGraphCoder::Magic) {
            fail(ObjectGraphCoder::CorruptArchiveError, QStringLiteral("no object-graph archive (bad magic)"));
            return {};
        }
        // Only the major version decides whether the archive is read; the minor one is read to
        // move past it.
        getRaw(major);
        quint16 minor = 0;
        getRaw(minor);
        if (major != ObjectGraphCoder::MajorVersion) {
            fail(ObjectGraphCoder::UnsupportedVersionError, QStringLiteral("archive version %1 is not read").arg(major));
            return {};
        }
        quint32 objectHint = 0, classHint = 0, stringHint = 0;
        getRaw(objectHint);
        getRaw(classHint);
        getRaw(stringHint);
        // Hints only: never reserve more than the bytes left could fill.
        const qsizetype left = _size - _pos;
        // The counts come from the input, so the bytes left cap them: a hint of four billion in a
        // 100-byte archive reserves at most 80 entries, since the header took 20.
        _objects.reserve(std::min<qsizetype>(objectHint, left));
        _strings.reserve(std::min<qsizetype>(stringHint, left));
        _classes.reserve(std::min<qsizetype>(classHint, left));
        QVariant root;
        quint8 code = 0;
        if (!readValue(root, code, 0))
            return {};
        return root;
    }

private:
    struct ClassRecord
    {
        QString className;
        QStringList keys;
    };

    const uchar *_data;
    qsizetype _size;
    qsizetype _pos = 0;
    const QSet<QString> &_allowed;
    // The position in the vector is the object number. Entries are reached by index and not by
    // reference, as nested reads append here and may move the storage.
    std::vector<QVariant> _objects;
    std::vector<QString> _strings;
    std::vector<ClassRecord> _classes;

    bool fail(ObjectGraphCoder::ErrorCode code, const QString &reason)
    {
        if (error.isNull())
            error = coderError(code, reason);
        return false;
    }

    bool ended() { return fail(ObjectGraphCoder::CorruptArchiveError, QStringLiteral("the archive ends early at byte %1").arg(_pos)); }

    // Compares the size with the bytes left instead of adding to the position. The memcpy allows
    // for input that does not sit at an aligned address in memory.
    template<typename T>
    bool getRaw(T &value)
    {
        if (_size - _pos < qsizetype(sizeof(T)))
            return ended();
        std::memcpy(&value, _data + _pos, sizeof(T));
        if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
            auto *bytes = reinterpret_cast<char *>(&value);
            std::reverse(bytes, bytes + sizeof(T));
        }
        _pos += sizeof(T);
        return true;
    }

    template<typename T>
    bool getAligned(T &value)
    {
        const qsizetype misalignment = _pos % qsizetype(sizeof(T));
        if (misalignment)
            _pos += qsizetype(sizeof(T)) - misalignment;
        // Skipping the padding can itself step past the end, so this is checked before anything is
        // read.
        if (_pos > _size)
            return ended();
        return getRaw(value);
    }

    // Searches for the terminator within the bytes left only, so a string without one ends in an
    // error and never runs beyond the input.
    bool getUtf8(QString &string)
    {
        const void *end = std::memchr(_data + _pos, 0, size_t(_size - _pos));
        if (!end)
            return ended();
        const qsizetype length = static_cast<const uchar *>(end) - (_data + _pos);
        string = QString::fromUtf8(reinterpret_cast<const char *>(_data + _pos), length);
        _pos += length + 1;
        return true;
    }

    // A count of elements that each take at least one byte: never more than the bytes left.
    bool getCount(quint32 &count, int bytesPerElement)
    {
        if (!getAligned(count))
            return false;
        // Rejects impossible counts before the callers reserve memory or loop. With 2 bytes per
        // element and 5 bytes left, a count of 3 fails because it needs 6. The product is formed
        // in 64 bits so that a large count cannot wrap.
        if (qint64(count) * bytesPerElement > qint64(_size - _pos))
            return fail(ObjectGraphCoder::CorruptArchiveError,
                        QStringLiteral("a count of %1 at byte %2 exceeds the bytes left").arg(count).arg(_pos));
        return true;
    }

    // Serves object, string and class references alike. Callers pass only the base code or one of
    // the two after it, so the default case is the 32-bit form.
    bool getIndex(quint8 code, quint8 base, quint32 &index)
    {
        switch (code - base) {
        case 0: {
            quint8 small = 0;
            if (!getRaw(small))
                return false;
            index = small;
            return true;
        }
        case 1: {
            quint16 middle = 0;
            if (!getAligned(middle))
                return false;
            index = middle;
            return true;
        }
        default:
            return getAligned(index);
        }
    }

    bool checkDepth(int depth)
    {
        // The root has depth 0, so containers are accepted at depths 0 to MaximumDepth - 1.
        // Scalars in the deepest container are still read, as they do not come through here.
        if (depth >= ObjectGraphCoder::MaximumDepth)
            return fail(ObjectGraphCoder::TooLargeError,
                        QStringLiteral("the graph is nested deeper than %1 levels").arg(ObjectGraphCoder::MaximumDepth));
        return true;
    }

    bool readString(QString &string)
    {
        QVariant value;
        quint8 code = 0;
        if (!readValue(value, code, 0))
            return false;
        // Tests the type code and not the QVariant, because a MutableString, or an object
        // reference to one, also yields a QString but is not accepted as a key or class name.
        if (code != String && (code < StringRef8 || code > StringRef32))
            return fail(ObjectGraphCoder::CorruptArchiveError, QStringLiteral("a key or class name that is no string (code %1)").arg(code));
        string = value.toString();
        return true;
    }

    // Names must match exactly, and an empty set refuses each class. Registered value classes need
    // to be listed too, since the registry is consulted only after this check.
    bool allowClass(const QString &className)
    {
        if (_allowed.contains(className))
            return true;
        return fail(ObjectGraphCoder::RefusedContentError, QStringLiteral("class %1 is not allowed here").arg(className));
    }

    // The value of a read keyed object: a registered value class gives its value, any other the
    // object itself.
    bool finishObject(const ObjectGraphObjectPtr &object, QVariant &out)
    {
        // As in writing, the function is copied under the lock and called without it, so it may
        // use the coder itself.
        std::function<QVariant(const ObjectGraphObject &)> fromObject;
        {
            auto &classes = valueClasses();
            QMutexLocker locker(&classes.mutex);
            if (auto it = classes.byName.constFind(object->className()); it != classes.byName.constEnd())
                fromObject = it->fromObject;
        }
        if (!fromObject) {
            out = QVariant::fromValue(object);
            return true;
        }
        out = fromObject(*object);
        // An invalid QVariant is how fromObject reports failure, so a value class cannot decode to
        // nil.
        if (!out.isValid())
            return fail(ObjectGraphCoder::CorruptArchiveError, QStringLiteral("an object of %1 that does not decode").arg(object->className()));
        return true;
    }

    bool readList(QVariant &out, int depth, bool mutableList)
    {
        if (!checkDepth(depth))
            return false;
        // A mutable list takes its object number before its elements, an immutable one after them.
        // With one date inside, a mutable array is 0 and the date 1; for an immutable array the
        // date is 0 and the array 1. The placeholder holds the number until the list is complete.
        qsizetype entry = -1;
        if (mutableList) {
            entry = qsizetype(_objects.size());
            _objects.emplace_back();
        }
        quint32 count = 0;
        if (!getCount(count, 1))
            return false;
        QVariantList list;
        list.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            QVariant element;
            quint8 code = 0;
            if (!readValue(element, code, depth + 1))
                return false;
            list.append(element);
        }
        out = list;
        if (mutableList)
            _objects[size_t(entry)] = out;
        else
            _objects.push_back(out);
        return true;
    }

    bool readDictionary(QVariant &out, int depth, bool mutableDictionary)
    {
        if (!checkDepth(depth))
            return false;
        qsizetype entry = -1;
        if (mutableDictionary) {
            entry = qsizetype(_objects.size());
            _objects.emplace_back();
        }
        quint32 count = 0;
        // Two bytes is the least a pair can take, one for the value and one for the key.
        if (!getCount(count, 2))
            return false;
        QVariantMap map;
        for (quint32 i = 0; i < count; ++i) {
            QVariant value;
            quint8 code = 0;
            if (!readValue(value, code, depth + 1))
                return false;
            QString key;
            if (!readString(key))
                return false;
            // A repeated key replaces the earlier value, so the last pair in the archive wins.
            map.insert(key, value);
        }
        // One such key at any nesting level makes the whole archive fail, not just this
        // dictionary.
        if (map.contains(QStringLiteral("$alias")))
            return fail(ObjectGraphCoder::RefusedContentError, QStringLiteral("a \"$alias\" path is not followed"));
        out = map;
        if (mutableDictionary)
            _objects[size_t(entry)] = out;
        else
            _objects.push_back(out);
        return true;
    }

    bool readKeyedObject(QVariant &out, int depth)
    {
        if (!checkDepth(depth))
            return false;
        QString className;
        if (!readString(className))
            return false;
        // Checked before the body is read, so nothing inside an object of a refused class is
        // decoded.
        if (!allowClass(className))
            return false;
        auto object = std::make_shared<ObjectGraphObject>(className);
        for (;;) {
            QVariant value;
            quint8 code = 0;
            if (!readValue(value, code, depth + 1))
                return false;
            // The pairs have no count: a Nil code where a value is due ends the object, and no key
            // follows it.
            if (code == Nil)
                break;
            QString key;
            if (!readString(key))
                return false;
            object->insertValue(key, value);
        }
        if (!finishObject(object, out))
            return false;
        // Stores the result of finishObject(), so later references to a value class get the
        // decoded value without converting again.
        _objects.push_back(out);
        return true;
    }

    bool readClassObject(quint8 code, QVariant &out, int depth)
    {
        if (!checkDepth(depth))
            return false;
        quint32 index = 0;
        if (!getIndex(code, ClassObject8, index))
            return false;
        if (index >= _classes.size())
            return fail(ObjectGraphCoder::CorruptArchiveError, QStringLiteral("class reference %1 beyond the table").arg(index));
        // Must be a copy: values nested below may bring class definitions of their own, and
        // growing _classes would leave a reference dangling. The class name was checked against
        // the allowed set when the definition was read.
        const ClassRecord definition = _classes[index];
        // Unlike a keyed object, this form takes its number before its body, so objects nested in
        // it get higher ones.
        const size_t entry = _objects.size();
        _objects.emplace_back();
        auto object = std::make_shared<ObjectGraphObject>(definition.className);
        // There is one value per key, in the order of the definition and without key names. Nil
        // here means that the key is absent and does not end the object; the loop goes on with the
        // next key.
        for (const QString &key : definition.keys) {
            QVariant value;
            quint8 valueCode = 0;
            if (!readValue(value, valueCode, depth + 1))
                return false;
            if (valueCode != Nil)
                object->insertValue(key, value);
        }
        if (!finishObject(object, out))
            return false;
        _objects[entry] = out;
        return true;
    }

    // Reads one value and reports its type code. Callers need the code because the value alone
    // cannot distinguish a Nil from other invalid results, or a string from a mutable string.
    // After a class definition it is the code of the object that follows.
    bool readValue(QVariant &out, quint8 &code, int depth)
    {
        if (!getRaw(code))
            return false;
        switch (code) {
        case Nil:
            out = QVariant();
            return true;
        case NullObject:
            out = null();
            return true;
        case ObjectRef8:
        case ObjectRef16:
        case ObjectRef32: {
            quint32 index = 0;
            if (!getIndex(code, ObjectRef8, index))
                return false;
            if (index >= _objects.size())
                return fail(ObjectGraphCoder::CorruptArchiveError, QStringLiteral("object reference %1 beyond the table").arg(index));
            out = _objects[index];
            return true;
        }
        case StringRef8:
        case StringRef16:
        case StringRef32: {
            quint32 index = 0;
            if (!getIndex(code, StringRef8, index))
                return false;
            if (index >= _strings.size())
                return fail(ObjectGraphCoder::CorruptArchiveError, QStringLiteral("string reference %1 beyond the table").arg(index));
            out = _strings[index];
            return true;
        }
        case String: {
            QString string;
            if (!getUtf8(string))
                return false;
            // Must happen for each String code, whether it is a value, a key or a class name, to
            // keep the numbers in step with Writer::writeString().
            _strings.push_back(string);
            out = string;
            return true;
        }
        case MutableString: {
            const size_t entry = _objects.size();
            _objects.emplace_back();
            QString string;
            if (!getUtf8(string))
                return false;
            out = string;
            _objects[entry] = out;
            return true;
        }
        case Dictionary:
        case MutableDictionary:
            return readDictionary(out, depth, code == MutableDictionary);
        case Array:
        case Set:
        case OrderedSet:
        case MutableArray:
        case MutableSet:
        case MutableOrderedSet:
            // Immutable lists have codes 10 to 12 and mutable ones 25 to 27, so comparing with
            // MutableDictionary (24) separates them. Sets also become plain lists, in archive
            // order and with any duplicates kept.
            return readList(out, depth, code >= MutableDictionary);
        case True:
        case False:
            out = code == True;
            return true;
        case IntegerOne:
        case IntegerZero:
            out = qint64(code == IntegerOne ? 1 : 0);
            return true;
        case Int8: {
            qint8 value = 0;
            if (!getRaw(value))
                return false;
            out = qint64(value);
            return true;
        }
        case Int16: {
            qint16 value = 0;
            if (!getAligned(value))
                return false;
            out = qint64(value);
            return true;
        }
        case Int32: {
            qint32 value = 0;
            if (!getAligned(value))
                return false;
            out = qint64(value);
            return true;
        }
        case Int64: {
            qint64 value = 0;
            if (!getAligned(value))
                return false;
            out = value;
            return true;
        }
        case Float32: {
            float value = 0;
            if (!getAligned(value))
                return false;
            out = value;
            return true;
        }
        case Float64: {
            double value = 0;
            if (!getAligned(value))
                return false;
            out = value;
            return true;
        }
        case Data:
        case MutableData: {
            qsizetype entry = -1;
            // Only mutable data has an object number; for immutable data the entry stays -1 and
            // the table is left alone.
            if (code == MutableData) {
                entry = qsizetype(_objects.size());
                _objects.emplace_back();
            }
            quint32 length = 0;
            if (!getCount(length, 1))
                return false;
            out = QByteArray(reinterpret_cast<const char *>(_data + _pos), length);
            _pos += length;
            while (_pos % 4)
                ++_pos;
            // getCount() has covered the bytes themselves, but the padding after them may still
            // reach past the end.
            if (_pos > _size)
                return ended();
            if (entry >= 0)
                _objects[size_t(entry)] = out;
            return true;
        }
        case DateCode: {
            const size_t entry = _objects.size();
            _objects.emplace_back();
            double seconds = 0;
            if (!getAligned(seconds))
                return false;
            out = QVariant::fromValue(Date::fromTimeIntervalSince1970(seconds));
            _objects[entry] = out;
            return true;
        }
        case Coordinate: {
            const size_t entry = _objects.size();
            _objects.emplace_back();
            float latitude = 0, longitude = 0;
            if (!getAligned(latitude) || !getAligned(longitude))
                return false;
            out = QVariant::fromValue(ObjectGraphCoordinate{latitude, longitude});
            _objects[entry] = out;
            return true;
        }
        case ClassDefinition: {
            ClassRecord definition;
            // The names in a definition are plain text without a type code and do not enter the
            // string table, so they leave string numbers unchanged.
            if (!getUtf8(definition.className))
                return false;
            if (!allowClass(definition.className))
                return false;
            quint32 count = 0;
            if (!getCount(count, 1))
                return false;
            for (quint32 i = 0; i < count; ++i) {
                QString key;
                if (!getUtf8(key))
                    return false;
                definition.keys.append(key);
            }
            // Added before its object is read, so that the object can refer to it by index.
            _classes.push_back(std::move(definition));
            // The object that uses the definition follows at once.
            if (!getRaw(code))
                return false;
            if (code < ClassObject8 || code > ClassObject32)
                return fail(ObjectGraphCoder::CorruptArchiveError, QStringLiteral("a class definition not followed by its object"));
            return readClassObject(code, out, depth);
        }
        case ClassObject8:
        case ClassObject16:
        case ClassObject32:
            return readClassObject(code, out, depth);
        case KeyedObject:
            return readKeyedObject(out, depth);
        default:
            // Codes 33 to 42 and 44 fall in the gaps and are refused as content; 48 and above are
            // taken as corruption. The code byte is already consumed, hence the position minus
            // one.
            if (code > Coordinate)
                return fail(ObjectGraphCoder::CorruptArchiveError, QStringLiteral("unknown type code %1 at byte %2").arg(code).arg(_pos - 1));
            // Geometry, index sets and decimal numbers have no place in what is read here.
            return fail(ObjectGraphCoder::RefusedContentError, QStringLiteral("type code %1 is not read").arg(code));
        }
    }
};

} // namespace

// Returns an empty array on failure. The error is written only then, so a caller that reuses an
// Error must clear it first.
QByteArray ObjectGraphCoder::archivedData(const QVariant &root, Error *error)
{
    Writer writer;
    writer.writeHeader();
    if (!writer.writeValue(root, 0)) {
        if (error)
            *error = writer.error;
        return {};
    }
    writer.finishHeader();
    return writer.out;
}

// A nil root and a failed read both return an invalid QVariant; only the error tells them apart,
// and it is left untouched on success.
QVariant ObjectGraphCoder::unarchivedObject(const QByteArray &data, const QSet<QString> &allowedClasses, Error *error)
{
    Reader reader(data, allowedClasses);
    QVariant root = reader.read();
    if (!reader.error.isNull()) {
        if (error)
            *error = reader.error;
        return {};
    }
    return root;
}

// For a value to survive the round trip, the object made by toObject must carry this same class
// name, since reading looks it up by the name in the archive. Registering again replaces the entry
// for that type and that name; a type registered under a second name is still read under the
// first.
void ObjectGraphCoder::registerValueClass(const QString &className, QMetaType type,
                                          std::function<ObjectGraphObjectPtr(const QVariant &)> toObject,
                                          std::function<QVariant(const ObjectGraphObject &)> fromObject)
{
    auto &classes = valueClasses();
    QMutexLocker locker(&classes.mutex);
    ValueClass valueClass{className, std::move(toObject), std::move(fromObject)};
    classes.byType.insert(type.id(), valueClass);
    classes.byName.insert(className, valueClass);
}

} // namespace platform
