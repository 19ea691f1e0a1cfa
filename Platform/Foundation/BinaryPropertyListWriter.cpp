#include "Platform/Foundation/BinaryPropertyListWriter.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListUid.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace platform {

namespace {

// The fewest of 1, 2, 4 or 8 bytes that hold the number.
unsigned bytesFor(quint64 value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFFull)
        return 4;
    return 8;
}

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

// Writes a big-endian number of 1, 2, 4 or 8 bytes and answers the position after it.
char *putUnsigned(char *p, quint64 value, unsigned byteCount)
{
    switch (byteCount) {
    case 1:
        *p = char(value);
        break;
    case 2:
        qToBigEndian(quint16(value), p);
        break;
    case 4:
        qToBigEndian(quint32(value), p);
        break;
    default:
        qToBigEndian(value, p);
        break;
    }
    return p + byteCount;
}

// Numbers the value's objects, the top first and every container before its parts, in the
// order the value is walked, and writes them in that order. The value is walked twice: the
// first walk numbers the objects and adds up their size, finding equal scalars by their
// encoded bytes; the second writes each object where the walk meets it first, into an output
// of exactly that size, a container's references filled in as its parts are numbered. Only
// the scalars are kept between the walks (their bytes, to find them again), not an entry per
// object nor a list of references: on large values that is most of the memory touched.
class Encoder
{
public:
    explicit Encoder(qint64 maximumSize)
        : _maximumSize(quint64(std::max<qint64>(maximumSize, 0)))
    {
    }

    // The output, or an empty QByteArray with the message set when the value cannot be
    // written or would be too large.
    QByteArray write(const QVariant &value)
    {
        quint32 top;
        if (!flatten<Pass::Number>(value, 0, &top))
            return {};
        const quint64 count = _next;
        // Object numbers are kept in 32 bits; more objects would take tens of gigabytes.
        if (count > 0xFFFFFFFFull) {
            tooLarge();
            return {};
        }
        _refSize = bytesFor(count - 1);
        const quint64 end = HeaderSize + _measuredBytes + _measuredReferences * _refSize;
        const quint64 lastOffset = end - (_lastBytes + _lastReferences * _refSize);
        _offsetSize = bytesFor(lastOffset);
        const quint64 size = end + count * _offsetSize + TrailerSize;
        if (size > _maximumSize) {
            tooLarge();
            return {};
        }

        QByteArray out(qsizetype(size), Qt::Uninitialized);
        _begin = out.data();
        std::memcpy(_begin, "bplist00", HeaderSize);
        _p = _begin + HeaderSize;
        _offsetEntry = _begin + end;
        _next = 0;
        flatten<Pass::Write>(value, 0, &top);
        Q_ASSERT(quint64(_p - _begin) == end && _next == count);

        char *p = _offsetEntry;
        std::memset(p, 0, 6);
        p += 6;
        *p++ = char(_offsetSize);
        *p++ = char(_refSize);
        p = putUnsigned(p, count, 8);
        p = putUnsigned(p, 0, 8); // the top object is always the first
        p = putUnsigned(p, end, 8);
        Q_ASSERT(quint64(p - _begin) == size);
        return out;
    }

    const QString &message() const { return _message; }

private:
    // Number: numbers the objects, measures them and checks what can fail. Write: walks the
    // same way and writes; it cannot fail.
    enum class Pass { Number, Write };

    struct Scalar
    {
        quint64 start; // of its bytes in _bytes
        quint32 size;
        quint32 object;
    };

    static constexpr quint64 HeaderSize = 8; // "bplist00"
    static constexpr quint64 TrailerSize = 32;

    template<Pass P>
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
                if (known != _containers.cend() && (P == Pass::Number || *known != _next)) {
                    *index = *known;
                    return true;
                }
            }
            if (!(kind == Kind::Array ? flattenArray<P>(value, depth, index) : flattenDictionary<P>(value, depth, index)))
                return false;
            if (P == Pass::Number && storage)
                _containers.insert(storage, *index);
            return true;
        }
        _scratch.clear();
        encodeScalar(value, kind);
        return addScalar<P>(index);
    }

    bool tooDeep()
    {
        _message = QStringLiteral("Property list nested deeper than %1").arg(PropertyList::MaximumDepth);
        return false;
    }

    // A new container of `references` references; answers where they go when writing.
    template<Pass P>
    char *beginContainer(uchar type, quint64 entries, quint64 references, quint32 *index)
    {
        *index = quint32(_next++);
        const quint64 marker = entries < 0x0F ? 1 : 2 + bytesFor(entries);
        if constexpr (P == Pass::Number) {
            _measuredBytes += marker;
            _measuredReferences += references;
            _lastBytes = marker;
            _lastReferences = references;
            return nullptr;
        } else {
            _offsetEntry = putUnsigned(_offsetEntry, quint64(_p - _begin), _offsetSize);
            _scratch.clear();
            appendMarkerWithCount(_scratch, type, entries);
            std::memcpy(_p, _scratch.data(), _scratch.size());
            char *refSlots = _p + _scratch.size();
            _p = refSlots + references * _refSize;
            return refSlots;
        }
    }

    template<Pass P>
    void putReference(char *refSlots, quint64 i, quint32 object) const
    {
        if constexpr (P == Pass::Write)
            putUnsigned(refSlots + i * _refSize, object, _refSize);
    }

    template<Pass P>
    bool flattenArray(const QVariant &value, int depth, quint32 *index)
    {
        // Read where the items are, without a copy of the list.
        const bool strings = value.metaType().id() == QMetaType::QStringList;
        const qsizetype count = strings ? static_cast<const QStringList *>(value.constData())->size()
                                        : static_cast<const QVariantList *>(value.constData())->size();
        if (P == Pass::Number && !fits(1 + quint64(count)))
            return false;
        char *refSlots = beginContainer<P>(0xA0, quint64(count), quint64(count), index);
        quint32 item;
        if (strings) {
            const QStringList &items = *static_cast<const QStringList *>(value.constData());
            for (qsizetype i = 0; i < count; ++i) {
                if (!flattenString<P>(items.at(i), depth + 1, &item))
                    return false;
                putReference<P>(refSlots, quint64(i), item);
            }
        } else {
            const QVariantList &items = *static_cast<const QVariantList *>(value.constData());
            for (qsizetype i = 0; i < count; ++i) {
                if (!flatten<P>(items.at(i), depth + 1, &item))
                    return false;
                putReference<P>(refSlots, quint64(i), item);
            }
        }
        return true;
    }

    template<Pass P>
    bool flattenDictionary(const QVariant &value, int depth, quint32 *index)
    {
        // A map is read where it is, in its own (sorted) order; other dictionaries through
        // their entries in writing order.
        if (value.metaType().id() == QMetaType::QVariantMap) {
            const QVariantMap &map = *static_cast<const QVariantMap *>(value.constData());
            return flattenEntries<P>(qsizetype(map.size()), depth, index, [&](auto &&visit) {
                for (auto it = map.cbegin(); it != map.cend(); ++it)
                    if (!visit(it.key(), it.value()))
                        return false;
                return true;
            });
        }
        const auto entries = PropertyListValue::dictionaryEntries(value);
        return flattenEntries<P>(entries.size(), depth, index, [&](auto &&visit) {
            for (const auto &[key, item] : entries)
                if (!visit(key, item))
                    return false;
            return true;
        });
    }

    // The keys first, then the values, each in the order forEach visits the entries.
    template<Pass P, typename ForEach>
    bool flattenEntries(qsizetype entryCount, int depth, quint32 *index, const ForEach &forEach)
    {
        const auto count = quint64(entryCount);
        if (P == Pass::Number && !fits(1 + 2 * count))
            return false;
        char *refSlots = beginContainer<P>(0xD0, count, 2 * count, index);
        quint64 i = 0;
        quint32 object;
        if (!forEach([&](const QString &key, const QVariant &) {
                if (!flattenString<P>(key, depth + 1, &object))
                    return false;
                putReference<P>(refSlots, i++, object);
                return true;
            }))
            return false;
        return forEach([&](const QString &, const QVariant &item) {
            if (!flatten<P>(item, depth + 1, &object))
                return false;
            putReference<P>(refSlots, i++, object);
            return true;
        });
    }

    template<Pass P>
    bool flattenString(const QString &text, int depth, quint32 *index)
    {
        if (depth > PropertyList::MaximumDepth)
            return tooDeep();
        _scratch.clear();
        encodeString(text);
        return addScalar<P>(index);
    }

    // The object of the scalar encoded in _scratch: the one met before with the same bytes,
    // or a new one.
    template<Pass P>
    bool addScalar(quint32 *index)
    {
        const size_t hash = qHashBits(_scratch.data(), _scratch.size(), _seed);
        const size_t mask = _table.size() - 1;
        size_t slot = hash & mask;
        for (; _table[slot] != 0; slot = (slot + 1) & mask) {
            const Scalar &scalar = _scalars[_table[slot] - 1];
            if (scalar.size == _scratch.size() && std::memcmp(_bytes.data() + scalar.start, _scratch.data(), _scratch.size()) == 0) {
                *index = scalar.object;
                if constexpr (P == Pass::Write) {
                    // Written where it was numbered.
                    if (scalar.object == _next) {
                        ++_next;
                        _offsetEntry = putUnsigned(_offsetEntry, quint64(_p - _begin), _offsetSize);
                        std::memcpy(_p, _scratch.data(), _scratch.size());
                        _p += _scratch.size();
                    }
                }
                return true;
            }
        }
        Q_ASSERT(P == Pass::Number);
        if (!fits(quint64(_scratch.size())))
            return false;
        *index = quint32(_next++);
        _scalars.push_back({quint64(_bytes.size()), quint32(_scratch.size()), *index});
        _bytes.append(_scratch);
        _table[slot] = quint32(_scalars.size());
        _measuredBytes += _scratch.size();
        _lastBytes = _scratch.size();
        _lastReferences = 0;
        // Kept at most half full, so that probes stay short.
        if (_scalars.size() * 2 > _table.size())
            growTable();
        return true;
    }

    void growTable()
    {
        std::vector<quint32> table(_table.size() * 2, 0);
        const size_t mask = table.size() - 1;
        for (const quint32 entry : _table) {
            if (entry == 0)
                continue;
            const Scalar &scalar = _scalars[entry - 1];
            size_t slot = qHashBits(_bytes.data() + scalar.start, scalar.size, _seed) & mask;
            while (table[slot] != 0)
                slot = (slot + 1) & mask;
            table[slot] = entry;
        }
        _table = std::move(table);
    }

    // Counts a new object of at least the given bytes (its offset comes on top) and stops as
    // soon as the objects so far cannot fit, before they take the memory.
    bool fits(quint64 bytes)
    {
        _lowerBound += bytes + 1;
        if (_lowerBound <= _maximumSize)
            return true;
        return tooLarge();
    }

    bool tooLarge()
    {
        _message = QStringLiteral("Property list larger than %1 bytes").arg(_maximumSize);
        return false;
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
    quint64 _next = 0;                              // the number the walk gives next
    // What the first walk measures: bytes apart from references, references, and the same
    // for the last object (whose offset sets the size of every offset).
    quint64 _measuredBytes = 0;
    quint64 _measuredReferences = 0;
    quint64 _lastBytes = 0;
    quint64 _lastReferences = 0;
    std::vector<Scalar> _scalars;
    std::string _bytes;   // the scalars' encoded bytes, one after the other
    std::string _scratch; // the scalar or marker being encoded
    // Scalars by their bytes: index in _scalars + 1, 0 for a free slot.
    std::vector<quint32> _table = std::vector<quint32>(64, 0);
    QHash<PropertyListValue::ContainerStorage, quint32> _containers;
    QString _message;
    // The output while it is written.
    unsigned _refSize = 1;
    unsigned _offsetSize = 1;
    char *_begin = nullptr;
    char *_p = nullptr;
    char *_offsetEntry = nullptr;
};

} // namespace

QByteArray BinaryPropertyListWriter::write(const QVariant &value, Error *error, qint64 maximumSize)
{
    Encoder encoder(maximumSize);
    const QByteArray out = encoder.write(value);
    if (out.isEmpty())
        setError(error, PropertyListValue::writeError(encoder.message()));
    return out;
}

} // namespace platform
