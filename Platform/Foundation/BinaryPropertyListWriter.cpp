#include "Platform/Foundation/BinaryPropertyListWriter.h"

#include "Platform/Foundation/BigEndianNumbers.h"
#include "Platform/Foundation/LargeMemory.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListUid.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace platform {

namespace {

void appendUnsigned(std::string &out, quint64 value, unsigned byteCount)
{
    for (int shift = int(byteCount - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xFF));
}

void appendDouble(std::string &out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    appendUnsigned(out, bits, 8);
}

void appendInteger(std::string &out, const PropertyListValue::Integer &integer)
{
    if (integer.negative) {
        out.push_back(char(0x13));
        appendUnsigned(out, quint64(integer.signedValue), 8);
        return;
    }
    const quint64 v = integer.unsignedValue;
    if (v > quint64(std::numeric_limits<qint64>::max())) {
        // Eight bytes are read as signed, so the upper half of the unsigned range takes a
        // 16-byte integer whose high half is zero.
        out.push_back(char(0x14));
        appendUnsigned(out, 0, 8);
        appendUnsigned(out, v, 8);
        return;
    }
    const unsigned byteCount = bytesFor(v);
    const char exponent = byteCount == 1 ? 0 : byteCount == 2 ? 1 : byteCount == 4 ? 2 : 3;
    out.push_back(char(0x10 | exponent));
    appendUnsigned(out, v, byteCount);
}

void appendMarkerWithCount(std::string &out, uchar type, quint64 count)
{
    if (count < 0x0F) {
        out.push_back(char(type | count));
        return;
    }
    out.push_back(char(type | 0x0F));
    appendInteger(out, PropertyListValue::Integer{false, 0, count});
}

// Flattens the value into numbered objects, the top first and every container before its
// parts, in the order the value is walked: scalars as their encoded bytes in one buffer,
// containers as runs of references in another. Equal scalars are found by their bytes in a
// table of their own rather than kept as a byte array each, which is what most of a large
// property list is made of.
class Encoder
{
public:
    explicit Encoder(qint64 maximumSize)
        : _maximumSize(quint64(std::max<qint64>(maximumSize, 0)))
    {
    }

    // Numbers the value's objects; *index: the value's own.
    bool flatten(const QVariant &value, int depth, quint32 *index)
    {
        using Kind = PropertyListValue::Kind;
        const Kind kind = PropertyListValue::kind(value);
        if (kind == Kind::Invalid) {
            _message = QStringLiteral("Property lists cannot hold %1").arg(PropertyListValue::typeName(value));
            return false;
        }
        if (depth > PropertyList::MaximumDepth)
            return tooDeep();
        if (kind == Kind::Array || kind == Kind::Dictionary) {
            // A container that several places share is one object, referred to from each.
            const auto storage = PropertyListValue::containerStorage(value);
            if (storage) {
                const auto known = _containers.constFind(storage);
                if (known != _containers.cend()) {
                    *index = *known;
                    return true;
                }
            }
            if (!(kind == Kind::Array ? flattenArray(value, depth, index) : flattenDictionary(value, depth, index)))
                return false;
            if (storage)
                _containers.insert(storage, *index);
            return true;
        }
        _scratch.clear();
        encodeScalar(value, kind);
        return addScalar(index);
    }

    // The output, or an empty QByteArray with the message set when it would be too large.
    QByteArray finish()
    {
        const quint64 count = _objects.size();
        const unsigned refSize = bytesFor(count - 1);
        // The size, known before anything is written; each offset goes into the table as its
        // object is written.
        quint64 end = HeaderSize;
        quint64 lastOffset = 0;
        for (const Object &object : _objects) {
            lastOffset = end;
            end += objectSize(object, refSize);
        }
        const unsigned offsetSize = bytesFor(lastOffset);
        const quint64 size = end + count * offsetSize + TrailerSize;
        if (size > _maximumSize) {
            tooLarge();
            return {};
        }
        QByteArray out = LargeMemory::uninitializedByteArray(qsizetype(size));
        char *p = out.data();
        std::memcpy(p, "bplist00", HeaderSize);
        p += HeaderSize;
        std::string marker;
        char *offsetEntry = out.data() + end;
        for (const Object &object : _objects) {
            offsetEntry = putBigEndian(offsetEntry, quint64(p - out.data()), offsetSize);
            if (object.containerType == 0) {
                std::memcpy(p, _bytes.data() + object.start, object.size);
                p += object.size;
                continue;
            }
            marker.clear();
            appendMarkerWithCount(marker, object.containerType, entryCount(object));
            std::memcpy(p, marker.data(), marker.size());
            p += marker.size();
            const quint32 *refs = _refs.data() + object.start;
            for (quint64 i = 0; i < object.size; ++i)
                p = putBigEndian(p, refs[i], refSize);
        }
        const quint64 offsetTable = quint64(p - out.data());
        Q_ASSERT(offsetTable == end);
        p = offsetEntry;
        std::memset(p, 0, 6);
        p += 6;
        *p++ = char(offsetSize);
        *p++ = char(refSize);
        p = putBigEndian(p, count, 8);
        p = putBigEndian(p, 0, 8); // the top object is always the first
        p = putBigEndian(p, offsetTable, 8);
        Q_ASSERT(quint64(p - out.data()) == size);
        return out;
    }

    const QString &message() const { return _message; }

private:
    // Kept in 16 bytes: a large value has hundreds of thousands of objects.
    struct Object
    {
        quint64 start = 0; // where a scalar's bytes or a container's references begin
        quint64 size : 56 = 0;          // how many bytes or references
        quint64 containerType : 8 = 0;  // 0 for a scalar
    };
    static_assert(sizeof(Object) == 16);

    static constexpr quint64 HeaderSize = 8;   // "bplist00"
    static constexpr quint64 TrailerSize = 32;
    static constexpr size_t MaximumObjects = 0xFFFFFFFFu;

    bool tooDeep()
    {
        _message = QStringLiteral("Property list nested deeper than %1").arg(PropertyList::MaximumDepth);
        return false;
    }

    // The references of a container being flattened, one buffer per level, reused. A deque,
    // so that a deeper level added keeps the buffers of the levels above where they are.
    std::vector<quint32> &frame(int depth)
    {
        if (_frames.size() <= size_t(depth))
            _frames.resize(size_t(depth) + 1);
        std::vector<quint32> &refs = _frames[size_t(depth)];
        refs.clear();
        return refs;
    }

    void endContainer(quint32 index, uchar type, const std::vector<quint32> &refs)
    {
        Object &object = _objects[size_t(index)];
        object.containerType = type;
        object.start = _refs.size();
        object.size = refs.size();
        _refs.insert(_refs.end(), refs.begin(), refs.end());
    }

    bool flattenArray(const QVariant &value, int depth, quint32 *index)
    {
        // Read where the items are, without a copy of the list.
        const bool strings = value.metaType().id() == QMetaType::QStringList;
        const qsizetype count = strings ? static_cast<const QStringList *>(value.constData())->size()
                                        : static_cast<const QVariantList *>(value.constData())->size();
        if (!fits(1 + quint64(count)))
            return false;
        *index = addObject();
        std::vector<quint32> &refs = frame(depth);
        refs.resize(size_t(count));
        if (strings) {
            const QStringList &items = *static_cast<const QStringList *>(value.constData());
            for (qsizetype i = 0; i < count; ++i)
                if (!flattenString(items.at(i), depth + 1, &refs[size_t(i)]))
                    return false;
        } else {
            const QVariantList &items = *static_cast<const QVariantList *>(value.constData());
            for (qsizetype i = 0; i < count; ++i)
                if (!flatten(items.at(i), depth + 1, &refs[size_t(i)]))
                    return false;
        }
        endContainer(*index, 0xA0, refs);
        return true;
    }

    bool flattenDictionary(const QVariant &value, int depth, quint32 *index)
    {
        // A map is read where it is, in its own (sorted) order; other dictionaries through
        // their entries in writing order.
        if (value.metaType().id() == QMetaType::QVariantMap) {
            const QVariantMap &map = *static_cast<const QVariantMap *>(value.constData());
            return flattenEntries(qsizetype(map.size()), depth, index, [&](auto &&visit) {
                for (auto it = map.cbegin(); it != map.cend(); ++it)
                    if (!visit(it.key(), it.value()))
                        return false;
                return true;
            });
        }
        const auto entries = PropertyListValue::dictionaryEntries(value);
        return flattenEntries(entries.size(), depth, index, [&](auto &&visit) {
            for (const auto &[key, item] : entries)
                if (!visit(key, item))
                    return false;
            return true;
        });
    }

    // The keys first, then the values, each in the order forEach visits the entries.
    template<typename ForEach>
    bool flattenEntries(qsizetype entryCount, int depth, quint32 *index, const ForEach &forEach)
    {
        const size_t count = size_t(entryCount);
        if (!fits(1 + 2 * quint64(count)))
            return false;
        *index = addObject();
        std::vector<quint32> &refs = frame(depth);
        refs.resize(count * 2);
        size_t i = 0;
        if (!forEach([&](const QString &key, const QVariant &) { return flattenString(key, depth + 1, &refs[i++]); }))
            return false;
        if (!forEach([&](const QString &, const QVariant &item) { return flatten(item, depth + 1, &refs[i++]); }))
            return false;
        endContainer(*index, 0xD0, refs);
        return true;
    }

    bool flattenString(const QString &text, int depth, quint32 *index)
    {
        if (depth > PropertyList::MaximumDepth)
            return tooDeep();
        _scratch.clear();
        encodeString(text);
        return addScalar(index);
    }

    // The object of the scalar encoded in _scratch: the one already written with the same
    // bytes, or a new one. A slot keeps the high bits of its scalar's hash, so that a probe
    // reads the bytes of a scalar only when they are likely the same: most of a large value
    // is scalars met once, and each read of another scalar's bytes is a miss in the cache.
    bool addScalar(quint32 *index)
    {
        const auto tag = quint32(quint64(qHashBits(_scratch.data(), _scratch.size(), _seed)) >> 32);
        const size_t mask = _table.size() - 1;
        size_t slot = home(tag);
        for (; _table[slot].object != 0; slot = (slot + 1) & mask) {
            const Slot &candidate = _table[slot];
            if (candidate.tag != tag)
                continue;
            const Object &object = _objects[candidate.object - 1];
            if (object.size == _scratch.size()
                && std::memcmp(_bytes.data() + object.start, _scratch.data(), _scratch.size()) == 0) {
                *index = candidate.object - 1;
                return true;
            }
        }
        if (!fits(quint64(_scratch.size())))
            return false;
        *index = addObject();
        Object &object = _objects[*index];
        object.start = _bytes.size();
        object.size = _scratch.size();
        _bytes.insert(_bytes.end(), _scratch.begin(), _scratch.end());
        _table[slot] = {tag, *index + 1};
        // Kept at most half full, so that probes stay short.
        if (++_scalarCount * 2 > _table.size())
            growTable();
        return true;
    }

    // A scalar's first slot to probe: the high bits of its hash, as many as the table needs,
    // so that growing the table needs no hash again.
    size_t home(quint32 tag) const { return size_t(tag) >> (32 - _tableBits); }

    void growTable()
    {
        Table table(_table.size() * 2);
        table.swap(_table);
        ++_tableBits;
        const size_t mask = _table.size() - 1;
        for (const Slot &entry : table) {
            if (entry.object == 0)
                continue;
            size_t slot = home(entry.tag);
            while (_table[slot].object != 0)
                slot = (slot + 1) & mask;
            _table[slot] = entry;
        }
    }

    // Counts a new object of at least the given bytes (its offset comes on top) and stops as
    // soon as the objects so far cannot fit, before they take the memory.
    bool fits(quint64 bytes)
    {
        _lowerBound += bytes + 1;
        // Object numbers are kept in 32 bits; more objects would take far more memory than
        // any machine this runs on has.
        if (_lowerBound <= _maximumSize && _objects.size() < MaximumObjects)
            return true;
        return tooLarge();
    }

    bool tooLarge()
    {
        _message = QStringLiteral("Property list larger than %1 bytes").arg(_maximumSize);
        return false;
    }

    static quint64 entryCount(const Object &object)
    {
        return object.containerType == 0xD0 ? object.size / 2 : object.size;
    }

    static quint64 objectSize(const Object &object, unsigned refSize)
    {
        if (object.containerType == 0)
            return object.size;
        const quint64 entries = entryCount(object);
        // The marker, with the count as an integer object of its own from 15 on.
        const quint64 marker = entries < 0x0F ? 1 : 2 + bytesFor(entries);
        return marker + object.size * refSize;
    }

    quint32 addObject()
    {
        _objects.emplace_back();
        return quint32(_objects.size() - 1);
    }

    void encodeString(const QString &text)
    {
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            appendMarkerWithCount(_scratch, 0x50, quint64(text.size()));
            for (QChar c : text)
                _scratch.push_back(char(c.unicode()));
        } else {
            appendMarkerWithCount(_scratch, 0x60, quint64(text.size()));
            for (QChar c : text)
                appendUnsigned(_scratch, c.unicode(), 2);
        }
    }

    void encodeScalar(const QVariant &value, PropertyListValue::Kind kind)
    {
        using Kind = PropertyListValue::Kind;
        switch (kind) {
        case Kind::Boolean:
            _scratch.push_back(char(value.toBool() ? 0x09 : 0x08));
            break;
        case Kind::Integer:
            appendInteger(_scratch, PropertyListValue::integer(value));
            break;
        case Kind::Real:
            _scratch.push_back(char(0x23));
            appendDouble(_scratch, value.toDouble());
            break;
        case Kind::Date:
            _scratch.push_back(char(0x33));
            appendDouble(_scratch, PropertyListValue::dateSeconds(value));
            break;
        case Kind::Data: {
            const QByteArray data = value.toByteArray();
            appendMarkerWithCount(_scratch, 0x40, quint64(data.size()));
            _scratch.append(data.constData(), size_t(data.size()));
            break;
        }
        case Kind::String:
            encodeString(*static_cast<const QString *>(value.constData()));
            break;
        case Kind::Uid: {
            const quint64 uid = value.value<PropertyListUid>().value;
            const unsigned byteCount = bytesFor(uid);
            _scratch.push_back(char(0x80 | (byteCount - 1)));
            appendUnsigned(_scratch, uid, byteCount);
            break;
        }
        default:
            break;
        }
    }

    const quint64 _maximumSize;
    const size_t _seed = QHashSeed::globalSeed();
    quint64 _lowerBound = HeaderSize + TrailerSize; // of the output so far
    struct Slot
    {
        quint32 tag = 0;    // the high half of the scalar's hash
        quint32 object = 0; // object number + 1, 0 for a free slot
    };
    using Table = std::vector<Slot, LargeMemoryAllocator<Slot>>;

    // The large tables in huge pages, see LargeMemory.
    std::vector<Object, LargeMemoryAllocator<Object>> _objects;
    std::vector<char, LargeMemoryAllocator<char>> _bytes; // the scalars' encoded bytes, one after the other
    std::vector<quint32, LargeMemoryAllocator<quint32>> _refs; // the containers' references, one run after the other
    std::deque<std::vector<quint32>> _frames;
    std::string _scratch;          // the scalar being encoded
    // Scalars by their bytes.
    Table _table = Table(64);
    unsigned _tableBits = 6;
    size_t _scalarCount = 0;
    QHash<PropertyListValue::ContainerStorage, quint32> _containers;
    QString _message;
};

} // namespace

QByteArray BinaryPropertyListWriter::write(const QVariant &value, Error *error, qint64 maximumSize)
{
    Encoder encoder(maximumSize);
    quint32 top;
    QByteArray out;
    if (encoder.flatten(value, 0, &top))
        out = encoder.finish();
    if (out.isEmpty())
        setError(error, PropertyListValue::writeError(encoder.message()));
    return out;
}

} // namespace platform
