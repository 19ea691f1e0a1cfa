/*
 * Builds small FIT files in memory with FITTestEncoder, decodes them, and compares the status and
 * typed messages with the values written. Most tests follow one path: define binds a local type to
 * a message number and its fields, write appends values in that order, file() wraps the bytes in a
 * header and CRC, and decode returns a Result. A Result's status tells a complete read from a
 * failed integrity check and from malformed content, and the tests differ in how much of the
 * activity each status leaves behind. The last tests cover listener order, memory growth, parallel
 * decoding and a corpus of saved files.
 */
#include "FITDecoder.h"
#include "FITMesgListener.h"
#include "FITParseFile.h"
#include "FITTestEncoder.h"

#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <QTimeZone>

#include <thread>

// A namespace of its own: test sources are compiled in batches.
namespace fitdecodertests {

using E = FITTestEncoder;
using Status = FITDecoder::Result::Status;

// These are the global message numbers of the FIT profile, passed as the second argument of
// define. The first argument is the local type, a small number that stands for the definition in
// the records that follow and may be bound anew later.
constexpr quint16 FileIdNumber = 0;
constexpr quint16 SessionNumber = 18;
constexpr quint16 LapNumber = 19;
constexpr quint16 RecordNumber = 20;
constexpr quint16 EventNumber = 21;

// FIT timestamps count seconds from 1989-12-31 00:00 UTC. Decoded messages keep that raw count, so
// tests compare them with this value directly and add whole seconds for later records.
const quint32 StartTime = E::fitTime(QDateTime(QDate(2024, 5, 18), QTime(6, 0), QTimeZone::utc()));

// timestamp, position_lat, position_long, altitude, heart_rate, speed, distance
const QList<E::Field> RecordFields = {{253, E::UInt32}, {0, E::SInt32}, {1, E::SInt32}, {2, E::UInt16},
                                      {3, E::UInt8},    {6, E::UInt16}, {5, E::UInt32}};

// The values must stay in the order of RecordFields, because write matches them to fields by
// position alone.
QList<double> recordValues(quint32 time, double lat, double lon, double metres, int heartRate, double speed, double distance)
{
    // Scaling is done here, since the encoder takes raw field values: 412.4 m becomes (412.4 +
    // 500) * 5 = 4562, 3.2 m/s becomes 3200 and 3.3 m becomes 330. Rounding keeps a product such
    // as 4561.9999 from landing one step too low.
    return {double(time), double(E::semicircles(lat)), double(E::semicircles(lon)), std::round((metres + 500) * 5),
            double(heartRate), std::round(speed * 1000), std::round(distance * 100)};
}

// A file_id and two records: the smallest activity.
E smallActivity()
{
    // Other tests append damage or further files to this one and count on exactly two records, on
    // local type 1 being the record definition and on StartTime + 1 as the last timestamp.
    E e;
    e.define(0, FileIdNumber, {{0, E::Enum}, {1, E::UInt16}, {2, E::UInt16}, {3, E::UInt32z}});
    e.write(0, {4, 1, 7, 12345});
    e.define(1, RecordNumber, RecordFields);
    e.write(1, recordValues(StartTime, 47.5, 8.25, 412.4, 140, 3.2, 0));
    e.write(1, recordValues(StartTime + 1, 47.50001, 8.25002, 412.8, 141, 3.3, 3.3));
    return e;
}

FITDecoder::Result decode(const QByteArray &bytes)
{
    return FITDecoder::decode(bytes);
}

// The zero in the second check follows from the CRC being stored low byte first right behind the
// bytes it covers.
TEST(FITDecoder, TheCRCIsTheSixteenBitCheckOfTheFormat)
{
    // The standard check value of this CRC (polynomial 0x8005 reflected, start 0).
    EXPECT_EQ(FITDecoder::crc16("123456789"), 0xBB3D);
    // A file's CRC taken over the file with its CRC comes to zero.
    EXPECT_EQ(FITDecoder::crc16(smallActivity().file()), 0);
    // A CRC may be continued piece by piece.
    const QByteArray file = smallActivity().file();
    // The second argument is the CRC so far. The split at 7 falls inside the header, so the
    // continuation is shown to work at a place with no meaning in the format.
    EXPECT_EQ(FITDecoder::crc16(file.mid(7), FITDecoder::crc16(file.left(7))), 0);
}

TEST(FITDecoder, HeadersOfTwelveAndFourteenBytesAndAnUncomputedHeaderCRCAreRead)
{
    // A 12-byte header ends after the signature and has no CRC of its own. In a 14-byte header a
    // stored CRC of 0 means that none was computed, so it must not be compared.
    struct Case
    {
        const char *name;
        E::FileOptions options;
    };
    const Case cases[] = {
        {"14 bytes", {}},
        {"12 bytes", {.headerSize = 12}},
        {"header CRC 0", {.headerCRC = false}},
        {"protocol 1.0", {.protocolVersion = 0x10}},
    };
    for (const Case &c : cases) {
        const auto result = decode(smallActivity().file(c.options));
        EXPECT_EQ(result.status, Status::Complete) << c.name;
        ASSERT_EQ(result.activity.records.size(), 2u) << c.name;
        // The second record is checked because it can only be right if the header length, the
        // definitions and the first record were all stepped over by the correct number of bytes.
        EXPECT_EQ(result.activity.records[1].heartRate, 141) << c.name;
        ASSERT_EQ(result.activity.fileIds.size(), 1u) << c.name;
        EXPECT_EQ(result.activity.fileIds[0].serialNumber, 12345u) << c.name;
    }
}

// Integrity is all or nothing: even where the messages themselves are intact, as with a wrong CRC,
// not one of them may reach the activity.
TEST(FITDecoder, DamagedFilesFailTheIntegrityCheckAndGiveNothing)
{
    const QByteArray good = smallActivity().file();
    const qsizetype dataSize = smallActivity().data().size();
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // The sizes one above and one below the true data size both move the place where the CRC is
    // expected. Replacing four bytes at offset 8 hits the signature, and offset 30 lies behind the
    // 14-byte header, so that flipped bit is for the file CRC to find. Files may be chained, but
    // three stray bytes do not make a further file.
    const Case cases[] = {
        {"empty", {}},
        {"wrong file CRC", smallActivity().file({.wrongCRC = true})},
        {"wrong header CRC", smallActivity().file({.wrongHeaderCRC = true})},
        {"data size beyond the file", smallActivity().file({.dataSize = quint32(dataSize + 1)})},
        {"data size 2^32-1", smallActivity().file({.dataSize = 0xFFFFFFFFu})},
        {"data size short of the data", smallActivity().file({.dataSize = quint32(dataSize - 1)})},
        {"header size 13", smallActivity().file({.headerSize = 13})},
        {"no signature", QByteArray(good).replace(8, 4, ".FTT")},
        {"cut before the CRC", good.left(good.size() - 2)},
        {"cut in the header", good.left(10)},
        {"a byte changed in the data", QByteArray(good).replace(30, 1, QByteArray(1, char(good[30] ^ 0x10)))},
        {"bytes after the CRC", good + "xyz"},
    };
    for (const Case &c : cases) {
        FITDecoder decoder;
        // The check is asked directly as well as through decode, so that the two cannot come to
        // disagree about a file.
        EXPECT_FALSE(decoder.checkIntegrity(c.bytes)) << c.name;
        const auto result = decode(c.bytes);
        EXPECT_EQ(result.status, Status::IntegrityFailed) << c.name;
        EXPECT_TRUE(result.activity.records.empty() && result.activity.fileIds.empty()) << c.name;
    }
}

// Raw integers go in and physical units come out. The value list runs parallel to the field list,
// so a field added in one needs its value at the same place in the other.
TEST(FITDecoder, RecordFieldsTakeTheProfilesScalesAndOffsets)
{
    E e;
    e.define(3, RecordNumber,
             {{253, E::UInt32}, {0, E::SInt32}, {1, E::SInt32}, {2, E::UInt16}, {3, E::UInt8}, {4, E::UInt8},
              {5, E::UInt32}, {6, E::UInt16}, {7, E::UInt16}, {9, E::SInt16}, {10, E::UInt8}, {13, E::SInt8},
              {32, E::SInt16}, {33, E::UInt16}, {39, E::UInt16}, {73, E::UInt32}, {78, E::UInt32}});
    e.write(3, {double(StartTime), double(E::semicircles(47.5)), double(E::semicircles(-8.25)), 4562, 142, 85, 123456,
                3250, 250, -350, 7, -5, -1200, 321, 853, 3251, 4563});
    const auto result = decode(e.file());
    ASSERT_EQ(result.status, Status::Complete) << result.errorText.toStdString();
    ASSERT_EQ(result.activity.records.size(), 1u);
    const FITRecordMesg &r = result.activity.records[0];
    EXPECT_EQ(r.timestamp, StartTime);
    EXPECT_EQ(r.positionLat, E::semicircles(47.5));
    EXPECT_EQ(r.positionLong, E::semicircles(-8.25));
    // Altitude is raw / 5 - 500. Among the other fields, distance and grade are divided by 100,
    // speeds by 1000 and vertical oscillation by 10: -350 gives a grade of -3.5 and 853 gives
    // 85.3.
    EXPECT_FLOAT_EQ(r.altitude.value(), 4562 / 5.0 - 500); // 412.4 m
    EXPECT_EQ(r.heartRate, 142);
    EXPECT_EQ(r.cadence, 85);
    EXPECT_FLOAT_EQ(r.distance.value(), 1234.56f);
    EXPECT_FLOAT_EQ(r.speed.value(), 3.25f);
    EXPECT_EQ(r.power, 250);
    EXPECT_FLOAT_EQ(r.grade.value(), -3.5f);
    EXPECT_EQ(r.resistance, 7);
    EXPECT_EQ(r.temperature, -5);
    EXPECT_FLOAT_EQ(r.verticalSpeed.value(), -1.2f);
    EXPECT_EQ(r.calories, 321);
    EXPECT_FLOAT_EQ(r.verticalOscillation.value(), 85.3f);
    // Plain and enhanced speed differ by one raw step, 3250 against 3251, so a mix-up of the two
    // fields would show.
    EXPECT_FLOAT_EQ(r.enhancedSpeed.value(), 3.251f);
    EXPECT_FLOAT_EQ(r.enhancedAltitude.value(), 4563 / 5.0 - 500);
}

TEST(FITDecoder, SessionLapAndFileIdFieldsTakeTheProfilesScales)
{
    E e;
    e.define(0, FileIdNumber, {{0, E::Enum}, {1, E::UInt16}, {2, E::UInt16}, {3, E::UInt32z}, {4, E::UInt32}, {5, E::UInt16}});
    // The manufacturer 255 is a real value here: the field is a uint16, whose invalid value is
    // 0xFFFF and not 0xFF. The serial number is above 2^31, so it would turn negative if read as
    // signed.
    e.write(0, {4, 255, 3121, 3999999999.0, double(StartTime), 17});
    e.define(1, SessionNumber,
             {{2, E::UInt32}, {5, E::Enum}, {6, E::Enum}, {7, E::UInt32}, {8, E::UInt32}, {22, E::UInt16}, {23, E::UInt16},
              {24, E::UInt8}, {25, E::UInt16}, {26, E::UInt16}, {57, E::SInt8}});
    e.write(1, {double(StartTime), 1, 2, 3600500, 3500250, 420, 410, 35, 0, 3, -12});
    e.define(2, LapNumber,
             {{2, E::UInt32}, {7, E::UInt32}, {8, E::UInt32}, {9, E::UInt32}, {11, E::UInt16}, {13, E::UInt16},
              {14, E::UInt16}, {15, E::UInt8}, {16, E::UInt8}, {17, E::UInt8}, {18, E::UInt8}, {19, E::UInt16},
              {20, E::UInt16}, {21, E::UInt16}, {22, E::UInt16}, {77, E::UInt16}});
    e.write(2, {double(StartTime), 1200000, 1150500, 400012, 310, 3333, 5120, 151, 178, 86, 97, 230, 612, 120, 118, 921});
    const auto result = decode(e.file());
    ASSERT_EQ(result.status, Status::Complete) << result.errorText.toStdString();

    ASSERT_EQ(result.activity.fileIds.size(), 1u);
    const FITFileIdMesg &f = result.activity.fileIds[0];
    EXPECT_EQ(f, (FITFileIdMesg {4, 255, 3121, 3999999999u, StartTime, 17}));

    ASSERT_EQ(result.activity.sessions.size(), 1u);
    const FITSessionMesg &s = result.activity.sessions[0];
    EXPECT_EQ(s.startTime, StartTime);
    EXPECT_EQ(s.sport, 1);
    EXPECT_EQ(s.subSport, 2);
    // Times are stored in milliseconds, so 3600500 gives 3600.5 s. The training effect is stored
    // in tenths: 35 gives 3.5.
    EXPECT_FLOAT_EQ(s.totalElapsedTime.value(), 3600.5f);
    EXPECT_FLOAT_EQ(s.totalTimerTime.value(), 3500.25f);
    EXPECT_EQ(s.totalAscent, 420);
    EXPECT_EQ(s.totalDescent, 410);
    EXPECT_FLOAT_EQ(s.totalTrainingEffect.value(), 3.5f);
    // Zero is a value and not an absence: the first lap index must be present and equal to 0.
    EXPECT_EQ(s.firstLapIndex, 0);
    EXPECT_EQ(s.numLaps, 3);
    EXPECT_EQ(s.avgTemperature, -12);

    ASSERT_EQ(result.activity.laps.size(), 1u);
    const FITLapMesg &l = result.activity.laps[0];
    EXPECT_EQ(l.startTime, StartTime);
    EXPECT_FLOAT_EQ(l.totalElapsedTime.value(), 1200.0f);
    EXPECT_FLOAT_EQ(l.totalTimerTime.value(), 1150.5f);
    // Lap distance is in hundredths of a metre: 400012 gives 4000.12 m.
    EXPECT_FLOAT_EQ(l.totalDistance.value(), 4000.12f);
    EXPECT_EQ(l.totalCalories, 310);
    EXPECT_FLOAT_EQ(l.avgSpeed.value(), 3.333f);
    EXPECT_FLOAT_EQ(l.maxSpeed.value(), 5.12f);
    EXPECT_EQ(l.avgHeartRate, 151);
    EXPECT_EQ(l.maxHeartRate, 178);
    EXPECT_EQ(l.avgCadence, 86);
    EXPECT_EQ(l.maxCadence, 97);
    EXPECT_EQ(l.avgPower, 230);
    EXPECT_EQ(l.maxPower, 612);
    EXPECT_EQ(l.totalAscent, 120);
    EXPECT_EQ(l.totalDescent, 118);
    EXPECT_FLOAT_EQ(l.avgVerticalOscillation.value(), 92.1f);
}

// Signed and unsigned types mark an absent value with their largest number, the z types with 0 and
// the floats with NaN. The valid column often sits at an extreme, such as -32768 for sint16 or 0
// for an unsigned type, to show that only the one marker is dropped.
TEST(FITDecoder, EachBaseTypesInvalidValueLeavesItsFieldEmpty)
{
    struct Case
    {
        const char *name;
        E::Field field;
        double invalid;
        double valid;
    };
    const Case cases[] = {
        {"uint8 heart rate", {3, E::UInt8}, 0xFF, 140},
        {"sint8 temperature", {13, E::SInt8}, 0x7F, -40},
        {"uint16 altitude", {2, E::UInt16}, 0xFFFF, 0},
        {"sint16 grade", {9, E::SInt16}, 0x7FFF, -32768},
        {"sint32 latitude", {0, E::SInt32}, 0x7FFFFFFF, -2147483648.0},
        {"uint32 distance", {5, E::UInt32}, 0xFFFFFFFFu, 0},
        {"uint32 timestamp", {253, E::UInt32}, 0xFFFFFFFFu, 0},
        {"uint8z heart rate", {3, E::UInt8z}, 0, 1},
        {"uint16z power", {7, E::UInt16z}, 0, 65534},
        {"uint32z distance", {5, E::UInt32z}, 0, 1},
        {"float32 altitude", {2, E::Float32}, std::nan(""), 4562},
        {"float64 speed", {6, E::Float64}, std::nan(""), 1000},
    };
    for (const Case &c : cases) {
        E e;
        // With a single field in the message, a dropped value leaves a record equal to a default
        // one, which makes the two comparisons below sufficient. It also means that a timestamp of
        // 0 has to count as present.
        e.define(0, RecordNumber, {c.field});
        e.write(0, {c.invalid});
        e.write(0, {c.valid});
        const auto result = decode(e.file());
        ASSERT_EQ(result.status, Status::Complete) << c.name;
        ASSERT_EQ(result.activity.records.size(), 2u) << c.name;
        EXPECT_EQ(result.activity.records[0], FITRecordMesg()) << c.name << ": the invalid value is absent";
        EXPECT_NE(result.activity.records[1], FITRecordMesg()) << c.name << ": the valid value is present";
    }
}

// The same messages in both byte orders.
E everyKindOfMessage(bool bigEndian)
{
    // Only the definitions carry the byte order; the written values are the same for both
    // settings. Definitions come in another order than the data, so messages can be told apart
    // only by their local type.
    E e;
    e.define(0, FileIdNumber, {{0, E::Enum}, {1, E::UInt16}, {2, E::UInt16}, {3, E::UInt32z}, {5, E::UInt16}}, bigEndian);
    e.write(0, {4, 1, 3121, 3999999999.0, 513});
    e.define(1, SessionNumber, {{2, E::UInt32}, {5, E::Enum}, {7, E::UInt32}, {22, E::UInt16}, {57, E::SInt8}}, bigEndian);
    e.define(2, LapNumber, {{2, E::UInt32}, {9, E::UInt32}, {13, E::UInt16}, {19, E::UInt16}}, bigEndian);
    e.define(3, RecordNumber,
             {{253, E::UInt32}, {0, E::SInt32}, {1, E::SInt32}, {2, E::UInt16}, {9, E::SInt16}, {32, E::SInt16},
              {78, E::UInt32}, {6, E::Float32}},
             bigEndian);
    // Speed is sent as a float32 here, so the byte order is tried on floating-point data too. The
    // profile's scale still applies: 3.5 in the second record is read as 0.0035.
    for (int i = 0; i < 3; ++i)
        e.write(3, {double(StartTime + i), double(E::semicircles(-33.9 + i * 1e-4)), double(E::semicircles(151.2)),
                    2600.0 + i, -250.0 + i, -300.0 - i, 12000.0 + i, 2.5 + i});
    e.write(2, {double(StartTime), 300000, 2750, 280});
    e.write(1, {double(StartTime), 2, 3600000, 420, -3});
    return e;
}

TEST(FITDecoder, BothByteOrdersGiveTheSameMessages)
{
    const auto little = decode(everyKindOfMessage(false).file());
    const auto big = decode(everyKindOfMessage(true).file());
    ASSERT_EQ(little.status, Status::Complete);
    ASSERT_EQ(big.status, Status::Complete) << big.errorText.toStdString();
    ASSERT_EQ(big.activity.records.size(), 3u);
    EXPECT_EQ(big.activity.fileIds, little.activity.fileIds);
    EXPECT_EQ(big.activity.sessions, little.activity.sessions);
    EXPECT_EQ(big.activity.laps, little.activity.laps);
    EXPECT_EQ(big.activity.records, little.activity.records);
    // And they are the values written, not the same misreading twice.
    EXPECT_EQ(big.activity.fileIds[0].product, 3121);
    // 513 is 0x0201, so reading its two bytes in the wrong order would give 0x0102, or 258.
    EXPECT_EQ(big.activity.fileIds[0].number, 513);
    EXPECT_EQ(big.activity.records[2].positionLat, E::semicircles(-33.9 + 2e-4));
    EXPECT_FLOAT_EQ(big.activity.records[2].grade.value(), -2.48f);
    EXPECT_FLOAT_EQ(big.activity.records[1].verticalSpeed.value(), -0.301f);
    EXPECT_FLOAT_EQ(big.activity.records[1].speed.value(), 3.5f / 1000);
    EXPECT_EQ(big.activity.sessions[0].avgTemperature, -3);
}

TEST(FITDecoder, DeveloperFieldsAreSkippedByTheirSize)
{
    // The two developer fields take 4 + 3 = 7 bytes behind the normal ones in every record. If
    // they were not skipped, the first of them, 0xDE, would be taken for the header of the next
    // record.
    E e;
    e.define(0, RecordNumber, {{253, E::UInt32}, {3, E::UInt8}}, false, {{0, 4}, {1, 3, 1}});
    e.write(0, {double(StartTime), 120}, QByteArray::fromHex("DEADBEEF010203"));
    e.write(0, {double(StartTime + 1), 121}, QByteArray::fromHex("FFFFFFFFFFFFFF"));
    // A second definition with developer bytes, this time big-endian and for another message,
    // shows that the size to skip belongs to each definition.
    e.define(1, SessionNumber, {{5, E::Enum}}, true, {{0, 2}});
    e.write(1, {1}, QByteArray::fromHex("0102"));
    const auto result = decode(e.file());
    ASSERT_EQ(result.status, Status::Complete) << result.errorText.toStdString();
    ASSERT_EQ(result.activity.records.size(), 2u);
    EXPECT_EQ(result.activity.records[0].heartRate, 120);
    EXPECT_EQ(result.activity.records[1].heartRate, 121);
    EXPECT_EQ(result.activity.records[1].timestamp, StartTime + 1);
    ASSERT_EQ(result.activity.sessions.size(), 1u);
    EXPECT_EQ(result.activity.sessions[0].sport, 1);
}

TEST(FITDecoder, CompressedTimestampsAdvanceTheLastTimestampAndRollOver)
{
    // 1000 has the low five bits 8: each offset gives the next time with those low bits.
    E e;
    e.define(0, RecordNumber, {{253, E::UInt32}, {3, E::UInt8}});
    e.define(1, RecordNumber, {{3, E::UInt8}});
    e.write(0, {1000, 100});
    struct Step
    {
        int offset;
        quint32 expected;
    };
    // An offset replaces the low five bits, and one smaller than the current bits moves on by 32.
    // From 1000 = 992 + 8, offset 10 gives 1002; 5 is below 10, so it gives 1024 + 5 = 1029. The
    // same 5 again stays at 1029, 31 gives 1055, and 0 rolls over to 1056.
    const Step steps[] = {{10, 1002}, {5, 1029}, {5, 1029}, {31, 1055}, {0, 1056}};
    for (const Step &step : steps)
        e.writeCompressed(1, step.offset, {double(step.offset)});
    // A timestamp of any other message counts as well: an event at 2000 (low bits 16).
    e.define(2, EventNumber, {{253, E::UInt32}, {0, E::Enum}});
    e.write(2, {2000, 0});
    // 2000 is 1984 + 16, so offset 17 gives 2001. The following 3 is below 17 and rolls over to
    // 2016 + 3 = 2019.
    e.writeCompressed(1, 17, {17});
    e.writeCompressed(1, 3, {3});

    const auto result = decode(e.file());
    ASSERT_EQ(result.status, Status::Complete) << result.errorText.toStdString();
    const auto &records = result.activity.records;
    ASSERT_EQ(records.size(), 8u);
    EXPECT_EQ(records[0].timestamp, 1000u);
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(records[i + 1].timestamp, steps[i].expected) << "offset " << steps[i].offset;
        // Each step wrote its offset as the heart rate, which ties a timestamp to the record it
        // came from, even for the two equal ones.
        EXPECT_EQ(records[i + 1].heartRate, steps[i].offset);
    }
    EXPECT_EQ(records[6].timestamp, 2001u);
    EXPECT_EQ(records[7].timestamp, 2019u);
}

// The reference time starts at 0, so the offset itself becomes the timestamp and the record is
// kept.
TEST(FITDecoder, ACompressedTimestampBeforeAnyFullOneCountsFromZero)
{
    E e;
    e.define(0, RecordNumber, {{3, E::UInt8}});
    e.writeCompressed(0, 7, {90});
    const auto result = decode(e.file());
    ASSERT_EQ(result.activity.records.size(), 1u);
    EXPECT_EQ(result.activity.records[0].timestamp, 7u);
}

// A field that does not fit its profile type becomes absent, but the file still reads as complete.
TEST(FITDecoder, FieldsOfOtherSizesAndTypesAreReadAsFarAsTheyFit)
{
    struct Case
    {
        const char *name;
        E::Field field;
        double value;
        std::optional<quint8> heartRate;
        std::optional<float> altitude;
    };
    // The range and the invalid value tested are those of the profile's type: for a uint8 heart
    // rate sent as uint16, 151 passes, 300 is too large and 255 is the marker 0xFF. A float loses
    // its fraction, 153.7 to 153. Altitude keeps a raw 70000, which no uint16 could hold, and
    // gives 13500 m.
    const Case cases[] = {
        {"an array gives element 0", {3, E::UInt8, 3}, 150, 150, {}},
        {"a wider type within range", {3, E::UInt16}, 151, 151, {}},
        {"a wider type beyond the profile's", {3, E::UInt16}, 300, {}, {}},
        {"the profile's invalid in a wider type", {3, E::UInt16}, 255, {}, {}},
        {"a field too short for its type", {3, E::UInt16, 1}, 152, {}, {}},
        {"a string", {3, E::String, 4}, 65, {}, {}},
        {"a float for an integer field", {3, E::Float32}, 153.7, 153, {}},
        {"a wider altitude", {2, E::UInt32}, 70000, {}, 70000 / 5.0f - 500},
        {"a negative value for an unsigned field", {3, E::SInt8}, -3, {}, {}},
    };
    for (const Case &c : cases) {
        E e;
        e.define(0, RecordNumber, {c.field, {4, E::UInt8}});
        e.write(0, {c.value, 88});
        const auto result = decode(e.file());
        ASSERT_EQ(result.status, Status::Complete) << c.name;
        ASSERT_EQ(result.activity.records.size(), 1u) << c.name;
        const FITRecordMesg &r = result.activity.records[0];
        EXPECT_EQ(r.heartRate, c.heartRate) << c.name;
        EXPECT_EQ(r.altitude, c.altitude) << c.name;
        // The reader has to advance by the size in the definition, not by that of the profile's
        // type; otherwise the cadence would be read from the wrong byte.
        EXPECT_EQ(r.cadence, 88) << c.name << ": the next field is read from its place";
    }
}

TEST(FITDecoder, UnknownMessagesAndFieldsAreSkipped)
{
    E e;
    e.define(0, 0xFF01, {{0, E::UInt32}, {1, E::String, 12}, {253, E::UInt32}});
    e.write(0, {7, 65, 5000});
    e.define(1, RecordNumber, {{250, E::UInt32}, {3, E::UInt8}, {100, E::String, 5}, {4, E::UInt8}, {12, E::Byte, 2}});
    e.write(1, {99, 130, 65, 90, 1});
    e.write(0, {8, 66, 5001});
    // Local type 0 is bound again to another unknown message with a single byte of data. Going on
    // with the old definition would swallow the record that follows.
    e.define(0, 22 /* device_settings */, {{0, E::UInt8}});
    e.write(0, {1});
    // The last timestamp is the 5001 of the unknown message, which is 4992 + 9, so offset 10 gives
    // 5002.
    e.writeCompressed(1, 10, {1, 131, 65, 91, 1});
    const auto result = decode(e.file());
    ASSERT_EQ(result.status, Status::Complete) << result.errorText.toStdString();
    ASSERT_EQ(result.activity.records.size(), 2u);
    EXPECT_EQ(result.activity.records[0].heartRate, 130);
    EXPECT_EQ(result.activity.records[0].cadence, 90);
    EXPECT_EQ(result.activity.records[1].heartRate, 131);
    EXPECT_EQ(result.activity.records[1].timestamp, 5002u) << "the unknown message's timestamp counts";
    EXPECT_TRUE(result.activity.fileIds.empty() && result.activity.sessions.empty() && result.activity.laps.empty());
}

TEST(FITDecoder, EnhancedSpeedAndAltitudeStandInForMissingOnes)
{
    struct Case
    {
        const char *name;
        QList<E::Field> fields;
        QList<double> values;
        std::optional<float> speed;
        std::optional<float> altitude;
    };
    // The plain field wins whenever it is valid: 3000 gives 3.0 although the enhanced field says
    // 3.251. An invalid plain value counts as missing, so the enhanced one takes its place, and
    // 4563 gives 4563 / 5 - 500 = 412.6 m.
    const Case cases[] = {
        {"only enhanced", {{73, E::UInt32}, {78, E::UInt32}}, {3251, 4563}, 3.251f, 412.6f},
        {"both", {{6, E::UInt16}, {73, E::UInt32}, {2, E::UInt16}, {78, E::UInt32}}, {3000, 3251, 4500, 4563}, 3.0f, 400.0f},
        {"plain invalid, enhanced valid", {{6, E::UInt16}, {73, E::UInt32}, {2, E::UInt16}, {78, E::UInt32}},
         {0xFFFF, 3251, 0xFFFF, 4563}, 3.251f, 412.6f},
        {"neither", {{3, E::UInt8}}, {100}, {}, {}},
        {"enhanced invalid", {{73, E::UInt32}, {78, E::UInt32}}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {}, {}},
    };
    for (const Case &c : cases) {
        E e;
        e.define(0, RecordNumber, c.fields);
        e.write(0, c.values);
        const auto result = decode(e.file());
        ASSERT_EQ(result.activity.records.size(), 1u) << c.name;
        const FITRecordMesg &r = result.activity.records[0];
        // Presence is asserted before the values are compared, because the optionals are
        // dereferenced below.
        ASSERT_EQ(r.speed.has_value(), c.speed.has_value()) << c.name;
        ASSERT_EQ(r.altitude.has_value(), c.altitude.has_value()) << c.name;
        if (c.speed) {
            EXPECT_FLOAT_EQ(*r.speed, *c.speed) << c.name;
        }
        if (c.altitude) {
            EXPECT_FLOAT_EQ(*r.altitude, *c.altitude) << c.name;
        }
    }
}

TEST(FITDecoder, ChainedFilesAreReadInOrderEachWithItsOwnDefinitions)
{
    // This file differs from the first in byte order and header size, and it uses local type 0 for
    // records where the first used it for the file_id. Any state carried over would misread it.
    E second;
    second.define(5, FileIdNumber, {{0, E::Enum}, {5, E::UInt16}}, true);
    second.write(5, {4, 2});
    second.define(0, RecordNumber, {{253, E::UInt32}, {3, E::UInt8}}, true);
    second.write(0, {double(StartTime + 100), 160});
    const QByteArray chain = smallActivity().file() + second.file({.headerSize = 12});

    FITDecoder decoder;
    EXPECT_TRUE(decoder.checkIntegrity(chain));
    const auto result = decode(chain);
    ASSERT_EQ(result.status, Status::Complete) << result.errorText.toStdString();
    ASSERT_EQ(result.activity.fileIds.size(), 2u);
    EXPECT_EQ(result.activity.fileIds[1].number, 2);
    ASSERT_EQ(result.activity.records.size(), 3u);
    EXPECT_EQ(result.activity.records[2].heartRate, 160);
    EXPECT_EQ(result.activity.records[2].timestamp, StartTime + 100);

    // A damaged second file fails the whole chain.
    EXPECT_FALSE(decoder.checkIntegrity(smallActivity().file() + second.file({.wrongCRC = true})));

    // The second file does not see the first one's definitions, nor its last timestamp.
    E borrowing;
    // Local type 1 is defined in the first file only. The CRCs are right, so the read gets as far
    // as the second file, stops there and keeps the first file's two records.
    borrowing.write(1, recordValues(StartTime + 2, 47.5, 8.25, 400, 150, 3, 6));
    const auto borrowed = decode(smallActivity().file() + borrowing.file());
    EXPECT_EQ(borrowed.status, Status::Malformed);
    EXPECT_EQ(borrowed.activity.records.size(), 2u);
    E compressed;
    compressed.define(0, RecordNumber, {{3, E::UInt8}});
    // Offset 4 counts from 0 again. Had the first file's last timestamp been carried over, the
    // result would lie close to StartTime.
    compressed.writeCompressed(0, 4, {99});
    const auto restarted = decode(smallActivity().file() + compressed.file());
    ASSERT_EQ(restarted.activity.records.size(), 3u);
    EXPECT_EQ(restarted.activity.records[2].timestamp, 4u);
}

TEST(FITDecoder, MalformedContentStopsTheReadAndKeepsWhatCameBefore)
{
    struct Case
    {
        const char *name;
        // The damage is appended before file() computes size and CRC, so the integrity check
        // passes and it is the message reader that has to notice.
        std::function<void(E &)> damage;
        E::FileOptions options;
    };
    // The first byte of each piece is a record header: 0x07 is data of local type 7, 0xE5 is a
    // compressed record of local type 3, and 0x42 and 0x62 are definitions, the latter with
    // developer fields. Record type 1 needs 21 bytes and finds 10; one definition announces 255
    // fields and holds two bytes of them; another announces three developer fields, which need 9
    // bytes, and holds 4.
    const Case cases[] = {
        {"a data record without definition", [](E &e) { e.appendRaw(QByteArray(1, char(0x07)) + "abc"); }, {}},
        {"a compressed record without definition", [](E &e) { e.appendRaw(QByteArray(1, char(0xE5))); }, {}},
        {"a data record past the end", [](E &e) { e.appendRaw(QByteArray(1, char(0x01)) + QByteArray(10, 'x')); }, {}},
        {"a definition past the end", [](E &e) { e.appendRaw(QByteArray::fromHex("42000014")); }, {}},
        {"field definitions past the end", [](E &e) { e.appendRaw(QByteArray::fromHex("4200001400FF0304")); }, {}},
        {"developer fields past the end", [](E &e) { e.appendRaw(QByteArray::fromHex("6200001400000301020202")); }, {}},
        {"an unknown architecture", [](E &e) { e.appendRaw(QByteArray::fromHex("420002140001030102")); }, {}},
        {"protocol version 3", [](E &) {}, {.protocolVersion = 0x30}},
    };
    for (const Case &c : cases) {
        E e = smallActivity();
        c.damage(e);
        const auto result = decode(e.file(c.options));
        EXPECT_EQ(result.status, Status::Malformed) << c.name;
        EXPECT_TRUE(result.errorText.startsWith(QStringLiteral("FIT decode error: "))) << c.name << ": " << result.errorText.toStdString();
        // The version case is left out of this check: nothing is claimed about records from a file
        // whose protocol is refused.
        if (c.options.protocolVersion == 0x20) {
            EXPECT_EQ(result.activity.records.size(), 2u) << c.name;
        }
    }
}

TEST(FITDecoder, SizesInTheFileAllocateNoMoreThanTheBytesHold)
{
    // A header that announces 4 GB of data and a definition of 255 fields in a few bytes.
    E e;
    // These bytes define a record message with 255 fields, which would take 765 bytes, and end
    // right there.
    e.appendRaw(QByteArray::fromHex("4000001400FF"));
    const QByteArray hugeData = e.file({.dataSize = 0xFFFFFFF0u});
    const QByteArray hugeDefinition = e.file();
    FITDecoder::Result first;
    FITDecoder::Result second;
    // Both results live outside the lambda so that they can be checked once the measurement is
    // over.
    const qint64 growth = moraveltest::peakMemoryGrowth([&] {
        first = decode(hugeData);
        FITDecoder decoder;
        struct Ignore : FITMesgListener
        {
            void OnMesg(const FITMesg &) override {}
        } ignore;
        // decode refuses this input at the integrity check, so read is called directly to bring
        // the announced 4 GB before the message reader as well.
        EXPECT_FALSE(decoder.read(hugeData, ignore));
        second = decode(hugeDefinition);
    });
    EXPECT_EQ(first.status, Status::IntegrityFailed);
    EXPECT_EQ(second.status, Status::Malformed);
    // The limit of 16 MiB applies only if the growth is not negative.
    if (growth >= 0) {
        EXPECT_LT(growth, 16 << 20);
    }
}

TEST(FITDecoder, ReadingHandsEachMessageToTheListenerInFileOrder)
{
    struct Order : FITMesgListener
    {
        // The number kept is the index of the alternative held in the FITMesg variant: 0 file_id,
        // 1 session, 2 lap, 3 record. Reordering the variant would change the expected list.
        QList<size_t> kinds;
        void OnMesg(const FITMesg &mesg) override { kinds.append(mesg.index()); }
    } order;
    FITDecoder decoder;
    ASSERT_TRUE(decoder.read(everyKindOfMessage(false).file(), order));
    // file_id, three records, the lap, the session.
    EXPECT_EQ(order.kinds, (QList<size_t> {0, 3, 3, 3, 2, 1}));
    EXPECT_TRUE(decoder.errorText().isEmpty());
}

TEST(FITDecoder, SeparateDecodersRunAtTheSameTime)
{
    E e;
    e.define(0, RecordNumber, RecordFields);
    for (int i = 0; i < 5000; ++i)
        e.write(0, recordValues(StartTime + i, 47 + i * 1e-5, 8, 400 + i % 50, 100 + i % 80, 3, i * 3));
    const QByteArray bytes = e.file();
    const auto expected = decode(bytes);
    ASSERT_EQ(expected.activity.records.size(), 5000u);
    // The threads share the input and the expected result, which they only read; this counter is
    // the one thing they write, hence the atomic. A mismatch is counted there and asserted once,
    // after the joins.
    std::atomic<int> differing {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round)
                if (decode(bytes).activity.records != expected.activity.records)
                    ++differing;
        });
    // The threads hold references to locals of this test, so they must all be joined before it
    // returns.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(differing.load(), 0);
}

TEST(FITDecoder, TheFuzzersSavedInputsDecodeWithoutFailing)
{
    const QDir corpus(moraveltest::sourcePath(QStringLiteral("fuzz/corpus/FITDecoder")));
    const QFileInfoList files = corpus.entryInfoList(QDir::Files);
    // Without this a missing or empty directory would let the loop run zero times and the test
    // pass.
    ASSERT_FALSE(files.isEmpty()) << corpus.absolutePath().toStdString();
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto result = decode(bytes);
        const std::string name = info.fileName().toStdString();
        // The saved inputs are named by what they are.
        if (info.fileName().startsWith(QStringLiteral("valid-")) || info.fileName().endsWith(QStringLiteral("-activity.fit"))
            || info.fileName().endsWith(QStringLiteral("-course.fit"))) {
            EXPECT_EQ(result.status, Status::Complete) << name << ": " << result.errorText.toStdString();
            EXPECT_FALSE(result.activity.records.empty()) << name;
        } else {
            // Other names stand for inputs that must not read to the end; whether they fail the
            // integrity check or are malformed is left open.
            EXPECT_NE(result.status, Status::Complete) << name;
        }
        OutputCapture quiet;
        // FITParseData gives no value for malformed content only. An input that merely fails the
        // integrity check still yields one, unlike decode, which leaves its activity empty then.
        EXPECT_EQ(FITParseData(bytes).has_value(), result.status != Status::Malformed) << name;
    }
}

} // namespace fitdecodertests
