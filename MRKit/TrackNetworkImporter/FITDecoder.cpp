#include "FITDecoder.h"

#include "FITMesgListener.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

// A namespace of its own: the sources of a library are compiled in batches.
namespace fitdecoder {

constexpr quint8 CompressedTimestampHeader = 0x80;
constexpr quint8 DefinitionHeader = 0x40;
constexpr quint8 DeveloperDataFlag = 0x20;
constexpr quint8 LocalTypeMask = 0x0F;
constexpr quint8 TimestampField = 253;
constexpr quint8 HighestProtocolMajorVersion = 2;

// Tables of the CRC for eight bytes at a time: table k gives the CRC of a byte followed by k
// zero bytes. Files of a million records run to tens of megabytes, and the check reads each
// byte once more besides the decoding.
constexpr std::array<std::array<quint16, 256>, 8> makeCRCTables()
{
    std::array<std::array<quint16, 256>, 8> tables {};
    for (unsigned i = 0; i < 256; ++i) {
        quint16 crc = quint16(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
        tables[0][i] = crc;
    }
    for (unsigned k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i)
            tables[k][i] = quint16((tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF]);
    return tables;
}
constexpr auto CRCTables = makeCRCTables();

struct FileHeader
{
    qsizetype headerSize;
    quint32 dataSize;
    quint8 protocolVersion;
    quint16 headerCRC;
};

// The header of the file that starts at position, or none with the reason, when it is no FIT
// header or when the bytes cannot hold the data it announces plus the CRC.
std::optional<FileHeader> parseHeader(const uchar *bytes, qsizetype size, qsizetype position, QString *why)
{
    const qsizetype remaining = size - position;
    if (remaining < 12 || (bytes[position] != 12 && bytes[position] != 14) || remaining < bytes[position]
        || std::memcmp(bytes + position + 8, ".FIT", 4) != 0) {
        *why = QStringLiteral("FIT decode error: no FIT file header at byte %1").arg(position);
        return std::nullopt;
    }
    FileHeader header;
    header.headerSize = bytes[position];
    header.protocolVersion = bytes[position + 1];
    header.dataSize = qFromLittleEndian<quint32>(bytes + position + 4);
    header.headerCRC = header.headerSize == 14 ? qFromLittleEndian<quint16>(bytes + position + 12) : 0;
    // 64-bit arithmetic: a data size near 2^32 must not wrap around.
    if (qint64(header.dataSize) > qint64(remaining) - header.headerSize - 2) {
        *why = QStringLiteral("FIT decode error: the header announces %1 bytes of data, the file holds %2")
                   .arg(header.dataSize)
                   .arg(qMax<qint64>(0, qint64(remaining) - header.headerSize - 2));
        return std::nullopt;
    }
    return header;
}

// The fields the program reads of each message; field 253, the timestamp, of every message,
// since compressed timestamps count from the last one of any message.
bool isReadField(quint16 globalNumber, quint8 number)
{
    if (number == TimestampField)
        return true;
    switch (FITMesgNum(globalNumber)) {
    case FITMesgNum::FileId:
        return number <= 5;
    case FITMesgNum::Session:
        switch (number) {
        case 2: case 5: case 6: case 7: case 8: case 22: case 23: case 24: case 25: case 26: case 57:
            return true;
        default:
            return false;
        }
    case FITMesgNum::Lap:
        return number == 2 || number == 7 || number == 8 || number == 9 || number == 11
               || (number >= 13 && number <= 22) || number == 77;
    case FITMesgNum::Record:
        switch (number) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 13:
        case 32: case 33: case 39: case 73: case 78:
            return true;
        default:
            return false;
        }
    }
    return false;
}

template<typename T>
T load(const uchar *p, bool bigEndian)
{
    return bigEndian ? qFromBigEndian<T>(p) : qFromLittleEndian<T>(p);
}

// The value of element 0 of a field by its base type, or none when the field is too short
// for its type, holds the type's invalid value or is no number (strings, unknown types).
std::optional<double> fieldValue(const uchar *p, quint8 size, quint8 baseType, bool bigEndian)
{
    switch (baseType & 0x1F) {
    case 0:  // enum
    case 2:  // uint8
    case 13: // byte
        if (size < 1 || p[0] == 0xFF)
            return std::nullopt;
        return p[0];
    case 10: // uint8z
        if (size < 1 || p[0] == 0)
            return std::nullopt;
        return p[0];
    case 1: // sint8
        if (size < 1 || p[0] == 0x7F)
            return std::nullopt;
        return qint8(p[0]);
    case 3: { // sint16
        if (size < 2)
            return std::nullopt;
        const qint16 v = load<qint16>(p, bigEndian);
        return v == 0x7FFF ? std::nullopt : std::optional<double>(v);
    }
    case 4:    // uint16
    case 11: { // uint16z
        if (size < 2)
            return std::nullopt;
        const quint16 v = load<quint16>(p, bigEndian);
        return v == ((baseType & 0x1F) == 4 ? 0xFFFF : 0) ? std::nullopt : std::optional<double>(v);
    }
    case 5: { // sint32
        if (size < 4)
            return std::nullopt;
        const qint32 v = load<qint32>(p, bigEndian);
        return v == 0x7FFFFFFF ? std::nullopt : std::optional<double>(v);
    }
    case 6:    // uint32
    case 12: { // uint32z
        if (size < 4)
            return std::nullopt;
        const quint32 v = load<quint32>(p, bigEndian);
        return v == ((baseType & 0x1F) == 6 ? 0xFFFFFFFFu : 0u) ? std::nullopt : std::optional<double>(v);
    }
    case 8: { // float32
        if (size < 4)
            return std::nullopt;
        const quint32 bits = load<quint32>(p, bigEndian);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    case 9: { // float64
        if (size < 8)
            return std::nullopt;
        const quint64 bits = load<quint64>(p, bigEndian);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    case 14: { // sint64
        if (size < 8)
            return std::nullopt;
        const qint64 v = load<qint64>(p, bigEndian);
        return v == std::numeric_limits<qint64>::max() ? std::nullopt : std::optional<double>(double(v));
    }
    case 15:   // uint64
    case 16: { // uint64z
        if (size < 8)
            return std::nullopt;
        const quint64 v = load<quint64>(p, bigEndian);
        return v == ((baseType & 0x1F) == 15 ? std::numeric_limits<quint64>::max() : 0) ? std::nullopt
                                                                                      : std::optional<double>(double(v));
    }
    default: // string and base types the protocol does not know
        return std::nullopt;
    }
}

// Stores a value of an integer field of the profile: none when it lies outside the profile's
// type or equals the profile type's invalid value (a field may be written wider than the
// profile declares it).
template<typename T>
void setInteger(std::optional<T> &out, std::optional<double> value, T invalid)
{
    if (!value || !(*value >= double(std::numeric_limits<T>::min()) && *value <= double(std::numeric_limits<T>::max())))
        return;
    const T integer = T(*value);
    if (integer != invalid)
        out = integer;
}

// Stores a scaled field of the profile: value / scale − offset, none for the profile type's
// invalid raw value.
void setScaled(std::optional<float> &out, std::optional<double> value, double scale, double offset, double rawInvalid)
{
    if (!value || *value == rawInvalid)
        return;
    const float scaled = float(*value / scale - offset);
    if (std::isfinite(scaled))
        out = scaled;
}

constexpr double UInt16Invalid = 0xFFFF;
constexpr double UInt32Invalid = 0xFFFFFFFFu;
constexpr double SInt16Invalid = 0x7FFF;

// Hands every message on to a list of typed records.
class Collector : public FITMesgListener
{
public:
    explicit Collector(FITActivity &activity)
        : _activity(activity)
    {
    }
    void OnMesg(const FITMesg &mesg) override
    {
        if (const auto *record = std::get_if<FITRecordMesg>(&mesg))
            _activity.records.push_back(*record);
        else if (const auto *lap = std::get_if<FITLapMesg>(&mesg))
            _activity.laps.push_back(*lap);
        else if (const auto *session = std::get_if<FITSessionMesg>(&mesg))
            _activity.sessions.push_back(*session);
        else if (const auto *fileId = std::get_if<FITFileIdMesg>(&mesg))
            _activity.fileIds.push_back(*fileId);
    }

private:
    FITActivity &_activity;
};

} // namespace fitdecoder

using namespace fitdecoder;

FITDecoder::FITDecoder() = default;

quint16 FITDecoder::crc16(QByteArrayView bytes, quint16 crc)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto &t = CRCTables;
    qsizetype n = bytes.size();
    for (; n >= 8; n -= 8, p += 8) {
        const unsigned low = (crc ^ p[0]) & 0xFF;
        const unsigned high = ((crc >> 8) ^ p[1]) & 0xFF;
        crc = quint16(t[7][low] ^ t[6][high] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; n > 0; --n, ++p)
        crc = quint16((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
    return crc;
}

bool FITDecoder::checkIntegrity(QByteArrayView bytes) const
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    if (size == 0)
        return false;
    qsizetype position = 0;
    while (position < size) {
        QString why;
        const auto header = parseHeader(b, size, position, &why);
        if (!header)
            return false;
        // A header CRC of 0 means the writer did not compute one.
        if (header->headerCRC != 0 && header->headerCRC != crc16(bytes.sliced(position, 12)))
            return false;
        const qsizetype crcPosition = position + header->headerSize + qsizetype(header->dataSize);
        if (crc16(bytes.sliced(position, crcPosition - position)) != qFromLittleEndian<quint16>(b + crcPosition))
            return false;
        position = crcPosition + 2;
    }
    return true;
}

bool FITDecoder::read(QByteArrayView bytes, FITMesgListener &listener)
{
    _errorText.clear();
    const auto *b = reinterpret_cast<const uchar *>(bytes.data());
    if (bytes.isEmpty())
        return fail(QStringLiteral("FIT decode error: the file is empty"));
    qsizetype position = 0;
    while (position < bytes.size())
        if (!readFile(b, bytes.size(), position, listener))
            return false;
    return true;
}

bool FITDecoder::readFile(const uchar *bytes, qsizetype size, qsizetype &position, FITMesgListener &listener)
{
    QString why;
    const auto header = parseHeader(bytes, size, position, &why);
    if (!header)
        return fail(why);
    if ((header->protocolVersion >> 4) > HighestProtocolMajorVersion)
        return fail(QStringLiteral("FIT decode error: protocol version %1.%2 is not supported")
                        .arg(header->protocolVersion >> 4)
                        .arg(header->protocolVersion & 0x0F));
    // Each file of a chain stands alone.
    for (Definition &definition : _definitions) {
        definition.defined = false;
        definition.fields.clear();
    }
    _lastTimestamp = 0;

    qsizetype p = position + header->headerSize;
    const qsizetype end = p + qsizetype(header->dataSize);
    while (p < end) {
        const quint8 recordHeader = bytes[p++];
        std::optional<quint32> compressedTime;
        int local;
        if (recordHeader & CompressedTimestampHeader) {
            local = (recordHeader >> 5) & 0x03;
            const quint32 offset = recordHeader & 0x1F;
            // The offset gives the low 5 bits of the time; below the last time's, it rolled over.
            quint32 time = (_lastTimestamp & ~0x1Fu) + offset;
            if (offset < (_lastTimestamp & 0x1F))
                time += 0x20;
            compressedTime = time;
        } else if (recordHeader & DefinitionHeader) {
            if (!readDefinition(bytes, p, end, recordHeader))
                return false;
            continue;
        } else {
            local = recordHeader & LocalTypeMask;
        }
        const Definition &definition = _definitions[local];
        if (!definition.defined)
            return fail(QStringLiteral("FIT decode error: a data record of local message type %1 has no definition at byte %2")
                            .arg(local)
                            .arg(p - 1));
        if (qint64(definition.size) > end - p)
            return fail(QStringLiteral("FIT decode error: a data record at byte %1 runs past the end of the data").arg(p - 1));
        deliver(definition, bytes + p, compressedTime, listener);
        p += definition.size;
    }
    position = end + 2;
    return true;
}

bool FITDecoder::readDefinition(const uchar *bytes, qsizetype &position, qsizetype end, quint8 header)
{
    const qsizetype start = position - 1;
    const auto pastEnd = [&] {
        return fail(QStringLiteral("FIT decode error: a definition record at byte %1 runs past the end of the data").arg(start));
    };
    qsizetype p = position;
    if (end - p < 5)
        return pastEnd();
    const quint8 architecture = bytes[p + 1];
    if (architecture > 1)
        return fail(QStringLiteral("FIT decode error: unknown architecture %1 in the definition at byte %2").arg(architecture).arg(start));
    const bool bigEndian = architecture == 1;
    const quint16 globalNumber = load<quint16>(bytes + p + 2, bigEndian);
    const int fieldCount = bytes[p + 4];
    p += 5;
    if (end - p < 3 * fieldCount)
        return pastEnd();

    Definition &definition = _definitions[header & LocalTypeMask];
    definition.defined = false;
    definition.fields.clear();
    quint32 offset = 0;
    for (int i = 0; i < fieldCount; ++i, p += 3) {
        const quint8 number = bytes[p];
        const quint8 size = bytes[p + 1];
        if (isReadField(globalNumber, number))
            definition.fields.push_back({offset, number, size, bytes[p + 2]});
        offset += size;
    }
    if (header & DeveloperDataFlag) {
        if (end - p < 1)
            return pastEnd();
        const int developerFieldCount = bytes[p++];
        if (end - p < 3 * developerFieldCount)
            return pastEnd();
        // Developer fields are skipped: only their sizes count.
        for (int i = 0; i < developerFieldCount; ++i, p += 3)
            offset += bytes[p + 1];
    }
    definition.bigEndian = bigEndian;
    definition.globalNumber = globalNumber;
    definition.size = offset;
    definition.defined = true;
    position = p;
    return true;
}

void FITDecoder::deliver(const Definition &definition, const uchar *record, std::optional<quint32> compressedTime,
                         FITMesgListener &listener)
{
    const bool big = definition.bigEndian;
    const auto value = [&](const FieldPlan &field) {
        return fieldValue(record + field.offset, field.size, field.baseType, big);
    };
    std::optional<quint32> timestamp = compressedTime;
    const auto takeTimestamp = [&](const FieldPlan &field) {
        std::optional<quint32> written;
        setInteger<quint32>(written, value(field), 0xFFFFFFFFu);
        if (written)
            timestamp = written;
    };

    switch (FITMesgNum(definition.globalNumber)) {
    case FITMesgNum::FileId: {
        FITFileIdMesg m;
        for (const FieldPlan &field : definition.fields) {
            switch (field.number) {
            case 0: setInteger<quint8>(m.type, value(field), 0xFF); break;
            case 1: setInteger<quint16>(m.manufacturer, value(field), 0xFFFF); break;
            case 2: setInteger<quint16>(m.product, value(field), 0xFFFF); break;
            case 3: setInteger<quint32>(m.serialNumber, value(field), 0); break;
            case 4: setInteger<quint32>(m.timeCreated, value(field), 0xFFFFFFFFu); break;
            case 5: setInteger<quint16>(m.number, value(field), 0xFFFF); break;
            case TimestampField: takeTimestamp(field); break;
            }
        }
        listener.OnMesg(m);
        break;
    }
    case FITMesgNum::Session: {
        FITSessionMesg m;
        for (const FieldPlan &field : definition.fields) {
            switch (field.number) {
            case 2: setInteger<quint32>(m.startTime, value(field), 0xFFFFFFFFu); break;
            case 5: setInteger<quint8>(m.sport, value(field), 0xFF); break;
            case 6: setInteger<quint8>(m.subSport, value(field), 0xFF); break;
            case 7: setScaled(m.totalElapsedTime, value(field), 1000, 0, UInt32Invalid); break;
            case 8: setScaled(m.totalTimerTime, value(field), 1000, 0, UInt32Invalid); break;
            case 22: setInteger<quint16>(m.totalAscent, value(field), 0xFFFF); break;
            case 23: setInteger<quint16>(m.totalDescent, value(field), 0xFFFF); break;
            case 24: setScaled(m.totalTrainingEffect, value(field), 10, 0, 0xFF); break;
            case 25: setInteger<quint16>(m.firstLapIndex, value(field), 0xFFFF); break;
            case 26: setInteger<quint16>(m.numLaps, value(field), 0xFFFF); break;
            case 57: setInteger<qint8>(m.avgTemperature, value(field), 0x7F); break;
            case TimestampField: takeTimestamp(field); break;
            }
        }
        listener.OnMesg(m);
        break;
    }
    case FITMesgNum::Lap: {
        FITLapMesg m;
        for (const FieldPlan &field : definition.fields) {
            switch (field.number) {
            case 2: setInteger<quint32>(m.startTime, value(field), 0xFFFFFFFFu); break;
            case 7: setScaled(m.totalElapsedTime, value(field), 1000, 0, UInt32Invalid); break;
            case 8: setScaled(m.totalTimerTime, value(field), 1000, 0, UInt32Invalid); break;
            case 9: setScaled(m.totalDistance, value(field), 100, 0, UInt32Invalid); break;
            case 11: setInteger<quint16>(m.totalCalories, value(field), 0xFFFF); break;
            case 13: setScaled(m.avgSpeed, value(field), 1000, 0, UInt16Invalid); break;
            case 14: setScaled(m.maxSpeed, value(field), 1000, 0, UInt16Invalid); break;
            case 15: setInteger<quint8>(m.avgHeartRate, value(field), 0xFF); break;
            case 16: setInteger<quint8>(m.maxHeartRate, value(field), 0xFF); break;
            case 17: setInteger<quint8>(m.avgCadence, value(field), 0xFF); break;
            case 18: setInteger<quint8>(m.maxCadence, value(field), 0xFF); break;
            case 19: setInteger<quint16>(m.avgPower, value(field), 0xFFFF); break;
            case 20: setInteger<quint16>(m.maxPower, value(field), 0xFFFF); break;
            case 21: setInteger<quint16>(m.totalAscent, value(field), 0xFFFF); break;
            case 22: setInteger<quint16>(m.totalDescent, value(field), 0xFFFF); break;
            case 77: setScaled(m.avgVerticalOscillation, value(field), 10, 0, UInt16Invalid); break;
            case TimestampField: takeTimestamp(field); break;
            }
        }
        listener.OnMesg(m);
        break;
    }
    case FITMesgNum::Record: {
        FITRecordMesg m;
        const uchar *compressedSpeedDistance = nullptr;
        for (const FieldPlan &field : definition.fields) {
            switch (field.number) {
            case 0: setInteger<qint32>(m.positionLat, value(field), 0x7FFFFFFF); break;
            case 1: setInteger<qint32>(m.positionLong, value(field), 0x7FFFFFFF); break;
            case 2: setScaled(m.altitude, value(field), 5, 500, UInt16Invalid); break;
            case 3: setInteger<quint8>(m.heartRate, value(field), 0xFF); break;
            case 4: setInteger<quint8>(m.cadence, value(field), 0xFF); break;
            case 5: setScaled(m.distance, value(field), 100, 0, UInt32Invalid); break;
            case 6: setScaled(m.speed, value(field), 1000, 0, UInt16Invalid); break;
            case 7: setInteger<quint16>(m.power, value(field), 0xFFFF); break;
            case 8:
                if (field.size >= 3)
                    compressedSpeedDistance = record + field.offset;
                break;
            case 9: setScaled(m.grade, value(field), 100, 0, SInt16Invalid); break;
            case 10: setInteger<quint8>(m.resistance, value(field), 0xFF); break;
            case 13: setInteger<qint8>(m.temperature, value(field), 0x7F); break;
            case 32: setScaled(m.verticalSpeed, value(field), 1000, 0, SInt16Invalid); break;
            case 33: setInteger<quint16>(m.calories, value(field), 0xFFFF); break;
            case 39: setScaled(m.verticalOscillation, value(field), 10, 0, UInt16Invalid); break;
            case 73: setScaled(m.enhancedSpeed, value(field), 1000, 0, UInt32Invalid); break;
            case 78: setScaled(m.enhancedAltitude, value(field), 5, 500, UInt32Invalid); break;
            case TimestampField: takeTimestamp(field); break;
            }
        }
        takeCompressedSpeedDistance(m, compressedSpeedDistance);
        // Newer devices write only the enhanced (32-bit) speed and altitude.
        if (!m.speed)
            m.speed = m.enhancedSpeed;
        if (!m.altitude)
            m.altitude = m.enhancedAltitude;
        m.timestamp = timestamp;
        listener.OnMesg(m);
        break;
    }
    default:
        for (const FieldPlan &field : definition.fields)
            takeTimestamp(field);
        break;
    }
    if (timestamp)
        _lastTimestamp = *timestamp;
}

void FITDecoder::takeCompressedSpeedDistance(FITRecordMesg &record, const uchar *packed)
{
    // A written distance restarts the running distance that packed records count on from.
    if (record.distance)
        _packedDistance = PackedDistance{qint64(std::llround(double(*record.distance) * PackedDistanceScale)),
                                         quint32(std::llround(double(*record.distance) * PackedDistanceScale))};
    if (!packed || (packed[0] == 0xFF && packed[1] == 0xFF && packed[2] == 0xFF))
        return;
    // Three bytes, low bits first: 12 bits of speed in cm/s, 12 bits of distance in 1/16 m that
    // roll over every 256 m and so count up from the record before.
    const quint32 speed = quint32(packed[0]) | (quint32(packed[1] & 0x0F) << 8);
    const quint32 distance = quint32(packed[1] >> 4) | (quint32(packed[2]) << 4);
    if (!record.speed)
        record.speed = float(speed) / 100;
    if (!_packedDistance)
        _packedDistance = PackedDistance{qint64(distance), distance};
    else
        _packedDistance->total += qint64((distance - _packedDistance->last) & 0xFFFu);
    _packedDistance->last = distance;
    if (!record.distance)
        record.distance = float(double(_packedDistance->total) / PackedDistanceScale);
}

bool FITDecoder::fail(const QString &text)
{
    _errorText = text;
    return false;
}

FITDecoder::Result FITDecoder::decode(QByteArrayView bytes)
{
    Result result;
    FITDecoder decoder;
    if (!decoder.checkIntegrity(bytes)) {
        result.status = Result::Status::IntegrityFailed;
        return result;
    }
    Collector collector(result.activity);
    if (!decoder.read(bytes, collector)) {
        result.status = Result::Status::Malformed;
        result.errorText = decoder.errorText();
    }
    return result;
}
