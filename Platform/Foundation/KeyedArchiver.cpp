#include "Platform/Foundation/KeyedArchiver.h"

#include "Platform/Foundation/BigEndianNumbers.h"
#include "Platform/Foundation/ChunkedArray.h"
#include "Platform/Foundation/LargeMemory.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyListUid.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QDateTime>
#include <QPointF>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace platform {

namespace {

// Nesting of objects and collections being archived on this thread, over every archiver (a
// class may archive a part of itself as data, with an archiver of its own), bounded as the
// unarchiver bounds it when reading.
thread_local int t_depth = 0;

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

double bitsDouble(quint64 bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The entry number of each object archived, by its address: a table with open addressing in
// one block, as an archive of a million objects looks up each of them once and a table of
// nodes would allocate and scatter them.
class ObjectNumbers
{
public:
    ObjectNumbers() { resize(64); }

    // The entry number of the object, with a place for it made when it has none yet: 0 then,
    // which no object takes ("$null" is entry 0).
    quint64 &operator[](const Object *object)
    {
        Slot *slot = find(object);
        if (slot->object)
            return slot->number;
        if ((_count + 1) * 4 > _slots.size() * 3) {
            resize(_slots.size() * 2);
            slot = find(object);
        }
        ++_count;
        slot->object = object;
        return slot->number;
    }

    void prefetch(const Object *object) const { __builtin_prefetch(&_slots[slotIndex(object)]); }

    // Room for `more` further objects without growing on the way.
    void reserve(size_t more)
    {
        const size_t needed = (_count + more) * 4 / 3 + 1;
        if (needed > _slots.size())
            resize(std::max(needed, _slots.size() * 2));
    }

private:
    struct Slot
    {
        const Object *object = nullptr;
        quint64 number = 0;
    };

    // The object's slot, or the free slot where it goes. The size need not be a power of two:
    // the high half of the product of the mixed address and the size picks the slot.
    size_t slotIndex(const Object *object) const
    {
        const quint64 mixed = (quint64(quintptr(object)) >> 4) * 0x9E3779B97F4A7C15ULL;
        return size_t((unsigned __int128)mixed * _slots.size() >> 64);
    }

    Slot *find(const Object *object)
    {
        size_t i = slotIndex(object);
        for (;;) {
            Slot &slot = _slots[i];
            if (slot.object == object || !slot.object)
                return &slot;
            if (++i == _slots.size())
                i = 0;
        }
    }

    void resize(size_t size)
    {
        std::vector<Slot, LargeMemoryAllocator<Slot>> old(size);
        old.swap(_slots);
        for (const Slot &slot : old)
            if (slot.object)
                *find(slot.object) = slot;
    }

    std::vector<Slot, LargeMemoryAllocator<Slot>> _slots;
    size_t _count = 0;
};

} // namespace

// A value in a record: a reference, a scalar stored in place, a string (class names and point
// texts), or a list of references or of strings.
struct KeyedArchiver::Value
{
    enum Kind : quint8 { Uid, Int, UInt, Real, Float, Bool, String, UidList, StringList };
    Kind kind = Uid;
    quint64 bits = 0; // the UID, the integer, the real's bits, the string or list number
};

struct KeyedArchiver::State
{
    // An entry of "$objects". Entries and fields are kept small: an archive of a million
    // objects holds millions of them, and on first use every page of them costs a fault.
    struct Entry
    {
        enum Kind : quint8 { String, Int, UInt, Real, Float, Bool, Data, Record };
        Entry() = default;
        Entry(Kind k, quint64 b) : bits(b), kind(k) {}
        quint64 bits = 0;      // the scalar, the string or data number; where a record's fields start in `fieldBytes`
        qint32 count = 0;      // a record's fields
        Kind kind = Record;
    };
    static_assert(sizeof(Entry) == 16);
    struct Field
    {
        Field() = default;
        Field(qint32 k, Value v) : bits(v.bits), key(k), kind(v.kind) {}
        Value value() const { return {kind, bits}; }
        quint64 bits = 0;           // the value's
        qint32 key = 0;             // string number
        Value::Kind kind = Value::Uid; // the value's
    };
    static_assert(sizeof(Field) == 16);
    // A record's fields are kept as bytes, most of them a few each instead of 16: a byte of
    // the value's kind and the key (the key in a number of its own from 15 on), then the
    // value, reals in their 8 bytes and other numbers in 7-bit groups (signed ones zigzagged).
    static constexpr size_t MostFieldBytes = 1 + 5 + 10;
    static char *putGroups(char *p, quint64 value)
    {
        while (value >= 0x80) {
            *p++ = char(value | 0x80);
            value >>= 7;
        }
        *p++ = char(value);
        return p;
    }
    static const char *getGroups(const char *p, quint64 *value)
    {
        quint64 result = 0;
        for (unsigned shift = 0;; shift += 7) {
            const auto byte = quint8(*p++);
            result |= quint64(byte & 0x7F) << shift;
            if (byte < 0x80)
                break;
        }
        *value = result;
        return p;
    }
    static char *putField(char *p, const Field &field)
    {
        const bool shortKey = field.key < 15;
        *p++ = char(quint8(field.kind) | quint8((shortKey ? field.key : 15) << 4));
        if (!shortKey)
            p = putGroups(p, quint64(field.key));
        switch (field.kind) {
        case Value::Real:
        case Value::Float:
            std::memcpy(p, &field.bits, 8);
            return p + 8;
        case Value::Int:
            return putGroups(p, (field.bits << 1) ^ quint64(qint64(field.bits) >> 63));
        default:
            return putGroups(p, field.bits);
        }
    }
    // Reads the fields of a record one after the other.
    class FieldReader
    {
    public:
        explicit FieldReader(const char *p) : _p(p) {}
        Field next()
        {
            const auto header = quint8(*_p++);
            Field field;
            field.kind = Value::Kind(header & 0x0F);
            quint64 key = header >> 4;
            if (key == 15)
                _p = getGroups(_p, &key);
            field.key = qint32(key);
            switch (field.kind) {
            case Value::Real:
            case Value::Float:
                std::memcpy(&field.bits, _p, 8);
                _p += 8;
                break;
            case Value::Int: {
                quint64 zigzag;
                _p = getGroups(_p, &zigzag);
                field.bits = (zigzag >> 1) ^ (0 - (zigzag & 1));
                break;
            }
            default:
                _p = getGroups(_p, &field.bits);
                break;
            }
            return field;
        }

    private:
        const char *_p;
    };
    struct Range
    {
        qint64 start;
        qint64 count;
    };
    struct NumberKey
    {
        int kind;
        quint64 bits;
        friend bool operator==(const NumberKey &, const NumberKey &) = default;
        // The bits of nearby reals differ in a few middle bits only; a full mix spreads them
        // over the buckets.
        friend size_t qHash(const NumberKey &key, size_t seed = 0)
        {
            quint64 h = key.bits ^ (quint64(key.kind) << 56) ^ seed;
            h ^= h >> 33;
            h *= 0xff51afd7ed558ccdULL;
            h ^= h >> 33;
            h *= 0xc4ceb9fe1a85ec53ULL;
            h ^= h >> 33;
            return size_t(h);
        }
    };

    ChunkedArray<Entry> entries;
    ChunkedArray<char> fieldBytes;
    // The records being filled, innermost last; the first is "$top". Buffers are reused.
    std::vector<std::vector<Field>> frames;
    size_t frameDepth = 0;
    std::vector<QString> strings;
    QHash<QString, qint32> stringNumbers;
    std::vector<QByteArray> datas;
    ChunkedArray<quint32> listItems; // UIDs and string numbers of lists, each list in one run
    std::vector<Range> lists;

    ObjectNumbers objectUids;
    // Keeps every archived object alive while the archiver runs, so that an address is never
    // reused by another object within one archive. Objects of a list are not in it: the list,
    // kept below, holds them.
    std::vector<ObjectPtr> archivedObjects;
    // The same for lists and dictionaries, by where their contents are stored.
    QHash<PropertyListValue::ContainerStorage, quint64> containerUids;
    std::vector<QVariant> archivedContainers;
    QHash<qint32, quint64> stringUids;
    QHash<NumberKey, quint64> numberUids;
    QHash<QString, quint64> classUids;
    // The class of the object archived last, which a long list of objects of one class meets
    // again and again: found without hashing its name.
    const ClassInfo *lastClass = nullptr;
    quint64 lastClassUid = 0;
    quint64 nullUid = 0;

    // Keys come again and again from the same literals: a small cache by where the characters
    // of a text lie finds them without hashing the text. A hit is checked against the text
    // itself, so characters that have moved or changed only miss.
    struct RecentString
    {
        const QChar *characters = nullptr;
        qint32 number = -1;
    };
    std::array<RecentString, 64> recentStrings{};

    qint32 string(const QString &text)
    {
        RecentString &recent = recentStrings[(quintptr(text.constData()) >> 3) % recentStrings.size()];
        if (recent.characters == text.constData() && recent.number >= 0 && strings[size_t(recent.number)] == text)
            return recent.number;
        qint32 number;
        const auto it = stringNumbers.constFind(text);
        if (it != stringNumbers.cend()) {
            number = *it;
        } else {
            strings.push_back(text);
            number = qint32(strings.size() - 1);
            stringNumbers.insert(text, number);
        }
        recent = {text.constData(), number};
        return number;
    }

    // Room for `more` further objects in the table that grows by one per object, so that a
    // large list does not rehash and copy it again and again; grows at least twofold.
    void reserveObjects(size_t more) { objectUids.reserve(more); }

    quint64 addEntry(Entry entry)
    {
        entries.push_back(entry);
        return quint64(entries.size() - 1);
    }

    // Items are kept in 32 bits: an archive with more entries than that fails in the writer,
    // which checks the number of objects before it reads a list.
    template<typename Items>
    quint64 list(Value::Kind, const Items &items)
    {
        const size_t count = items.size();
        quint32 *run = count ? listItems.reserveRun(count) : nullptr;
        lists.push_back({qint64(listItems.size()), qint64(count)});
        for (const auto item : items)
            *run++ = quint32(item);
        listItems.commit(count);
        return quint64(lists.size() - 1);
    }

    std::vector<Field> &pushFrame()
    {
        if (frames.size() <= frameDepth)
            frames.emplace_back();
        std::vector<Field> &frame = frames[frameDepth++];
        frame.clear();
        return frame;
    }

    // Ends the innermost record and stores it at the entry.
    void popFrame(quint64 uid)
    {
        std::vector<Field> &frame = frames[--frameDepth];
        Entry &entry = entries[size_t(uid)];
        char *start = fieldBytes.reserveRun(frame.size() * MostFieldBytes);
        entry.kind = Entry::Record;
        entry.bits = quint64(fieldBytes.size());
        entry.count = qint32(frame.size());
        char *p = start;
        for (const Field &field : frame)
            p = putField(p, field);
        fieldBytes.commit(size_t(p - start));
    }

    std::vector<Field> &currentFrame() { return frames[frameDepth - 1]; }
};

// Writes the archive as a binary property list ("bplist00") from the compact form: every
// object is numbered in the order it is first needed, then written in that order. Equal
// strings, numbers and references are written once; references and offsets take the fewest
// bytes that hold them.
//
// The archive is walked twice in the same order. The first walk numbers what can be shared
// (strings, small numbers, references, entries, lists) and adds up the size; the second
// writes every object where the walk meets it first, into an output of exactly that size
// whose offset table fills as the objects go in. Nothing is kept per object or per field in
// between, which on archives of millions of objects is most of the memory a save would touch:
// the second walk knows an object is new where its number is the next one, and counts again
// the numbers that are never shared (reals, larger integers).
class KeyedArchiver::Writer
{
    // Numbers of entries and of values in place share their kinds, so that equal numbers
    // become one object of the property list.
    static_assert(int(State::Entry::Int) == int(Value::Int) && int(State::Entry::UInt) == int(Value::UInt)
                  && int(State::Entry::Real) == int(Value::Real) && int(State::Entry::Float) == int(Value::Float)
                  && int(State::Entry::Bool) == int(Value::Bool));

public:
    Writer(const State &state, qint64 maximumSize)
        : _state(state)
        , _maximumSize(quint64(std::max<qint64>(maximumSize, 0)))
    {
    }

    // The archive, or an empty QByteArray when it would take more than the most bytes.
    QByteArray write(const std::vector<State::Field> &top)
    {
        _stringObject.assign(_state.strings.size(), None);
        _uidObject.assign(_state.entries.size(), None);
        _entryObject.assign(_state.entries.size(), None);
        _listObject.assign(_state.lists.size(), None);
        _archiverKey = internString(QStringLiteral("$archiver"));
        _archiverValue = internString(QStringLiteral("NSKeyedArchiver"));
        _versionKey = internString(QStringLiteral("$version"));
        _topKey = internString(QStringLiteral("$top"));
        _objectsKey = internString(QStringLiteral("$objects"));

        walk<Pass::Number>(top);
        const quint64 count = _next;
        // Object numbers are kept in 32 bits: more objects would take tens of gigabytes.
        if (count >= None)
            return {};
        _output.refSize = bytesFor(count - 1);
        const quint64 tableOffset = HeaderSize + _measure.bytes + _measure.references * _output.refSize;
        _offsetSize = bytesFor(tableOffset);
        const quint64 size = tableOffset + count * _offsetSize + TrailerSize;
        if (size > _maximumSize)
            return {};

        QByteArray out = LargeMemory::uninitializedByteArray(qsizetype(size));
        _begin = out.data();
        _output.p = _begin;
        _output.put("bplist00", HeaderSize);
        _offsetEntry = _begin + tableOffset;
        walk<Pass::Write>(top);
        Q_ASSERT(quint64(_output.p - _begin) == tableOffset && _next == count);

        _output.p = _offsetEntry;
        for (int i = 0; i < 6; ++i)
            _output.put(char(0));
        _output.put(char(_offsetSize));
        _output.put(char(_output.refSize));
        _output.putUnsigned(count, 8);
        _output.putUnsigned(_rootObject, 8);
        _output.putUnsigned(tableOffset, 8);
        Q_ASSERT(quint64(_output.p - _begin) == size);
        return out;
    }

private:
    // Number: gives numbers and measures. Write: writes each object where Number numbered
    // it. Follow: only counts along, to find the numbers of a record's values, which the walk
    // gives after all entries while the record itself is written among them.
    enum class Pass { Number, Write, Follow };

    static constexpr quint32 None = 0xFFFFFFFFu;
    static constexpr quint64 HeaderSize = 8; // "bplist00"
    static constexpr quint64 TrailerSize = 32;

    // Adds up the bytes an object takes, its references apart (their size depends on the
    // number of objects, known only at the end).
    struct Measure
    {
        quint64 bytes = 0;
        quint64 references = 0;
        void put(char) { ++bytes; }
        void put(const char *, size_t size) { bytes += size; }
        void putUnsigned(quint64, unsigned byteCount) { bytes += byteCount; }
        void putReference(quint64) { ++references; }
    };

    struct Output
    {
        char *p = nullptr;
        unsigned refSize = 1;
        void put(char byte) { *p++ = byte; }
        void put(const char *bytes, size_t size)
        {
            std::memcpy(p, bytes, size);
            p += size;
        }
        void putUnsigned(quint64 value, unsigned byteCount) { p = putBigEndian(p, value, byteCount); }
        void putReference(quint64 object) { putUnsigned(object, refSize); }
    };

    qint32 internString(const QString &text)
    {
        const auto it = _state.stringNumbers.constFind(text);
        if (it != _state.stringNumbers.cend())
            return *it;
        // Strings only the layout uses get numbers after the archive's own.
        const auto extra = _extraStrings.constFind(text);
        if (extra != _extraStrings.cend())
            return *extra;
        const qint32 number = qint32(_state.strings.size() + _extra.size());
        _extra.push_back(text);
        _extraStrings.insert(text, number);
        _stringObject.push_back(None);
        return number;
    }

    const QString &stringText(qint32 number) const
    {
        return size_t(number) < _state.strings.size() ? _state.strings[size_t(number)]
                                                       : _extra[size_t(number) - _state.strings.size()];
    }

    // Whether the walk meets the object for the first time here, where it gets (Number) or
    // has (Write, Follow) the next number.
    template<Pass P>
    static bool isNew(quint32 &object, quint64 &next)
    {
        if constexpr (P == Pass::Number) {
            if (object != None)
                return false;
            object = quint32(next++);
            return true;
        } else {
            if (object != next)
                return false;
            ++next;
            return true;
        }
    }

    // Measures or writes an object just numbered; `layout` puts its bytes.
    template<Pass P, typename Layout>
    void produce(const Layout &layout)
    {
        if constexpr (P == Pass::Number) {
            layout(_measure);
        } else if constexpr (P == Pass::Write) {
            _offsetEntry = putBigEndian(_offsetEntry, quint64(_output.p - _begin), _offsetSize);
            layout(_output);
        }
    }

    // An object never shared: the next number.
    template<Pass P, typename Layout>
    quint32 newObject(quint64 &next, const Layout &layout)
    {
        const quint32 object = quint32(next++);
        produce<P>(layout);
        return object;
    }

    template<Pass P>
    quint32 stringObject(qint32 string, quint64 &next)
    {
        quint32 &object = _stringObject[size_t(string)];
        if (isNew<P>(object, next))
            produce<P>([&](auto &out) { writeString(out, stringText(string)); });
        return object;
    }

    template<Pass P>
    quint32 numberObject(int kind, quint64 bits, quint64 &next)
    {
        const auto layout = [&](auto &out) { writeNumber(out, kind, bits); };
        // Booleans and small integers (versions, flags, counts) are shared; other numbers
        // rarely repeat and are written as they come, which spares a lookup per number in
        // archives of millions.
        const bool small = kind == Value::Bool || ((kind == Value::Int || kind == Value::UInt) && bits < 256);
        if (!small)
            return newObject<P>(next, layout);
        quint32 &object = _smallNumbers[kind == Value::Bool ? 256 + bits : bits];
        if (isNew<P>(object, next))
            produce<P>(layout);
        return object;
    }

    // The entries of "$objects" are referred to by UIDs, each an object of its own, shared by
    // every reference to the same entry.
    template<Pass P>
    quint32 referenceObject(quint64 uid, quint64 &next)
    {
        quint32 &object = _uidObject[size_t(uid)];
        if (isNew<P>(object, next))
            produce<P>([&](auto &out) {
                const unsigned bytes = bytesFor(uid);
                out.put(char(0x80 | (bytes - 1)));
                out.putUnsigned(uid, bytes);
            });
        return object;
    }

    template<Pass P>
    quint32 listObject(Value::Kind kind, quint64 list, quint64 &next)
    {
        quint32 &object = _listObject[size_t(list)];
        if (!isNew<P>(object, next))
            return object;
        const State::Range range = _state.lists[size_t(list)];
        const quint32 *elements = range.count ? &_state.listItems[size_t(range.start)] : nullptr;
        // Its elements are numbered after the list; when it is written they all have numbers.
        produce<P>([&](auto &out) {
            writeMarker(out, 0xA0, quint64(range.count));
            for (qint64 i = 0; i < range.count; ++i) {
                const quint32 element = elements[i];
                out.putReference(kind == Value::UidList ? _uidObject[element] : _stringObject[element]);
            }
        });
        for (qint64 i = 0; i < range.count; ++i) {
            const quint32 element = elements[i];
            if (kind == Value::UidList)
                referenceObject<P>(element, next);
            else
                stringObject<P>(qint32(element), next);
        }
        return object;
    }

    template<Pass P>
    quint32 valueObject(const Value &value, quint64 &next)
    {
        switch (value.kind) {
        case Value::Uid:
            return referenceObject<P>(value.bits, next);
        case Value::String:
            return stringObject<P>(qint32(value.bits), next);
        case Value::UidList:
        case Value::StringList:
            return listObject<P>(value.kind, value.bits, next);
        default:
            return numberObject<P>(value.kind, value.bits, next);
        }
    }

    // The key of a field, then its value; answers the value's object.
    template<Pass P>
    quint32 fieldObject(const State::Field &field, quint64 &next)
    {
        stringObject<P>(field.key, next);
        return valueObject<P>(field.value(), next);
    }

    // A record or data entry; the other entries are strings and numbers shared with the rest.
    template<Pass P>
    void entryObject(size_t uid)
    {
        const State::Entry &entry = _state.entries[uid];
        quint32 object;
        switch (entry.kind) {
        case State::Entry::String:
            object = stringObject<P>(qint32(entry.bits), _next);
            break;
        case State::Entry::Int:
        case State::Entry::UInt:
        case State::Entry::Real:
        case State::Entry::Float:
        case State::Entry::Bool:
            object = numberObject<P>(entry.kind, entry.bits, _next);
            break;
        case State::Entry::Data:
            object = newObject<P>(_next, [&](auto &out) {
                const QByteArray &data = _state.datas[size_t(entry.bits)];
                writeMarker(out, 0x40, quint64(data.size()));
                out.put(data.constData(), size_t(data.size()));
            });
            break;
        case State::Entry::Record:
        default:
            object = newObject<P>(_next, [&](auto &out) { writeRecord(out, entry); });
            break;
        }
        if constexpr (P == Pass::Number)
            _entryObject[uid] = object;
        Q_ASSERT(_entryObject[uid] == object);
    }

    template<typename Out>
    void writeRecord(Out &out, const State::Entry &entry)
    {
        const auto count = size_t(entry.count);
        writeMarker(out, 0xD0, count);
        if constexpr (std::is_same_v<Out, Measure>) {
            out.references += 2 * count;
        } else {
            // The values' numbers come later in the walk: follow it from where it will be.
            _keys.resize(count);
            _values.resize(count);
            State::FieldReader fields(&_state.fieldBytes[size_t(entry.bits)]);
            for (size_t f = 0; f < count; ++f) {
                const State::Field field = fields.next();
                _keys[f] = _stringObject[size_t(field.key)];
                _values[f] = fieldObject<Pass::Follow>(field, _fieldNext);
            }
            for (size_t f = 0; f < count; ++f)
                out.putReference(_keys[f]);
            for (size_t f = 0; f < count; ++f)
                out.putReference(_values[f]);
        }
    }

    // The whole archive in numbering order: the top dictionary, its keys and strings, the
    // objects array, the top record and its values, the entries in order and then the
    // records' keys and values, record by record.
    template<Pass P>
    void walk(const std::vector<State::Field> &top)
    {
        _next = 0;
        // The top record's values are numbered after it; the first walk measures it with room
        // for them.
        if constexpr (P == Pass::Number)
            _topValueObjects.assign(top.size(), None);
        _rootObject = newObject<P>(_next, [&](auto &out) {
            writeMarker(out, 0xD0, 4);
            for (const qint32 key : {_archiverKey, _objectsKey, _topKey, _versionKey, _archiverValue})
                out.putReference(_stringObject[size_t(key)]);
            out.putReference(_objectsArrayObject);
            out.putReference(_topRecordObject);
            out.putReference(_versionObject);
        });
        for (const qint32 key : {_archiverKey, _objectsKey, _topKey, _versionKey, _archiverValue})
            stringObject<P>(key, _next);
        _objectsArrayObject = newObject<P>(_next, [&](auto &out) {
            writeMarker(out, 0xA0, _state.entries.size());
            for (size_t uid = 0; uid < _state.entries.size(); ++uid)
                out.putReference(_entryObject[uid]);
        });
        _topRecordObject = newObject<P>(_next, [&](auto &out) {
            writeMarker(out, 0xD0, top.size());
            for (const State::Field &field : top)
                out.putReference(_stringObject[size_t(field.key)]);
            for (const quint32 value : _topValueObjects)
                out.putReference(value);
        });
        _versionObject = numberObject<P>(Value::Int, 100000, _next);
        for (size_t i = 0; i < top.size(); ++i) {
            const quint32 value = fieldObject<P>(top[i], _next);
            if constexpr (P == Pass::Number)
                _topValueObjects[i] = value;
        }

        const size_t entryCount = _state.entries.size();
        if constexpr (P == Pass::Write)
            _fieldNext = _recordsStart;
        for (size_t uid = 0; uid < entryCount; ++uid)
            entryObject<P>(uid);
        if constexpr (P == Pass::Number)
            _recordsStart = _next;
        Q_ASSERT(_next == _recordsStart);
        for (size_t uid = 0; uid < entryCount; ++uid) {
            const State::Entry &entry = _state.entries[uid];
            if (entry.kind != State::Entry::Record)
                continue;
            State::FieldReader fields(&_state.fieldBytes[size_t(entry.bits)]);
            for (qint32 f = 0; f < entry.count; ++f)
                fieldObject<P>(fields.next(), _next);
        }
        Q_ASSERT(P != Pass::Write || _fieldNext == _next);
    }

    template<typename Out>
    static void writeMarker(Out &out, unsigned char high, quint64 count)
    {
        if (count < 15) {
            out.put(char(high | count));
            return;
        }
        out.put(char(high | 0x0F));
        writeInteger(out, count);
    }

    template<typename Out>
    static void writeInteger(Out &out, quint64 value)
    {
        const unsigned bytes = bytesFor(value);
        out.put(char(0x10 | (bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3)));
        out.putUnsigned(value, bytes);
    }

    template<typename Out>
    static void writeString(Out &out, const QString &text)
    {
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0x7F; });
        if (ascii) {
            writeMarker(out, 0x50, quint64(text.size()));
            for (QChar c : text)
                out.put(char(c.unicode()));
            return;
        }
        writeMarker(out, 0x60, quint64(text.size()));
        for (QChar c : text)
            out.putUnsigned(c.unicode(), 2);
    }

    template<typename Out>
    static void writeNumber(Out &out, int kind, quint64 bits)
    {
        switch (kind) {
        case Value::Int:
            if (qint64(bits) < 0) {
                out.put(char(0x13));
                out.putUnsigned(bits, 8);
            } else {
                writeInteger(out, bits);
            }
            return;
        case Value::UInt:
            if (bits > quint64(std::numeric_limits<qint64>::max())) {
                out.put(char(0x14));
                out.putUnsigned(0, 8);
                out.putUnsigned(bits, 8);
            } else {
                writeInteger(out, bits);
            }
            return;
        case Value::Real:
            out.put(char(0x23));
            out.putUnsigned(bits, 8);
            return;
        case Value::Float: {
            const float f = float(bitsDouble(bits));
            quint32 floatBits;
            std::memcpy(&floatBits, &f, sizeof floatBits);
            out.put(char(0x22));
            out.putUnsigned(floatBits, 4);
            return;
        }
        case Value::Bool:
            out.put(char(bits ? 0x09 : 0x08));
            return;
        default:
            return;
        }
    }

    const State &_state;
    const quint64 _maximumSize;
    // The object of each string, reference, entry, list and small number, once numbered.
    using Table = std::vector<quint32, LargeMemoryAllocator<quint32>>;
    Table _stringObject;
    Table _uidObject;
    Table _entryObject;
    Table _listObject;
    std::vector<quint32> _smallNumbers = std::vector<quint32>(258, None);
    std::vector<quint32> _topValueObjects;
    std::vector<quint32> _keys; // of the record being written
    std::vector<quint32> _values;
    std::vector<QString> _extra;
    QHash<QString, qint32> _extraStrings;
    qint32 _archiverKey = 0;
    qint32 _archiverValue = 0;
    qint32 _versionKey = 0;
    qint32 _topKey = 0;
    qint32 _objectsKey = 0;
    quint32 _rootObject = 0;
    quint32 _objectsArrayObject = 0;
    quint32 _topRecordObject = 0;
    quint32 _versionObject = 0;
    quint64 _next = 0;         // the number the walk gives next
    quint64 _recordsStart = 0; // the first number given after the entries
    quint64 _fieldNext = 0;    // Follow's next number
    Measure _measure;
    Output _output;
    unsigned _offsetSize = 1;
    char *_begin = nullptr;
    char *_offsetEntry = nullptr;
};

KeyedArchiver::KeyedArchiver()
    : _state(std::make_unique<State>())
{
    _state->addEntry({State::Entry::String, quint64(_state->string(QStringLiteral("$null")))});
    _state->pushFrame();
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

void KeyedArchiver::addField(const QString &key, const Value &value)
{
    _state->currentFrame().push_back({_state->string(key), value});
}

quint64 KeyedArchiver::builtinClassReference(const QString &className)
{
    const auto it = _state->classUids.constFind(className);
    if (it != _state->classUids.cend())
        return *it;
    const quint64 uid = _state->addEntry({});
    std::vector<State::Field> &record = _state->pushFrame();
    const std::array<qint32, 2> names{_state->string(className), _state->string(QStringLiteral("NSObject"))};
    const quint64 chain = _state->list(Value::StringList, names);
    record.push_back({_state->string(QStringLiteral("$classname")), {Value::String, quint64(_state->string(className))}});
    record.push_back({_state->string(QStringLiteral("$classes")), {Value::StringList, chain}});
    _state->popFrame(uid);
    _state->classUids.insert(className, uid);
    return uid;
}

quint64 KeyedArchiver::classReference(const ClassInfo &cls)
{
    if (_state->lastClass == &cls)
        return _state->lastClassUid;
    const auto it = _state->classUids.constFind(cls.name());
    if (it != _state->classUids.cend()) {
        _state->lastClass = &cls;
        _state->lastClassUid = *it;
        return *it;
    }
    std::vector<quint64> chain;
    for (const ClassInfo *c : cls.classChain())
        chain.push_back(quint64(_state->string(classNameForClass(*c))));
    const quint64 uid = _state->addEntry({});
    const quint64 list = _state->list(Value::StringList, chain);
    std::vector<State::Field> &record = _state->pushFrame();
    record.push_back({_state->string(QStringLiteral("$classname")), {Value::String, chain.front()}});
    record.push_back({_state->string(QStringLiteral("$classes")), {Value::StringList, list}});
    _state->popFrame(uid);
    _state->classUids.insert(cls.name(), uid);
    return uid;
}

quint64 KeyedArchiver::objectReference(const ObjectPtr &object, bool heldByList)
{
    // One lookup finds the object or makes its place: 0 until it is archived, as no object
    // takes entry 0 ("$null").
    quint64 &known = _state->objectUids[object.get()];
    if (known != 0)
        return known;
    const ClassInfo &cls = object->objectClass();
    const auto *coding = dynamic_cast<const Coding *>(object.get());
    if (!coding) {
        fail(QStringLiteral("objects of class %1 cannot be archived: the class does not encode itself").arg(cls.name()));
        return 0;
    }
    // The object has its number before its keys are written, so references back to it from
    // within (cycles) find it. Its class record comes after its contents.
    // Set before encoding, which adds further objects to the table and may move its entries.
    const quint64 uid = _state->addEntry({});
    known = uid;
    if (!heldByList)
        _state->archivedObjects.push_back(object);
    _state->pushFrame();
    coding->encodeWithCoder(*this);
    const quint64 classUid = classReference(cls);
    _state->currentFrame().push_back({_state->string(QStringLiteral("$class")), {Value::Uid, classUid}});
    _state->popFrame(uid);
    return uid;
}

KeyedArchiver::Value KeyedArchiver::reference(const QVariant &value)
{
    const Value nil{Value::Uid, 0};
    if (!_error.isNull() || !value.isValid())
        return nil;
    // Objects and collections count towards the nesting depth; plain values and records
    // without contents do not, as when reading.
    const QMetaType type = value.metaType();
    const bool nests = type.id() == QMetaType::QVariantList || type.id() == QMetaType::QStringList
                       || type.id() == QMetaType::QVariantMap || type.id() == QMetaType::QVariantHash
                       || type == QMetaType::fromType<OrderedDictionary>() || type == QMetaType::fromType<ObjectPtr>()
                       || type == QMetaType::fromType<ObjectList>();
    if (nests && t_depth >= KeyedUnarchiver::MaximumDepth) {
        fail(QStringLiteral("objects nested deeper than %1").arg(KeyedUnarchiver::MaximumDepth));
        return nil;
    }
    struct DepthGuard
    {
        bool counted;
        explicit DepthGuard(bool c) : counted(c) { t_depth += counted; }
        ~DepthGuard() { t_depth -= counted; }
    } guard(nests);

    // A list or dictionary that several places share is archived once and referred to from
    // each, as an object is: an archive a few hundred bytes long that refers ten times to the
    // level below, thirty levels deep, reads as such shared lists and must not unfold into
    // 10^30 records when it is archived again.
    PropertyListValue::ContainerStorage storage;
    if (nests && type != QMetaType::fromType<ObjectPtr>()) {
        if (type == QMetaType::fromType<ObjectList>()) {
            const auto *objects = static_cast<const ObjectList *>(value.constData());
            if (!objects->isEmpty())
                storage = {objects->constData(), nullptr};
        } else {
            storage = PropertyListValue::containerStorage(value);
        }
    }
    if (storage) {
        const auto known = _state->containerUids.constFind(storage);
        if (known != _state->containerUids.cend())
            return {Value::Uid, *known};
    }
    const Value archived = archiveValue(value);
    if (storage && _error.isNull()) {
        _state->containerUids.insert(storage, archived.bits);
        _state->archivedContainers.push_back(value);
    }
    return archived;
}

KeyedArchiver::Value KeyedArchiver::archiveValue(const QVariant &value)
{
    const Value nil{Value::Uid, 0};
    const QMetaType type = value.metaType();
    State &s = *_state;
    auto uid = [](quint64 index) { return Value{Value::Uid, index}; };
    auto numberEntry = [&](State::Entry::Kind kind, quint64 bits) {
        const State::NumberKey key{int(kind), bits};
        const auto it = s.numberUids.constFind(key);
        if (it != s.numberUids.cend())
            return uid(*it);
        const quint64 index = s.addEntry({kind, bits});
        s.numberUids.insert(key, index);
        return uid(index);
    };
    // A record of one of the platform's classes; its fields are given as they go in.
    auto record = [&](const QString &className, std::initializer_list<std::pair<QString, Value>> fields) {
        const quint64 index = s.addEntry({});
        // The class record first: making it takes a frame of its own.
        const quint64 classUid = builtinClassReference(className);
        std::vector<State::Field> &frame = s.pushFrame();
        for (const auto &[key, field] : fields)
            frame.push_back({s.string(key), field});
        frame.push_back({s.string(QStringLiteral("$class")), uid(classUid)});
        s.popFrame(index);
        return uid(index);
    };
    auto array = [&](const auto &uids) {
        return record(QStringLiteral("NSArray"), {{QStringLiteral("NS.objects"), {Value::UidList, s.list(Value::UidList, uids)}}});
    };

    switch (type.id()) {
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isNull())
            return nil;
        const qint32 number = s.string(text);
        const auto it = s.stringUids.constFind(number);
        if (it != s.stringUids.cend())
            return uid(*it);
        const quint64 index = s.addEntry({State::Entry::String, quint64(number)});
        s.stringUids.insert(number, index);
        return uid(index);
    }
    case QMetaType::Bool:
        return numberEntry(State::Entry::Bool, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
        return numberEntry(State::Entry::Int, quint64(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return numberEntry(State::Entry::UInt, value.toULongLong());
    case QMetaType::Double:
        return numberEntry(State::Entry::Real, doubleBits(value.toDouble()));
    case QMetaType::Float:
        return numberEntry(State::Entry::Float, doubleBits(double(value.toFloat())));
    case QMetaType::QByteArray:
        s.datas.push_back(value.toByteArray());
        return uid(s.addEntry({State::Entry::Data, quint64(s.datas.size() - 1)}));
    case QMetaType::QDateTime:
        return record(QStringLiteral("NSDate"),
                      {{QStringLiteral("NS.time"),
                        {Value::Real, doubleBits(Date::fromDateTime(value.toDateTime()).timeIntervalSinceReferenceDate())}}});
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // Elements first, as their numbers go into the array's record.
        const QVariantList elements = value.toList();
        std::vector<quint64> uids;
        uids.reserve(size_t(elements.size()));
        for (const QVariant &element : elements)
            uids.push_back(reference(element).bits);
        return array(uids);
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
        return archiveValue(QVariant::fromValue(OrderedDictionary::fromMap(map)));
    }
    case QMetaType::QPointF:
    case QMetaType::QPoint: {
        const QPointF point = value.toPointF();
        return record(QStringLiteral("NSValue"),
                      {{QStringLiteral("NS.pointval"),
                        {Value::String, quint64(s.string(QString::asprintf("{%.17g, %.17g}", point.x(), point.y())))}},
                       {QStringLiteral("NS.special"), {Value::Int, 1}}});
    }
    default:
        break;
    }
    if (type == QMetaType::fromType<ObjectPtr>()) {
        const ObjectPtr object = value.value<ObjectPtr>();
        return object ? uid(objectReference(object)) : nil;
    }
    if (type == QMetaType::fromType<ObjectList>()) {
        const ObjectList objects = value.value<ObjectList>();
        s.reserveObjects(size_t(objects.size()));
        std::vector<quint32, LargeMemoryAllocator<quint32>> uids;
        uids.reserve(size_t(objects.size()));
        for (qsizetype i = 0; i < objects.size(); ++i) {
            // The table's slot of the next object is a miss in the cache in a large list;
            // fetched while this one is encoded, it is there when needed.
            if (i + 1 < objects.size())
                s.objectUids.prefetch(objects[i + 1].get());
            const ObjectPtr &object = objects[i];
            uids.push_back(object ? objectReference(object, true) : 0);
        }
        return array(uids);
    }
    if (type == QMetaType::fromType<OrderedDictionary>()) {
        const auto dictionary = value.value<OrderedDictionary>();
        std::vector<quint64> keys, objects;
        keys.reserve(size_t(dictionary.size()));
        objects.reserve(size_t(dictionary.size()));
        for (qsizetype i = 0; i < dictionary.size(); ++i) {
            keys.push_back(reference(dictionary.keyAt(i)).bits);
            objects.push_back(reference(dictionary.valueAt(i)).bits);
        }
        const quint64 keyList = s.list(Value::UidList, keys);
        const quint64 objectList = s.list(Value::UidList, objects);
        return record(QStringLiteral("NSDictionary"), {{QStringLiteral("NS.keys"), {Value::UidList, keyList}},
                                                       {QStringLiteral("NS.objects"), {Value::UidList, objectList}}});
    }
    if (type == QMetaType::fromType<Date>())
        return record(QStringLiteral("NSDate"),
                      {{QStringLiteral("NS.time"), {Value::Real, doubleBits(value.value<Date>().timeIntervalSinceReferenceDate())}}});
    if (type == QMetaType::fromType<Null>()) {
        if (s.nullUid == 0)
            s.nullUid = record(QStringLiteral("NSNull"), {}).bits;
        return uid(s.nullUid);
    }
    fail(QStringLiteral("a value of type %1 cannot be archived").arg(QString::fromLatin1(type.name())));
    return nil;
}

void KeyedArchiver::encodeObjectForKey(const QVariant &object, const QString &key)
{
    const Value value = reference(object);
    addField(key, value);
}

void KeyedArchiver::encodeBoolForKey(bool value, const QString &key)
{
    addField(key, {Value::Bool, value ? 1u : 0u});
}

void KeyedArchiver::encodeInt32ForKey(qint32 value, const QString &key)
{
    addField(key, {Value::Int, quint64(qint64(value))});
}

void KeyedArchiver::encodeInt64ForKey(qint64 value, const QString &key)
{
    addField(key, {Value::Int, quint64(value)});
}

void KeyedArchiver::encodeDoubleForKey(double value, const QString &key)
{
    addField(key, {Value::Real, doubleBits(value)});
}

void KeyedArchiver::encodeFloatForKey(float value, const QString &key)
{
    addField(key, {Value::Float, doubleBits(double(value))});
}

QByteArray KeyedArchiver::encodedData(Error *error) const
{
    if (!_error.isNull()) {
        setError(error, _error);
        return {};
    }
    const qint64 maximumSize = maximumOutputSize();
    const QByteArray binary = Writer(*_state, maximumSize).write(_state->frames.front());
    if (binary.isEmpty()) {
        setError(error, Error::withDescription(Error::CocoaDomain, InvalidValueError,
                                               QStringLiteral("archive larger than %1 bytes").arg(maximumSize)));
        return {};
    }
    if (_format == PropertyList::Format::Binary)
        return binary;
    // The XML form is rare: the binary form read back is written again as XML.
    Error writeError;
    QByteArray data = PropertyList::write(PropertyList::read(binary), _format, &writeError, maximumSize);
    if (data.isEmpty())
        setError(error, Error::withDescription(Error::CocoaDomain, InvalidValueError, writeError.localizedDescription()));
    return data;
}

} // namespace platform
