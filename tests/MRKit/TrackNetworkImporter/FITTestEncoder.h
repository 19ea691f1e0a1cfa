#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <array>
#include <optional>

// Writes FIT files byte by byte for the decoder's tests and benchmark: definition and data
// records of any local type, in either byte order, with developer fields, array fields and
// compressed-timestamp headers, and a file header and CRC that can be made wrong on purpose.
// Values are given raw, as the file stores them (altitude as (metres + 500) × 5, invalid values
// as their bit patterns); FIT times and semicircles come from the helpers below.
class FITTestEncoder
{
public:
    enum BaseType : quint8 {
        Enum = 0x00,
        SInt8 = 0x01,
        UInt8 = 0x02,
        SInt16 = 0x83,
        UInt16 = 0x84,
        SInt32 = 0x85,
        UInt32 = 0x86,
        String = 0x07,
        Float32 = 0x88,
        Float64 = 0x89,
        UInt8z = 0x0A,
        UInt16z = 0x8B,
        UInt32z = 0x8C,
        Byte = 0x0D,
    };

    struct Field
    {
        quint8 number;
        quint8 baseType;
        // Bytes of the field; 0 for one element of the base type. A multiple of the base type's
        // size makes an array, whose element 0 gets the value and element i the value + i.
        quint8 size = 0;
    };
    struct DeveloperField
    {
        quint8 number;
        quint8 size;
        quint8 developerDataIndex = 0;
    };

    struct FileOptions
    {
        int headerSize = 14;
        bool headerCRC = true;            // false writes 0, "not computed"
        quint8 protocolVersion = 0x20;    // 2.0
        quint16 profileVersion = 21222;
        std::optional<quint32> dataSize = std::nullopt; // a data size other than the true one
        bool wrongCRC = false;            // a file CRC off by one
        bool wrongHeaderCRC = false;
    };

    // A definition record for the local message type (0..15).
    void define(int local, quint16 globalNumber, const QList<Field> &fields, bool bigEndian = false,
                const QList<DeveloperField> &developerFields = {});
    // A data record of the local type, one value per field of its definition, in that order;
    // developer bytes follow (zeros when not given).
    void write(int local, const QList<double> &values, const QByteArray &developerBytes = {});
    // The same under a compressed-timestamp header (local types 0..3, offset 0..31).
    void writeCompressed(int local, int timeOffset, const QList<double> &values, const QByteArray &developerBytes = {});
    // Bytes put into the data as they are.
    void appendRaw(const QByteArray &bytes) { _data += bytes; }

    const QByteArray &data() const { return _data; }
    // Header, data and CRC.
    QByteArray file(const FileOptions &options) const;
    QByteArray file() const { return file(FileOptions()); }

    static int baseTypeSize(quint8 baseType);
    // Seconds since 1989-12-31T00:00:00Z.
    static quint32 fitTime(const QDateTime &time);
    // Degrees to semicircles, rounded to the nearest.
    static qint32 semicircles(double degrees);

private:
    void writeValues(int local, const QList<double> &values, const QByteArray &developerBytes);

    struct Definition
    {
        bool bigEndian = false;
        QList<Field> fields;
        int developerSize = 0;
    };
    std::array<Definition, 16> _definitions;
    QByteArray _data;
};
