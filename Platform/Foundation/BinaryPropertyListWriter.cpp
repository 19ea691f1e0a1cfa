#include "Platform/Foundation/BinaryPropertyListWriter.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListUid.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QHash>

#include <algorithm>
#include <cstring>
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

void appendUnsigned(QByteArray &out, quint64 value, unsigned byteCount)
{
    for (int shift = int(byteCount - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

void appendDouble(QByteArray &out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    appendUnsigned(out, bits, 8);
}

void appendInteger(QByteArray &out, const PropertyListValue::Integer &integer)
{
    if (integer.negative) {
        out.append(char(0x13));
        appendUnsigned(out, quint64(integer.signedValue), 8);
        return;
    }
    const quint64 v = integer.unsignedValue;
    if (v > quint64(std::numeric_limits<qint64>::max())) {
        // Eight bytes are read as signed, so the upper half of the unsigned range takes a
        // 16-byte integer whose high half is zero.
        out.append(char(0x14));
        appendUnsigned(out, 0, 8);
        appendUnsigned(out, v, 8);
        return;
    }
    const unsigned byteCount = bytesFor(v);
    const char exponent = byteCount == 1 ? 0 : byteCount == 2 ? 1 : byteCount == 4 ? 2 : 3;
    out.append(char(0x10 | exponent));
    appendUnsigned(out, v, byteCount);
}

void appendMarkerWithCount(QByteArray &out, uchar type, quint64 count)
{
    if (count < 0x0F) {
        out.append(char(type | count));
        return;
    }
    out.append(char(type | 0x0F));
    appendInteger(out, PropertyListValue::Integer{false, 0, count});
}

class Encoder
{
public:
    explicit Encoder(qint64 maximumSize)
        : _maximumSize(quint64(std::max<qint64>(maximumSize, 0)))
    {
    }

    bool flatten(const QVariant &value, int depth, quint64 *index)
    {
        using Kind = PropertyListValue::Kind;
        const Kind kind = PropertyListValue::kind(value);
        if (kind == Kind::Invalid) {
            _message = QStringLiteral("Property lists cannot hold %1").arg(PropertyListValue::typeName(value));
            return false;
        }
        if (depth > PropertyList::MaximumDepth) {
            _message = QStringLiteral("Property list nested deeper than %1").arg(PropertyList::MaximumDepth);
            return false;
        }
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
        QByteArray encoded = encodeScalar(value, kind);
        const auto existing = _scalars.constFind(encoded);
        if (existing != _scalars.cend()) {
            *index = *existing;
            return true;
        }
        if (!fits(quint64(encoded.size())))
            return false;
        *index = addObject();
        _scalars.insert(encoded, *index);
        _objects[size_t(*index)].encoded = std::move(encoded);
        return true;
    }

    // The output, or an empty QByteArray with the message set when it would be too large.
    QByteArray finish()
    {
        const quint64 count = _objects.size();
        const unsigned refSize = bytesFor(count - 1);
        // Where each object starts, so that the size is known before anything is written.
        std::vector<quint64> offsets(count);
        quint64 end = HeaderSize;
        for (size_t i = 0; i < count; ++i) {
            offsets[i] = end;
            end += objectSize(_objects[i], refSize);
        }
        const unsigned offsetSize = bytesFor(offsets.back());
        const quint64 size = end + count * offsetSize + TrailerSize;
        if (size > _maximumSize) {
            tooLarge();
            return {};
        }
        QByteArray out;
        out.reserve(qsizetype(size));
        out.append("bplist00");
        for (size_t i = 0; i < count; ++i) {
            const Object &object = _objects[i];
            if (object.containerType == 0) {
                out.append(object.encoded);
                continue;
            }
            appendMarkerWithCount(out, object.containerType, entryCount(object));
            for (quint64 ref : object.refs)
                appendUnsigned(out, ref, refSize);
        }
        const quint64 offsetTable = quint64(out.size());
        for (quint64 offset : offsets)
            appendUnsigned(out, offset, offsetSize);
        out.append(QByteArray(6, '\0'));
        out.append(char(offsetSize));
        out.append(char(refSize));
        appendUnsigned(out, count, 8);
        appendUnsigned(out, 0, 8); // the top object is always the first
        appendUnsigned(out, offsetTable, 8);
        Q_ASSERT(quint64(out.size()) == size);
        return out;
    }

    const QString &message() const { return _message; }

private:
    struct Object
    {
        QByteArray encoded;   // a scalar's bytes
        uchar containerType = 0;
        std::vector<quint64> refs; // an array's items; a dictionary's keys, then its values
    };

    static constexpr quint64 HeaderSize = 8;   // "bplist00"
    static constexpr quint64 TrailerSize = 32;

    bool flattenArray(const QVariant &value, int depth, quint64 *index)
    {
        const QVariantList items = PropertyListValue::arrayItems(value);
        if (!fits(1 + quint64(items.size())))
            return false;
        *index = addObject();
        std::vector<quint64> refs(size_t(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i)
            if (!flatten(items.at(i), depth + 1, &refs[size_t(i)]))
                return false;
        _objects[size_t(*index)].containerType = 0xA0;
        _objects[size_t(*index)].refs = std::move(refs);
        return true;
    }

    bool flattenDictionary(const QVariant &value, int depth, quint64 *index)
    {
        const auto entries = PropertyListValue::dictionaryEntries(value);
        const size_t count = size_t(entries.size());
        if (!fits(1 + 2 * quint64(count)))
            return false;
        *index = addObject();
        std::vector<quint64> refs(count * 2);
        for (size_t i = 0; i < count; ++i)
            if (!flatten(entries.at(qsizetype(i)).first, depth + 1, &refs[i]))
                return false;
        for (size_t i = 0; i < count; ++i)
            if (!flatten(entries.at(qsizetype(i)).second, depth + 1, &refs[count + i]))
                return false;
        _objects[size_t(*index)].containerType = 0xD0;
        _objects[size_t(*index)].refs = std::move(refs);
        return true;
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

    static quint64 entryCount(const Object &object)
    {
        return object.containerType == 0xD0 ? object.refs.size() / 2 : object.refs.size();
    }

    static quint64 objectSize(const Object &object, unsigned refSize)
    {
        if (object.containerType == 0)
            return quint64(object.encoded.size());
        const quint64 entries = entryCount(object);
        // The marker, with the count as an integer object of its own from 15 on.
        const quint64 marker = entries < 0x0F ? 1 : 2 + bytesFor(entries);
        return marker + object.refs.size() * refSize;
    }

    quint64 addObject()
    {
        _objects.emplace_back();
        return _objects.size() - 1;
    }

    static QByteArray encodeScalar(const QVariant &value, PropertyListValue::Kind kind)
    {
        using Kind = PropertyListValue::Kind;
        QByteArray out;
        switch (kind) {
        case Kind::Boolean:
            out.append(char(value.toBool() ? 0x09 : 0x08));
            break;
        case Kind::Integer:
            appendInteger(out, PropertyListValue::integer(value));
            break;
        case Kind::Real:
            out.append(char(0x23));
            appendDouble(out, value.toDouble());
            break;
        case Kind::Date:
            out.append(char(0x33));
            appendDouble(out, PropertyListValue::dateSeconds(value));
            break;
        case Kind::Data: {
            const QByteArray data = value.toByteArray();
            appendMarkerWithCount(out, 0x40, quint64(data.size()));
            out.append(data);
            break;
        }
        case Kind::String: {
            const QString text = value.toString();
            const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
            if (ascii) {
                appendMarkerWithCount(out, 0x50, quint64(text.size()));
                out.append(text.toLatin1());
            } else {
                appendMarkerWithCount(out, 0x60, quint64(text.size()));
                for (QChar c : text)
                    appendUnsigned(out, c.unicode(), 2);
            }
            break;
        }
        case Kind::Uid: {
            const quint64 uid = value.value<PropertyListUid>().value;
            const unsigned byteCount = bytesFor(uid);
            out.append(char(0x80 | (byteCount - 1)));
            appendUnsigned(out, uid, byteCount);
            break;
        }
        default:
            break;
        }
        return out;
    }

    const quint64 _maximumSize;
    quint64 _lowerBound = HeaderSize + TrailerSize; // of the output so far
    std::vector<Object> _objects;
    QHash<QByteArray, quint64> _scalars;
    QHash<PropertyListValue::ContainerStorage, quint64> _containers;
    QString _message;
};

} // namespace

QByteArray BinaryPropertyListWriter::write(const QVariant &value, Error *error, qint64 maximumSize)
{
    Encoder encoder(maximumSize);
    quint64 top;
    QByteArray out;
    if (encoder.flatten(value, 0, &top))
        out = encoder.finish();
    if (out.isEmpty())
        setError(error, PropertyListValue::writeError(encoder.message()));
    return out;
}

} // namespace platform
