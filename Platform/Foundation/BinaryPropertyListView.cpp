/*
 * Reads single objects out of a binary property list held in memory, without building a tree. open
 * takes the sizes and positions from the trailer, and all later reads rest on the limits it
 * establishes, so it must succeed first. objectSlow goes from an index through the offset table to
 * a marker byte and fills an Object with a scalar's value, or with the count and payload position
 * that string, data and the reference readers work from. Each check that fails goes through fail,
 * which keeps one message and answers false.
 */
#include "Platform/Foundation/BinaryPropertyListView.h"

#include <cstring>
#include <limits>

namespace platform {

namespace {

constexpr quint64 HeaderSize = 8;
constexpr quint64 TrailerSize = 32;

// Copies the bit pattern rather than converting the number: 0x3FF0000000000000 becomes 1.0.
double bitsToDouble(quint64 bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

} // namespace

// The result is false in every case, so a check can return it directly. Both arguments go to one
// arg call, so a percent sequence inside `what` is not taken for a placeholder. A later failure
// replaces the message.
bool BinaryPropertyListView::fail(const QString &what, quint64 offset)
{
    _message = QStringLiteral("Binary property list is damaged: %1 at byte offset %2").arg(what, QString::number(offset));
    return false;
}

// The members are filled before they are checked, so after a false result they may hold damaged
// values and no object may be read.
bool BinaryPropertyListView::open(const QByteArray &data)
{
    _bytes = reinterpret_cast<const unsigned char *>(data.constData());
    _size = quint64(data.size());
    // Comes before any other read: it keeps the header comparison and the trailer fields inside
    // the buffer, and the subtraction for `trailer` from wrapping.
    if (_size < HeaderSize + TrailerSize + 1)
        return fail(QStringLiteral("too short for header and trailer"), _size);
    if (std::memcmp(_bytes, "bplist00", HeaderSize) != 0)
        return fail(QStringLiteral("header is not \"bplist00\""), 0);
    const quint64 trailer = _size - TrailerSize;
    _offsetSize = _bytes[trailer + 6];
    _refSize = _bytes[trailer + 7];
    _objectCount = readUnsigned(trailer + 8, 8);
    _topObject = readUnsigned(trailer + 16, 8);
    _offsetTable = readUnsigned(trailer + 24, 8);
    if (_offsetSize < 1 || _offsetSize > 8)
        return fail(QStringLiteral("offset size %1 is not 1 to 8").arg(_offsetSize), trailer + 6);
    if (_refSize < 1 || _refSize > 8)
        return fail(QStringLiteral("reference size %1 is not 1 to 8").arg(_refSize), trailer + 7);
    if (_objectCount == 0)
        return fail(QStringLiteral("no objects"), trailer + 8);
    if (_topObject >= _objectCount)
        return fail(QStringLiteral("top object %1 of %2 objects").arg(_topObject).arg(_objectCount), trailer + 16);
    // At least one object byte must lie between the header and the table.
    if (_offsetTable < HeaderSize + 1 || _offsetTable > trailer)
        return fail(QStringLiteral("offset table outside the data"), trailer + 24);
    // Dividing avoids a product that could overflow. With 100 bytes before the trailer and 2-byte
    // offsets, 50 objects fit. Once this holds, any index below _objectCount has its whole table
    // entry before the trailer.
    if (_objectCount > (trailer - _offsetTable) / _offsetSize)
        return fail(QStringLiteral("offset table of %1 objects does not fit").arg(_objectCount), _offsetTable);
    return true;
}

// Low bits 0 to 14 are the count itself; 15 says that an integer object with the count follows.
// For 5F 10 14 the count is 20 and *position ends three bytes after the marker, at the first
// payload byte.
bool BinaryPropertyListView::readCount(quint64 marker, quint64 *position, quint64 *count)
{
    const unsigned low = _bytes[marker] & 0x0F;
    *position = marker + 1;
    if (low != 0x0F) {
        *count = low;
        return true;
    }
    if (*position >= _offsetTable)
        return fail(QStringLiteral("count missing"), *position);
    const unsigned char intMarker = _bytes[*position];
    if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
        return fail(QStringLiteral("count is not an integer of 1 to 8 bytes"), *position);
    const unsigned byteCount = 1u << (intMarker & 0x0F);
    // *position is below _offsetTable here, so the subtraction cannot wrap.
    if (_offsetTable - *position - 1 < byteCount)
        return fail(QStringLiteral("count runs past the objects"), *position);
    *count = readUnsigned(*position + 1, byteCount);
    *position += 1 + byteCount;
    return true;
}

// Compares by division so that a huge count cannot overflow. From position 100 with the table at
// 120, ten 2-byte items fit. itemSize must not be zero; open guarantees that for _refSize.
bool BinaryPropertyListView::fits(quint64 position, quint64 count, quint64 itemSize) const
{
    return position <= _offsetTable && count <= (_offsetTable - position) / itemSize;
}

// The position is that of the reference itself, not of its container, so the message points at the
// damaged bytes.
bool BinaryPropertyListView::badReference(quint64 position, quint64 index)
{
    return fail(QStringLiteral("reference to object %1 of %2").arg(index).arg(_objectCount), position);
}

bool BinaryPropertyListView::outOfRange(const Object &container, quint64 i)
{
    return fail(QStringLiteral("element %1 of %2").arg(i).arg(container.count), container.offset);
}

// Repeats the checks of the inline path from the start, so it depends on nothing found there.
bool BinaryPropertyListView::objectSlow(quint64 index, Object *out)
{
    if (index >= _objectCount)
        return fail(QStringLiteral("reference to object %1 of %2").arg(index).arg(_objectCount), _offsetTable);
    const quint64 entry = _offsetTable + index * _offsetSize;
    const quint64 offset = readUnsigned(entry, _offsetSize);
    if (offset < HeaderSize || offset >= _offsetTable)
        return fail(QStringLiteral("object %1 has offset %2 outside the objects").arg(index).arg(offset), entry);
    Object &o = *out;
    // Clears what an earlier object left in *out. Failures from here on may leave it partly
    // filled.
    o = Object();
    o.offset = offset;
    const unsigned char marker = _bytes[offset];
    const unsigned low = marker & 0x0F;
    // Bytes after the marker and before the offset table; offset is below _offsetTable, so this
    // cannot wrap.
    const quint64 available = _offsetTable - offset - 1;
    switch (marker >> 4) {
    case 0x0:
        if (marker != 0x08 && marker != 0x09)
            break;
        o.kind = Kind::Boolean;
        o.boolean = marker == 0x09;
        return true;
    case 0x1: {
        if (low > 4)
            return fail(QStringLiteral("integer of %1 bytes").arg(1u << low), offset);
        const unsigned byteCount = 1u << low;
        if (available < byteCount)
            return fail(QStringLiteral("integer runs past the objects"), offset);
        o.kind = Kind::Integer;
        if (byteCount <= 8) {
            // Only the 8-byte form can turn negative: a single byte FF is 255.
            o.integer = qint64(readUnsigned(offset + 1, byteCount));
            return true;
        }
        // 16 bytes, signed: the unsigned 64-bit values and the negative 64-bit ones.
        const quint64 high = readUnsigned(offset + 1, 8);
        const quint64 lowPart = readUnsigned(offset + 9, 8);
        // For 2^63 `integer` holds the same bits as a negative number, and the flag tells the
        // caller to read them as unsigned.
        if (high == 0) {
            o.integer = qint64(lowPart);
            o.unsignedInteger = lowPart > quint64(std::numeric_limits<qint64>::max());
            return true;
        }
        // The high half must only extend the sign. With the top bit of the low half clear, the
        // value lies below -2^63 and is refused.
        if (high == ~quint64(0) && (lowPart >> 63)) {
            o.integer = qint64(lowPart);
            return true;
        }
        return fail(QStringLiteral("integer beyond 64 bits"), offset);
    }
    case 0x2:
        o.kind = Kind::Real;
        if (low == 2 && available >= 4) {
            const quint32 bits = quint32(readUnsigned(offset + 1, 4));
            float f;
            std::memcpy(&f, &bits, sizeof f);
            o.real = double(f);
            return true;
        }
        if (low == 3 && available >= 8) {
            o.real = bitsToDouble(readUnsigned(offset + 1, 8));
            return true;
        }
        return fail(QStringLiteral("real of unsupported size or past the objects"), offset);
    case 0x3:
        if (marker != 0x33 || available < 8)
            return fail(QStringLiteral("date of unsupported size or past the objects"), offset);
        o.kind = Kind::Date;
        o.real = bitsToDouble(readUnsigned(offset + 1, 8));
        return true;
    case 0x4:
    case 0x5:
    case 0x6: {
        if (!readCount(offset, &o.payload, &o.count))
            return false;
        // The count of a 0x6 string is in 16-bit units, so 5 units need 10 bytes.
        const quint64 unit = (marker >> 4) == 0x6 ? 2 : 1;
        if (!fits(o.payload, o.count, unit))
            return fail(QStringLiteral("%1 bytes run past the objects").arg(o.count * unit), offset);
        o.kind = (marker >> 4) == 0x4 ? Kind::Data : Kind::String;
        o.wide = unit == 2;
        return true;
    }
    case 0x8: {
        const unsigned byteCount = low + 1;
        if (byteCount > 8 || available < byteCount)
            return fail(QStringLiteral("UID of %1 bytes").arg(byteCount), offset);
        o.kind = Kind::Uid;
        o.uid = readUnsigned(offset + 1, byteCount);
        return true;
    }
    case 0xA:
    case 0xC:
    case 0xD: {
        if (!readCount(offset, &o.payload, &o.count))
            return false;
        const bool dictionary = (marker >> 4) == 0xD;
        // Keeps the doubling in the next check from wrapping to a small number that would fit.
        if (dictionary && o.count > std::numeric_limits<quint64>::max() / 2)
            return fail(QStringLiteral("%1 dictionary entries").arg(o.count), offset);
        // A dictionary holds all its keys' references, then all its values', hence twice the
        // count. Only their room is checked here; each reference's value is checked when it is
        // read.
        if (!fits(o.payload, dictionary ? o.count * 2 : o.count, _refSize))
            return fail(QStringLiteral("%1 references run past the objects").arg(o.count), offset);
        o.kind = dictionary ? Kind::Dictionary : (marker >> 4) == 0xA ? Kind::Array : Kind::Set;
        return true;
    }
    default:
        break;
    }
    return fail(QStringLiteral("unsupported object marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')), offset);
}

// Checks neither kind nor bounds: the argument must be a String object filled by this view.
QString BinaryPropertyListView::string(const Object &string) const
{
    const char *start = reinterpret_cast<const char *>(_bytes + string.payload);
    if (!string.wide)
        return QString::fromLatin1(start, qsizetype(string.count));
    // The characters start uninitialized, so the loop has to set every one. Surrogate pairs pass
    // through as two units.
    QString text(qsizetype(string.count), Qt::Uninitialized);
    QChar *chars = text.data();
    for (quint64 i = 0; i < string.count; ++i)
        chars[i] = QChar(char16_t(readUnsigned(string.payload + 2 * i, 2)));
    return text;
}

QByteArray BinaryPropertyListView::data(const Object &data) const
{
    return QByteArray(reinterpret_cast<const char *>(_bytes + data.payload), qsizetype(data.count));
}

bool BinaryPropertyListView::stringEquals(const Object &string, QStringView text) const
{
    // Equal counts also bound the loops below, since both sides count UTF-16 units.
    if (string.kind != Kind::String || string.count != quint64(text.size()))
        return false;
    const unsigned char *p = _bytes + string.payload;
    // Each byte is compared as a Latin-1 character, which matches how string() decodes it.
    if (!string.wide) {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i].unicode() != p[i])
                return false;
        return true;
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].unicode() != ((char16_t(p[2 * i]) << 8) | p[2 * i + 1]))
            return false;
    return true;
}

} // namespace platform
