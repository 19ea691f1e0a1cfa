/*
 * Builds FIT files in memory for the tests. Definitions and data messages are appended to _data in
 * call order, and file() wraps them in header and CRC without changing them, so it can be called
 * repeatedly. A local number must be defined before it is written, because writeValues() takes
 * field sizes and byte order from the stored definition.
 */
#include "FITTestEncoder.h"

#include "FITDecoder.h"

#include <QTimeZone>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace fittestencoder {

// Writes in the requested byte order whatever that of the host.
template<typename T>
void put(QByteArray &out, T value, bool bigEndian)
{
    char bytes[sizeof(T)];
    if (bigEndian)
        qToBigEndian(value, bytes);
    else
        qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// A double holds 32-bit integers exactly, so one list of doubles can serve all the integer fields
// used here.
void putValue(QByteArray &out, quint8 baseType, double value, bool bigEndian)
{
    switch (baseType) {
    case FITTestEncoder::Enum:
    case FITTestEncoder::UInt8:
    case FITTestEncoder::UInt8z:
    case FITTestEncoder::Byte:
    case FITTestEncoder::String:
        // Going through qint64 first makes the narrowing wrap: 255 gives 0xFF. A direct cast from
        // an out-of-range double would be undefined.
        out.append(char(quint8(qint64(value))));
        break;
    case FITTestEncoder::SInt8:
        // Cast directly, so the value must lie within -128 to 127.
        out.append(char(qint8(value)));
        break;
    case FITTestEncoder::SInt16:
        put<qint16>(out, qint16(value), bigEndian);
        break;
    case FITTestEncoder::UInt16:
    case FITTestEncoder::UInt16z:
        put<quint16>(out, quint16(qint64(value)), bigEndian);
        break;
    case FITTestEncoder::SInt32:
        put<qint32>(out, qint32(qint64(value)), bigEndian);
        break;
    case FITTestEncoder::UInt32:
    case FITTestEncoder::UInt32z:
        put<quint32>(out, quint32(qint64(value)), bigEndian);
        break;
    case FITTestEncoder::Float32: {
        const float f = float(value);
        // Copies the bit pattern, so that byte order can be applied to it as to an integer.
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        put<quint32>(out, bits, bigEndian);
        break;
    }
    case FITTestEncoder::Float64: {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        put<quint64>(out, bits, bigEndian);
        break;
    }
    }
}

} // namespace fittestencoder

using namespace fittestencoder;

int FITTestEncoder::baseTypeSize(quint8 baseType)
{
    switch (baseType) {
    case SInt16:
    case UInt16:
    case UInt16z:
        return 2;
    case SInt32:
    case UInt32:
    case UInt32z:
    case Float32:
        return 4;
    case Float64:
        return 8;
    default:
        return 1;
    }
}

quint32 FITTestEncoder::fitTime(const QDateTime &time)
{
    // Counts whole seconds from 31 December 1989 UTC.
    return quint32(time.toSecsSinceEpoch() - QDateTime(QDate(1989, 12, 31), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());
}

qint32 FITTestEncoder::semicircles(double degrees)
{
    // Rounds to the nearest unit; 90 degrees gives 2^30. 180 itself would not fit in a qint32.
    return qint32(std::llround(degrees / FITDecoder::DegreesPerSemicircle));
}

void FITTestEncoder::define(int local, quint16 globalNumber, const QList<Field> &fields, bool bigEndian,
                            const QList<DeveloperField> &developerFields)
{
    // 0x40 marks a definition, 0x20 announces developer fields and the low four bits hold the
    // local number: local 2 alone gives 0x42.
    _data.append(char(0x40 | (developerFields.isEmpty() ? 0 : 0x20) | (local & 0x0F)));
    _data.append(char(0));
    _data.append(char(bigEndian ? 1 : 0));
    put<quint16>(_data, globalNumber, bigEndian);
    _data.append(char(fields.size()));
    Definition &definition = _definitions[local & 0x0F];
    // Starts afresh, or a second definition of this number would add to the old fields and
    // developerSize.
    definition = Definition();
    definition.bigEndian = bigEndian;
    // A copy, because size 0 stands for one element and is resolved here before being stored.
    for (Field field : fields) {
        if (field.size == 0)
            field.size = quint8(baseTypeSize(field.baseType));
        _data.append(char(field.number));
        _data.append(char(field.size));
        _data.append(char(field.baseType));
        definition.fields.append(field);
    }
    if (!developerFields.isEmpty()) {
        _data.append(char(developerFields.size()));
        for (const DeveloperField &field : developerFields) {
            _data.append(char(field.number));
            _data.append(char(field.size));
            _data.append(char(field.developerDataIndex));
            definition.developerSize += field.size;
        }
    }
}

void FITTestEncoder::write(int local, const QList<double> &values, const QByteArray &developerBytes)
{
    _data.append(char(local & 0x0F));
    writeValues(local & 0x0F, values, developerBytes);
}

void FITTestEncoder::writeCompressed(int local, int timeOffset, const QList<double> &values, const QByteArray &developerBytes)
{
    // Only two bits remain for the local number and five for the time: local 1 with offset 3 gives
    // 0xA3.
    _data.append(char(0x80 | ((local & 0x03) << 5) | (timeOffset & 0x1F)));
    writeValues(local & 0x03, values, developerBytes);
}

void FITTestEncoder::writeValues(int local, const QList<double> &values, const QByteArray &developerBytes)
{
    const Definition &definition = _definitions[local];
    for (qsizetype i = 0; i < definition.fields.size(); ++i) {
        const Field &field = definition.fields[i];
        // Missing values become 0; surplus ones are ignored.
        const double value = i < values.size() ? values[i] : 0;
        const int elementSize = baseTypeSize(field.baseType);
        int written = 0;
        // A larger field is filled as an array counting upwards: a UInt16 of size 6 with value 10
        // holds 10, 11, 12.
        for (int element = 0; written + elementSize <= field.size; ++element, written += elementSize)
            putValue(_data, field.baseType, value + element, definition.bigEndian);
        // Pads a remainder too small for another element, keeping the message at its defined
        // length.
        _data.append(QByteArray(field.size - written, '\0'));
    }
    // Cut or padded with zeros to the defined size, since the next message must start right after
    // it.
    QByteArray developer = developerBytes.left(definition.developerSize);
    developer.append(QByteArray(definition.developerSize - developer.size(), '\0'));
    _data.append(developer);
}

QByteArray FITTestEncoder::file(const FileOptions &options) const
{
    QByteArray out;
    out.append(char(options.headerSize));
    out.append(char(options.protocolVersion));
    put<quint16>(out, options.profileVersion, false);
    // The options can state a size that differs from the real one.
    put<quint32>(out, options.dataSize.value_or(quint32(_data.size())), false);
    out.append(".FIT", 4);
    if (options.headerSize >= 14) {
        // Covers the 12 bytes written so far; 0 is stored when no header CRC is wanted.
        quint16 headerCRC = options.headerCRC ? FITDecoder::crc16(out) : 0;
        if (options.wrongHeaderCRC)
            headerCRC ^= 0x0101;
        put<quint16>(out, headerCRC, false);
    }
    // Fills up headers longer than what was written; qMax avoids a negative length.
    out.append(QByteArray(qMax(0, options.headerSize - int(out.size())), '\0'));
    out.append(_data);
    // Taken over header and data together, so it must come after both.
    quint16 crc = FITDecoder::crc16(out);
    if (options.wrongCRC)
        crc += 1;
    put<quint16>(out, crc, false);
    return out;
}
