#pragma once

// Numbers as the binary property-list form stores them: big-endian, in the fewest of 1, 2, 4
// or 8 bytes. Shared by the property-list writer and the keyed archiver, which write that form.

#include <QtEndian>

namespace platform {

// The fewest of 1, 2, 4 or 8 bytes that hold the number.
inline unsigned bytesFor(quint64 value)
{
    return value <= 0xFF ? 1 : value <= 0xFFFF ? 2 : value <= 0xFFFFFFFFu ? 4 : 8;
}

// Writes a big-endian number of 1, 2, 4 or 8 bytes and answers the position after it.
inline char *putBigEndian(char *p, quint64 value, unsigned byteCount)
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

} // namespace platform
