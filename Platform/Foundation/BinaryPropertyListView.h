#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstring>

namespace platform {

// A checked, random-access view of the objects of a binary property list ("bplist00"), for
// readers that visit only what they need instead of building the whole tree (the keyed
// unarchiver reads millions of small objects this way). Nothing is copied or allocated until
// a string or data is asked for. The input is never trusted: the trailer, every offset, count,
// reference and size is checked before it is used; a failed check answers false and leaves a
// message naming the byte offset of the damage.
class BinaryPropertyListView
{
public:
    enum class Kind : unsigned char { Boolean, Integer, Real, Date, Data, String, Uid, Array, Set, Dictionary };

    // One object as found at its offset. Scalars carry their value; containers, strings and
    // data their element count and where their payload begins.
    struct Object
    {
        Kind kind = Kind::Boolean;
        bool boolean = false;
        // Integers: the value; `unsignedInteger` is set for values above the signed 64-bit range.
        qint64 integer = 0;
        bool unsignedInteger = false;
        double real = 0; // reals and dates
        quint64 uid = 0;
        quint64 count = 0;    // elements, bytes or UTF-16 units; dictionary entries
        quint64 payload = 0;  // byte position of the first element, byte or reference
        bool wide = false;    // a string stored as UTF-16
        quint64 offset = 0;   // where the object's marker lies
    };

    // Checks the header and trailer; false with a message when they are damaged. The data must
    // outlive the view.
    bool open(const QByteArray &data);

    quint64 objectCount() const { return _objectCount; }
    quint64 topObject() const { return _topObject; }

    // The object at an index of the offset table. The kinds keyed archives are made of (reals,
    // small integers, references, short strings and dictionaries) are read here in line; the
    // rest, and every failure, in objectSlow.
    bool object(quint64 index, Object *out)
    {
        if (index < _objectCount) {
            const quint64 offset = readUnsigned(_offsetTable + index * _offsetSize, _offsetSize);
            if (offset >= 8 && offset < _offsetTable) {
                const unsigned char marker = _bytes[offset];
                const unsigned low = marker & 0x0F;
                const quint64 available = _offsetTable - offset - 1;
                *out = Object();
                out->offset = offset;
                switch (marker >> 4) {
                case 0x1:
                    if (low <= 3 && available >= (1u << low)) {
                        out->kind = Kind::Integer;
                        out->integer = qint64(readUnsigned(offset + 1, 1u << low));
                        return true;
                    }
                    break;
                case 0x2:
                    if (low == 3 && available >= 8) {
                        const quint64 bits = readUnsigned(offset + 1, 8);
                        out->kind = Kind::Real;
                        std::memcpy(&out->real, &bits, sizeof bits);
                        return true;
                    }
                    break;
                case 0x5:
                    if (low != 0x0F && low <= available) {
                        out->kind = Kind::String;
                        out->count = low;
                        out->payload = offset + 1;
                        return true;
                    }
                    break;
                case 0x8:
                    if (low < 8 && available >= low + 1) {
                        out->kind = Kind::Uid;
                        out->uid = readUnsigned(offset + 1, low + 1);
                        return true;
                    }
                    break;
                case 0xD:
                    if (low != 0x0F && 2 * quint64(low) <= available / _refSize) {
                        out->kind = Kind::Dictionary;
                        out->count = low;
                        out->payload = offset + 1;
                        return true;
                    }
                    break;
                default:
                    break;
                }
            }
        }
        return objectSlow(index, out);
    }
    bool objectSlow(quint64 index, Object *out);
    // The index a container refers to: element `i` of an array or set, key `i` or value `i` of
    // a dictionary.
    bool element(const Object &container, quint64 i, quint64 *index)
    {
        if (i >= container.count)
            return outOfRange(container, i);
        return reference(container.payload + i * _refSize, index);
    }
    bool dictionaryKey(const Object &dictionary, quint64 i, quint64 *index) { return element(dictionary, i, index); }
    bool dictionaryValue(const Object &dictionary, quint64 i, quint64 *index)
    {
        if (i >= dictionary.count)
            return outOfRange(dictionary, i);
        return reference(dictionary.payload + (dictionary.count + i) * _refSize, index);
    }

    QString string(const Object &string) const;
    QByteArray data(const Object &data) const;
    // Whether a string object holds exactly this text, without making a QString.
    bool stringEquals(const Object &string, QStringView text) const;

    // The message of the last failed check.
    const QString &message() const { return _message; }
    // Records a failure found by the caller in the structure above the bytes.
    bool fail(const QString &what, quint64 offset);

private:
    // A big-endian unsigned number of 1 to 8 bytes at a position already checked.
    quint64 readUnsigned(quint64 position, unsigned byteCount) const
    {
        const unsigned char *p = _bytes + position;
        switch (byteCount) {
        case 1:
            return p[0];
        case 2:
            return quint64(p[0]) << 8 | p[1];
        case 4:
            return quint64(p[0]) << 24 | quint64(p[1]) << 16 | quint64(p[2]) << 8 | p[3];
        default: {
            quint64 value = 0;
            for (unsigned i = 0; i < byteCount; ++i)
                value = (value << 8) | p[i];
            return value;
        }
        }
    }
    bool readCount(quint64 marker, quint64 *position, quint64 *count);
    bool fits(quint64 position, quint64 count, quint64 itemSize) const;
    bool reference(quint64 position, quint64 *index)
    {
        *index = readUnsigned(position, _refSize);
        return *index < _objectCount || badReference(position, *index);
    }
    bool badReference(quint64 position, quint64 index);
    bool outOfRange(const Object &container, quint64 i);

    const unsigned char *_bytes = nullptr;
    quint64 _size = 0;
    unsigned _offsetSize = 0;
    unsigned _refSize = 0;
    quint64 _objectCount = 0;
    quint64 _topObject = 0;
    quint64 _offsetTable = 0;
    QString _message;
};

} // namespace platform
