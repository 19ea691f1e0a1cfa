#include "Platform/Foundation/BinaryPropertyListReader.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyListUid.h"
#include "Platform/Foundation/PropertyListValue.h"

#include <QHash>

#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr qsizetype HeaderSize = 8;
constexpr qsizetype TrailerSize = 32;

class Decoder
{
public:
    Decoder(const QByteArray &data, PropertyList::ReadOptions options)
        : _bytes(reinterpret_cast<const uchar *>(data.constData()))
        , _size(quint64(data.size()))
        , _options(options)
    {
    }

    QVariant decode(Error *error)
    {
        if (!readTrailer())
            return fail(error);
        _state.assign(size_t(_objectCount), State::Unread);
        QVariant top;
        if (!readObject(_topObject, 0, &top))
            return fail(error);
        return top;
    }

private:
    enum class State : uchar { Unread, Reading, Read };

    QVariant fail(Error *error)
    {
        setError(error, PropertyListValue::readError(_message));
        return {};
    }

    bool damaged(const QString &what, quint64 offset)
    {
        _message = QStringLiteral("Binary property list is damaged: %1 at byte offset %2").arg(what).arg(offset);
        return false;
    }

    // A big-endian unsigned number of 1 to 8 bytes at a position already checked.
    quint64 readUnsigned(quint64 position, unsigned byteCount) const
    {
        quint64 value = 0;
        for (unsigned i = 0; i < byteCount; ++i)
            value = (value << 8) | _bytes[position + i];
        return value;
    }

    bool readTrailer()
    {
        if (_size < quint64(HeaderSize + TrailerSize + 1))
            return damaged(QStringLiteral("too short for header and trailer"), _size);
        if (std::memcmp(_bytes, "bplist00", HeaderSize) != 0)
            return damaged(QStringLiteral("header is not \"bplist00\""), 0);
        const quint64 trailer = _size - TrailerSize;
        _offsetSize = _bytes[trailer + 6];
        _refSize = _bytes[trailer + 7];
        _objectCount = readUnsigned(trailer + 8, 8);
        _topObject = readUnsigned(trailer + 16, 8);
        _offsetTable = readUnsigned(trailer + 24, 8);
        if (_offsetSize < 1 || _offsetSize > 8)
            return damaged(QStringLiteral("offset size %1 is not 1 to 8").arg(_offsetSize), trailer + 6);
        if (_refSize < 1 || _refSize > 8)
            return damaged(QStringLiteral("reference size %1 is not 1 to 8").arg(_refSize), trailer + 7);
        if (_objectCount == 0)
            return damaged(QStringLiteral("no objects"), trailer + 8);
        if (_topObject >= _objectCount)
            return damaged(QStringLiteral("top object %1 of %2 objects").arg(_topObject).arg(_objectCount),
                           trailer + 16);
        if (_offsetTable < quint64(HeaderSize) + 1 || _offsetTable > trailer)
            return damaged(QStringLiteral("offset table outside the data"), trailer + 24);
        if (_objectCount > (trailer - _offsetTable) / _offsetSize)
            return damaged(QStringLiteral("offset table of %1 objects does not fit").arg(_objectCount),
                           _offsetTable);
        return true;
    }

    // The size of a count-prefixed object: the low nibble, or an integer object after the
    // marker when the nibble is 0xF. Moves the position past the count.
    bool readCount(quint64 marker, quint64 *position, quint64 *count)
    {
        const unsigned low = _bytes[marker] & 0x0F;
        *position = marker + 1;
        if (low != 0x0F) {
            *count = low;
            return true;
        }
        if (*position >= _offsetTable)
            return damaged(QStringLiteral("count missing"), *position);
        const uchar intMarker = _bytes[*position];
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            return damaged(QStringLiteral("count is not an integer of 1 to 8 bytes"), *position);
        const unsigned byteCount = 1u << (intMarker & 0x0F);
        if (_offsetTable - *position - 1 < byteCount)
            return damaged(QStringLiteral("count runs past the objects"), *position);
        *count = readUnsigned(*position + 1, byteCount);
        *position += 1 + byteCount;
        return true;
    }

    // Whether `count` items of `itemSize` bytes fit between the position and the offset table.
    bool fits(quint64 position, quint64 count, quint64 itemSize) const
    {
        return position <= _offsetTable && count <= (_offsetTable - position) / itemSize;
    }

    bool readObject(quint64 index, int depth, QVariant *out)
    {
        switch (_state[size_t(index)]) {
        case State::Read:
            *out = _objects.value(index);
            return true;
        case State::Reading:
            return damaged(QStringLiteral("object %1 contains itself").arg(index),
                           _offsetTable + index * _offsetSize);
        case State::Unread:
            break;
        }
        if (depth > PropertyList::MaximumDepth)
            return damaged(QStringLiteral("nesting deeper than %1").arg(PropertyList::MaximumDepth),
                           _offsetTable + index * _offsetSize);
        const quint64 offset = readUnsigned(_offsetTable + index * _offsetSize, _offsetSize);
        if (offset < quint64(HeaderSize) || offset >= _offsetTable)
            return damaged(QStringLiteral("object %1 has offset %2 outside the objects").arg(index).arg(offset),
                           _offsetTable + index * _offsetSize);
        _state[size_t(index)] = State::Reading;
        QVariant value;
        if (!readObjectAt(offset, depth, &value))
            return false;
        _state[size_t(index)] = State::Read;
        _objects.insert(index, value);
        *out = std::move(value);
        return true;
    }

    bool readReference(quint64 position, quint64 *index)
    {
        *index = readUnsigned(position, _refSize);
        if (*index >= _objectCount)
            return damaged(QStringLiteral("reference to object %1 of %2").arg(*index).arg(_objectCount), position);
        return true;
    }

    bool readObjectAt(quint64 offset, int depth, QVariant *out)
    {
        const uchar marker = _bytes[offset];
        const unsigned low = marker & 0x0F;
        const quint64 available = _offsetTable - offset - 1;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09) {
                *out = marker == 0x09;
                return true;
            }
            return damaged(QStringLiteral("unsupported object marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')), offset);
        case 0x1: {
            if (low > 4)
                return damaged(QStringLiteral("integer of %1 bytes").arg(1u << low), offset);
            const unsigned byteCount = 1u << low;
            if (available < byteCount)
                return damaged(QStringLiteral("integer runs past the objects"), offset);
            if (byteCount <= 4) {
                *out = QVariant::fromValue<qint64>(qint64(readUnsigned(offset + 1, byteCount)));
            } else if (byteCount == 8) {
                *out = QVariant::fromValue<qint64>(qint64(readUnsigned(offset + 1, 8)));
            } else {
                // 16 bytes, signed: the unsigned 64-bit values and the negative 64-bit ones.
                const quint64 high = readUnsigned(offset + 1, 8);
                const quint64 lowPart = readUnsigned(offset + 9, 8);
                if (high == 0)
                    *out = PropertyListValue::integerVariant(lowPart, false);
                else if (high == ~quint64(0) && (lowPart >> 63))
                    *out = QVariant::fromValue<qint64>(qint64(lowPart));
                else
                    return damaged(QStringLiteral("integer beyond 64 bits"), offset);
            }
            return true;
        }
        case 0x2:
            if (low == 2 && available >= 4) {
                const quint32 bits = quint32(readUnsigned(offset + 1, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                *out = double(f);
                return true;
            }
            if (low == 3 && available >= 8) {
                const quint64 bits = readUnsigned(offset + 1, 8);
                double d;
                std::memcpy(&d, &bits, 8);
                *out = d;
                return true;
            }
            return damaged(QStringLiteral("real of unsupported size or past the objects"), offset);
        case 0x3: {
            if (marker != 0x33 || available < 8)
                return damaged(QStringLiteral("date of unsupported size or past the objects"), offset);
            const quint64 bits = readUnsigned(offset + 1, 8);
            double d;
            std::memcpy(&d, &bits, 8);
            *out = QVariant::fromValue(Date(d));
            return true;
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            quint64 position, count;
            if (!readCount(offset, &position, &count))
                return false;
            const quint64 unit = (marker >> 4) == 0x6 ? 2 : 1;
            if (!fits(position, count, unit))
                return damaged(QStringLiteral("%1 bytes run past the objects").arg(count * unit), offset);
            const char *start = reinterpret_cast<const char *>(_bytes + position);
            if ((marker >> 4) == 0x4) {
                *out = QByteArray(start, qsizetype(count));
            } else if ((marker >> 4) == 0x5) {
                *out = QString::fromLatin1(start, qsizetype(count));
            } else {
                QString text(qsizetype(count), Qt::Uninitialized);
                for (quint64 i = 0; i < count; ++i)
                    text[qsizetype(i)] = QChar(char16_t(readUnsigned(position + 2 * i, 2)));
                *out = text;
            }
            return true;
        }
        case 0x8: {
            const unsigned byteCount = low + 1;
            if (byteCount > 8 || available < byteCount)
                return damaged(QStringLiteral("UID of %1 bytes").arg(byteCount), offset);
            *out = QVariant::fromValue(PropertyListUid{readUnsigned(offset + 1, byteCount)});
            return true;
        }
        case 0xA:
        case 0xC: {
            quint64 position, count;
            if (!readCount(offset, &position, &count))
                return false;
            if (!fits(position, count, _refSize))
                return damaged(QStringLiteral("%1 references run past the objects").arg(count), offset);
            QVariantList items;
            items.reserve(qsizetype(count));
            for (quint64 i = 0; i < count; ++i) {
                quint64 index;
                QVariant item;
                if (!readReference(position + i * _refSize, &index) || !readObject(index, depth + 1, &item))
                    return false;
                items.append(std::move(item));
            }
            *out = items;
            return true;
        }
        case 0xD:
            return readDictionary(offset, depth, out);
        default:
            return damaged(QStringLiteral("unsupported object marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')), offset);
        }
    }

    bool readDictionary(quint64 offset, int depth, QVariant *out)
    {
        quint64 position, count;
        if (!readCount(offset, &position, &count))
            return false;
        if (count > std::numeric_limits<quint64>::max() / 2 || !fits(position, count * 2, _refSize))
            return damaged(QStringLiteral("%1 dictionary entries run past the objects").arg(count), offset);
        const bool ordered = _options.testFlag(PropertyList::OrderedDictionaries);
        QVariantMap map;
        OrderedDictionary dictionary;
        for (quint64 i = 0; i < count; ++i) {
            quint64 keyIndex, valueIndex;
            const quint64 keyPosition = position + i * _refSize;
            QVariant key, value;
            if (!readReference(keyPosition, &keyIndex) || !readObject(keyIndex, depth + 1, &key))
                return false;
            if (key.metaType().id() != QMetaType::QString)
                return damaged(QStringLiteral("dictionary key is not a string"), keyPosition);
            if (!readReference(position + (count + i) * _refSize, &valueIndex)
                || !readObject(valueIndex, depth + 1, &value))
                return false;
            if (ordered)
                dictionary.insert(key.toString(), value);
            else
                map.insert(key.toString(), value);
        }
        *out = ordered ? QVariant::fromValue(dictionary) : QVariant(map);
        return true;
    }

    const uchar *_bytes;
    quint64 _size;
    PropertyList::ReadOptions _options;
    unsigned _offsetSize = 0;
    unsigned _refSize = 0;
    quint64 _objectCount = 0;
    quint64 _topObject = 0;
    quint64 _offsetTable = 0;
    std::vector<State> _state;
    // Only the objects read so far, so that a trailer claiming many objects costs nothing.
    QHash<quint64, QVariant> _objects;
    QString _message;
};

} // namespace

bool BinaryPropertyListReader::hasBinaryHeader(const QByteArray &data)
{
    return data.startsWith("bplist00");
}

QVariant BinaryPropertyListReader::read(const QByteArray &data, Error *error, PropertyList::ReadOptions options)
{
    return Decoder(data, options).decode(error);
}

} // namespace platform
