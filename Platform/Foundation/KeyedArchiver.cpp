#include "Platform/Foundation/KeyedArchiver.h"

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

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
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

// A growing array in chunks that double in size: archives of millions of objects append to it
// without copying what is there (as a vector does when it grows) and without an allocation
// for every few elements (as a deque does), while a small archive stays small. Chunk 0 and 1
// hold FirstChunk elements each, every further chunk twice as many as the one before.
template<typename T>
class ChunkedArray
{
public:
    static constexpr unsigned FirstChunkBits = 8;
    static constexpr size_t FirstChunk = size_t(1) << FirstChunkBits;

    size_t size() const { return _size; }
    void push_back(const T &value)
    {
        const auto [chunk, offset] = locate(_size);
        if (chunk == _chunks.size())
            _chunks.push_back(std::make_unique<T[]>(chunk == 0 ? FirstChunk : FirstChunk << (chunk - 1)));
        _chunks[chunk][offset] = value;
        ++_size;
    }
    template<typename Iterator>
    void append(Iterator begin, Iterator end)
    {
        for (; begin != end; ++begin)
            push_back(*begin);
    }
    T &operator[](size_t i)
    {
        const auto [chunk, offset] = locate(i);
        return _chunks[chunk][offset];
    }
    const T &operator[](size_t i) const
    {
        const auto [chunk, offset] = locate(i);
        return _chunks[chunk][offset];
    }

    class const_iterator
    {
    public:
        const_iterator(const ChunkedArray *array, size_t i) : _array(array), _i(i) {}
        const T &operator*() const { return (*_array)[_i]; }
        const_iterator &operator++()
        {
            ++_i;
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return _i != other._i; }

    private:
        const ChunkedArray *_array;
        size_t _i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, _size}; }

private:
    static std::pair<size_t, size_t> locate(size_t i)
    {
        const size_t q = i >> FirstChunkBits;
        if (q == 0)
            return {0, i};
        const size_t chunk = size_t(std::bit_width(q)); // q in [2^(chunk-1), 2^chunk)
        return {chunk, i - (FirstChunk << (chunk - 1))};
    }

    std::vector<std::unique_ptr<T[]>> _chunks;
    size_t _size = 0;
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
    // An entry of "$objects".
    struct Entry
    {
        enum Kind : quint8 { String, Int, UInt, Real, Float, Bool, Data, Record };
        Kind kind = Record;
        quint64 bits = 0;      // the scalar, the string or data number
        qint64 start = 0;      // a record's fields in `fields`
        qint32 count = 0;
    };
    struct Field
    {
        qint32 key; // string number
        Value value;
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
    ChunkedArray<Field> fields;
    // The records being filled, innermost last; the first is "$top". Buffers are reused.
    std::vector<std::vector<Field>> frames;
    size_t frameDepth = 0;
    std::vector<QString> strings;
    QHash<QString, qint32> stringNumbers;
    std::vector<QByteArray> datas;
    std::vector<quint64> listItems; // UIDs and string numbers of lists
    std::vector<Range> lists;

    QHash<const Object *, quint64> objectUids;
    // Keeps every archived object alive while the archiver runs, so that an address is never
    // reused by another object within one archive.
    std::vector<ObjectPtr> archivedObjects;
    // The same for lists and dictionaries, by where their contents are stored.
    QHash<PropertyListValue::ContainerStorage, quint64> containerUids;
    std::vector<QVariant> archivedContainers;
    QHash<qint32, quint64> stringUids;
    QHash<NumberKey, quint64> numberUids;
    QHash<QString, quint64> classUids;
    quint64 nullUid = 0;

    qint32 string(const QString &text)
    {
        const auto it = stringNumbers.constFind(text);
        if (it != stringNumbers.cend())
            return *it;
        strings.push_back(text);
        const qint32 number = qint32(strings.size() - 1);
        stringNumbers.insert(text, number);
        return number;
    }

    quint64 addEntry(Entry entry)
    {
        entries.push_back(entry);
        return quint64(entries.size() - 1);
    }

    quint64 list(Value::Kind, const std::vector<quint64> &items)
    {
        lists.push_back({qint64(listItems.size()), qint64(items.size())});
        listItems.insert(listItems.end(), items.begin(), items.end());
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
        entry.kind = Entry::Record;
        entry.start = qint64(fields.size());
        entry.count = qint32(frame.size());
        fields.append(frame.begin(), frame.end());
    }

    std::vector<Field> &currentFrame() { return frames[frameDepth - 1]; }
};

// Writes the archive as a binary property list ("bplist00") from the compact form: every
// object is numbered in the order it is first needed, then written in that order. Equal
// strings, numbers and references are written once; references and offsets take the fewest
// bytes that hold them.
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
        // Numbering: every property-list object gets its number in the order it is first
        // needed; then the objects are written in that order.
        _stringObject.assign(_state.strings.size(), -1);
        _uidObject.assign(_state.entries.size(), -1);
        _entryObject.assign(_state.entries.size(), -1);
        _listObject.assign(_state.lists.size(), -1);

        const qint32 archiverKey = internString(QStringLiteral("$archiver"));
        const qint32 archiverValue = internString(QStringLiteral("NSKeyedArchiver"));
        const qint32 versionKey = internString(QStringLiteral("$version"));
        const qint32 topKey = internString(QStringLiteral("$top"));
        const qint32 objectsKey = internString(QStringLiteral("$objects"));

        const qint64 root = newObject({Item::TopDictionary, 0, 0});
        number(archiverKey);
        number(objectsKey);
        number(topKey);
        number(versionKey);
        number(archiverValue);
        _objectsArrayObject = newObject({Item::ObjectsArray, 0, 0});
        _topRecordObject = newObject({Item::TopRecord, 0, 0});
        _versionObject = numberOfNumber(State::NumberKey{Value::Int, 100000});
        _topValueObjects.reserve(top.size());
        for (const State::Field &field : top)
            _topValueObjects.push_back(numberField(field));
        for (size_t uid = 0; uid < _state.entries.size(); ++uid)
            numberUid(uid);
        _fieldValueObjects.assign(_state.fields.size(), -1);
        // Records' contents in entry order.
        for (size_t i = 0; i < _items.size(); ++i) {
            const Item item = _items[i];
            if (item.kind != Item::Entry)
                continue;
            const State::Entry &entry = _state.entries[size_t(item.id)];
            if (entry.kind == State::Entry::Record)
                for (qint32 f = 0; f < entry.count; ++f)
                    _fieldValueObjects[size_t(entry.start + f)] = numberField(_state.fields[size_t(entry.start + f)]);
        }

        const quint64 count = _items.size();
        _refSize = bytesFor(count - 1);
        // The bytes are written into a buffer as large as they can take, cut to size at the end.
        quint64 bound = 8 + count * 8 + 32;
        for (const Item &item : _items)
            bound += itemBound(item, top);
        _out = QByteArray(qsizetype(bound), Qt::Uninitialized);
        _begin = _p = _out.data();
        put("bplist00", 8);
        std::vector<quint64> offsets;
        offsets.reserve(_items.size());
        // The buffer is reserved, not touched, beyond what is written: stopping at the most
        // bytes keeps the memory to that.
        for (const Item &item : _items) {
            offsets.push_back(quint64(_p - _begin));
            writeItem(item, top, archiverKey, archiverValue, versionKey, topKey, objectsKey);
            if (quint64(_p - _begin) > _maximumSize)
                return {};
        }
        const quint64 tableOffset = quint64(_p - _begin);
        const unsigned offsetSize = bytesFor(tableOffset);
        for (quint64 offset : offsets)
            appendUnsigned(offset, offsetSize);
        for (int i = 0; i < 6; ++i)
            put(char(0));
        put(char(offsetSize));
        put(char(_refSize));
        appendUnsigned(count, 8);
        appendUnsigned(quint64(root), 8);
        appendUnsigned(tableOffset, 8);
        if (quint64(_p - _begin) > _maximumSize)
            return {};
        _out.truncate(qsizetype(_p - _begin));
        return _out;
    }

private:
    struct Item
    {
        enum Kind : quint8 { TopDictionary, TopRecord, ObjectsArray, String, Number, Uid, Entry, List, StringList };
        Kind kind;
        quint8 numberKind = 0; // numbers: the Value kind
        qint64 id;             // string, entry, list number, UID; numbers: their bits
    };

    static unsigned bytesFor(quint64 value)
    {
        return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFu ? 4 : 8;
    }

    qint64 newObject(Item item)
    {
        _items.push_back(item);
        return qint64(_items.size() - 1);
    }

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
        _stringObject.push_back(-1);
        return number;
    }

    const QString &stringText(qint32 number) const
    {
        return size_t(number) < _state.strings.size() ? _state.strings[size_t(number)]
                                                       : _extra[size_t(number) - _state.strings.size()];
    }

    qint64 number(qint32 string)
    {
        qint64 &object = _stringObject[size_t(string)];
        if (object < 0)
            object = newObject({Item::String, 0, string});
        return object;
    }

    qint64 numberOfNumber(State::NumberKey key)
    {
        // Booleans and small integers (versions, flags, counts) are shared through a table;
        // other numbers rarely repeat and are written as they come, which spares a hash
        // lookup per number in archives of millions.
        const bool small = key.kind == Value::Bool || ((key.kind == Value::Int || key.kind == Value::UInt) && key.bits < 256);
        if (small) {
            qint64 &object = _smallNumbers[key.kind == Value::Bool ? 256 + key.bits : key.bits];
            if (object < 0) {
                object = newObject({Item::Number, quint8(key.kind), qint64(key.bits)});
            }
            return object;
        }
        if (key.kind == Value::Real || key.kind == Value::Float || key.kind == Value::Int || key.kind == Value::UInt) {
            return newObject({Item::Number, quint8(key.kind), qint64(key.bits)});
        }
        const auto it = _numberObjects.constFind(key);
        if (it != _numberObjects.cend())
            return *it;
        const qint64 object = newObject({Item::Number, quint8(key.kind), qint64(key.bits)});
        _numberObjects.insert(key, object);
        return object;
    }

    qint64 numberUid(quint64 uid)
    {
        // The entries of "$objects" are numbered as they come; a reference to an entry is
        // another object (the UID), shared by every reference to the same entry.
        qint64 &object = _entryObject[size_t(uid)];
        if (object < 0) {
            const State::Entry &entry = _state.entries[size_t(uid)];
            switch (entry.kind) {
            case State::Entry::String:
                object = number(qint32(entry.bits));
                break;
            case State::Entry::Int:
            case State::Entry::UInt:
            case State::Entry::Real:
            case State::Entry::Float:
            case State::Entry::Bool:
                object = numberOfNumber({int(entry.kind), entry.bits});
                break;
            default:
                object = newObject({Item::Entry, 0, qint64(uid)});
                break;
            }
        }
        return object;
    }

    qint64 referenceObject(quint64 uid)
    {
        qint64 &object = _uidObject[size_t(uid)];
        if (object < 0)
            object = newObject({Item::Uid, 0, qint64(uid)});
        return object;
    }

    qint64 valueObject(const Value &value)
    {
        switch (value.kind) {
        case Value::Uid:
            return referenceObject(value.bits);
        case Value::String:
            return number(qint32(value.bits));
        case Value::UidList:
        case Value::StringList: {
            qint64 &object = _listObject[size_t(value.bits)];
            if (object < 0) {
                object = newObject({value.kind == Value::UidList ? Item::List : Item::StringList, 0, qint64(value.bits)});
                const State::Range range = _state.lists[size_t(value.bits)];
                for (qint64 i = 0; i < range.count; ++i) {
                    const quint64 item = _state.listItems[size_t(range.start + i)];
                    if (value.kind == Value::UidList)
                        referenceObject(item);
                    else
                        number(qint32(item));
                }
            }
            return object;
        }
        default:
            return numberOfNumber({int(value.kind), value.bits});
        }
    }

    // Numbers the key and the value of a field; answers the value's object.
    qint64 numberField(const State::Field &field)
    {
        number(field.key);
        return valueObject(field.value);
    }

    // Objects already numbered: the lookups find them.
    qint64 stringObject(qint32 string) const { return _stringObject[size_t(string)]; }

    // The most bytes an object can take.
    quint64 itemBound(const Item &item, const std::vector<State::Field> &top) const
    {
        const quint64 header = 10; // marker and the longest count
        switch (item.kind) {
        case Item::TopDictionary:
            return 1 + 8 * _refSize;
        case Item::TopRecord:
            return header + 2 * top.size() * _refSize;
        case Item::ObjectsArray:
            return header + _state.entries.size() * _refSize;
        case Item::String:
            return header + 2 * quint64(stringText(qint32(item.id)).size());
        case Item::Number:
            return 17;
        case Item::Uid:
            return 9;
        case Item::Entry: {
            const State::Entry &entry = _state.entries[size_t(item.id)];
            if (entry.kind == State::Entry::Data)
                return header + quint64(_state.datas[size_t(entry.bits)].size());
            return header + 2 * quint64(entry.count) * _refSize;
        }
        case Item::List:
        case Item::StringList:
            return header + quint64(_state.lists[size_t(item.id)].count) * _refSize;
        }
        return 0;
    }

    void put(char byte) { *_p++ = byte; }
    void put(const char *bytes, size_t size)
    {
        std::memcpy(_p, bytes, size);
        _p += size;
    }

    void appendUnsigned(quint64 value, unsigned byteCount)
    {
        for (unsigned i = 0; i < byteCount; ++i)
            _p[i] = char((value >> ((byteCount - 1 - i) * 8)) & 0xFF);
        _p += byteCount;
    }

    void appendMarker(unsigned char high, quint64 count)
    {
        if (count < 15) {
            put(char(high | count));
            return;
        }
        put(char(high | 0x0F));
        appendInteger(count);
    }

    void appendInteger(quint64 value)
    {
        const unsigned bytes = bytesFor(value);
        put(char(0x10 | (bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3)));
        appendUnsigned(value, bytes);
    }

    void appendReference(qint64 object) { appendUnsigned(quint64(object), _refSize); }

    void writeString(const QString &text)
    {
        bool ascii = true;
        for (QChar c : text)
            if (c.unicode() > 0x7F) {
                ascii = false;
                break;
            }
        if (ascii) {
            appendMarker(0x50, quint64(text.size()));
            for (QChar c : text)
                put(char(c.unicode()));
            return;
        }
        appendMarker(0x60, quint64(text.size()));
        for (QChar c : text)
            appendUnsigned(c.unicode(), 2);
    }

    void writeNumber(const State::NumberKey &key)
    {
        switch (key.kind) {
        case Value::Int:
            if (qint64(key.bits) < 0) {
                put(char(0x13));
                appendUnsigned(key.bits, 8);
            } else {
                appendInteger(key.bits);
            }
            return;
        case Value::UInt:
            if (key.bits > quint64(std::numeric_limits<qint64>::max())) {
                put(char(0x14));
                appendUnsigned(0, 8);
                appendUnsigned(key.bits, 8);
            } else {
                appendInteger(key.bits);
            }
            return;
        case Value::Real:
            put(char(0x23));
            appendUnsigned(key.bits, 8);
            return;
        case Value::Float: {
            const float f = float(bitsDouble(key.bits));
            quint32 bits;
            std::memcpy(&bits, &f, sizeof bits);
            put(char(0x22));
            appendUnsigned(bits, 4);
            return;
        }
        case Value::Bool:
            put(char(key.bits ? 0x09 : 0x08));
            return;
        default:
            return;
        }
    }

    template<typename Fields>
    void writeFields(const Fields &fields, qint64 start, const qint64 *valueObjects, qint64 count)
    {
        appendMarker(0xD0, quint64(count));
        for (qint64 i = 0; i < count; ++i)
            appendReference(stringObject(fields[size_t(start + i)].key));
        for (qint64 i = 0; i < count; ++i)
            appendReference(valueObjects[i]);
    }

    void writeItem(const Item &item, const std::vector<State::Field> &top, qint32 archiverKey, qint32 archiverValue,
                   qint32 versionKey, qint32 topKey, qint32 objectsKey)
    {
        switch (item.kind) {
        case Item::TopDictionary:
            appendMarker(0xD0, 4);
            appendReference(stringObject(archiverKey));
            appendReference(stringObject(objectsKey));
            appendReference(stringObject(topKey));
            appendReference(stringObject(versionKey));
            appendReference(stringObject(archiverValue));
            appendReference(_objectsArrayObject);
            appendReference(_topRecordObject);
            appendReference(_versionObject);
            return;
        case Item::TopRecord:
            writeFields(top, 0, _topValueObjects.data(), qint64(top.size()));
            return;
        case Item::ObjectsArray:
            appendMarker(0xA0, _state.entries.size());
            for (size_t uid = 0; uid < _state.entries.size(); ++uid)
                appendReference(_entryObject[uid]);
            return;
        case Item::String:
            writeString(stringText(qint32(item.id)));
            return;
        case Item::Number:
            writeNumber({item.numberKind, quint64(item.id)});
            return;
        case Item::Uid: {
            const quint64 uid = quint64(item.id);
            const unsigned bytes = bytesFor(uid);
            put(char(0x80 | (bytes - 1)));
            appendUnsigned(uid, bytes);
            return;
        }
        case Item::Entry: {
            const State::Entry &entry = _state.entries[size_t(item.id)];
            if (entry.kind == State::Entry::Data) {
                const QByteArray &data = _state.datas[size_t(entry.bits)];
                appendMarker(0x40, quint64(data.size()));
                put(data.constData(), size_t(data.size()));
            } else {
                writeFields(_state.fields, entry.start, _fieldValueObjects.data() + entry.start, entry.count);
            }
            return;
        }
        case Item::List:
        case Item::StringList: {
            const State::Range range = _state.lists[size_t(item.id)];
            appendMarker(0xA0, quint64(range.count));
            for (qint64 i = 0; i < range.count; ++i) {
                const quint64 element = _state.listItems[size_t(range.start + i)];
                appendReference(item.kind == Item::List ? _uidObject[size_t(element)] : stringObject(qint32(element)));
            }
            return;
        }
        }
    }

    const State &_state;
    const quint64 _maximumSize;
    ChunkedArray<Item> _items;
    std::vector<qint64> _stringObject;
    std::vector<qint64> _uidObject;
    std::vector<qint64> _entryObject;
    std::vector<qint64> _listObject;
    QHash<State::NumberKey, qint64> _numberObjects;
    // The objects of the values of every field, as numbered.
    std::vector<qint64> _topValueObjects;
    std::vector<qint64> _fieldValueObjects;
    std::vector<qint64> _smallNumbers = std::vector<qint64>(258, -1);
    std::vector<QString> _extra;
    QHash<QString, qint32> _extraStrings;
    qint64 _objectsArrayObject = 0;
    qint64 _topRecordObject = 0;
    qint64 _versionObject = 0;
    unsigned _refSize = 1;
    QByteArray _out;
    char *_begin = nullptr;
    char *_p = nullptr;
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
    const quint64 chain = _state->list(Value::StringList, {quint64(_state->string(className)),
                                                           quint64(_state->string(QStringLiteral("NSObject")))});
    record.push_back({_state->string(QStringLiteral("$classname")), {Value::String, quint64(_state->string(className))}});
    record.push_back({_state->string(QStringLiteral("$classes")), {Value::StringList, chain}});
    _state->popFrame(uid);
    _state->classUids.insert(className, uid);
    return uid;
}

quint64 KeyedArchiver::classReference(const ClassInfo &cls)
{
    const auto it = _state->classUids.constFind(cls.name());
    if (it != _state->classUids.cend())
        return *it;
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

quint64 KeyedArchiver::objectReference(const ObjectPtr &object)
{
    const auto known = _state->objectUids.constFind(object.get());
    if (known != _state->objectUids.cend())
        return *known;
    const ClassInfo &cls = object->objectClass();
    const auto *coding = dynamic_cast<const Coding *>(object.get());
    if (!coding) {
        fail(QStringLiteral("objects of class %1 cannot be archived: the class does not encode itself").arg(cls.name()));
        return 0;
    }
    // The object has its number before its keys are written, so references back to it from
    // within (cycles) find it. Its class record comes after its contents.
    const quint64 uid = _state->addEntry({});
    _state->objectUids.insert(object.get(), uid);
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
    if (type == QMetaType::fromType<ObjectList>()) {
        const auto *objects = static_cast<const ObjectList *>(value.constData());
        if (!objects->isEmpty())
            storage = {objects->constData(), nullptr};
    } else if (nests) {
        storage = PropertyListValue::containerStorage(value);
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
    auto array = [&](const std::vector<quint64> &uids) {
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
        std::vector<quint64> uids;
        uids.reserve(size_t(objects.size()));
        for (const ObjectPtr &object : objects)
            uids.push_back(object ? objectReference(object) : 0);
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
