/*
 * Checks what FITParseFile and FITParseData answer for input built in memory with the encoder E. A
 * test defines the layout of a message under a local number, writes values in that same order and
 * lets file() add header and CRC; the bytes then go through a temporary file or straight to
 * FITParseData. The answer is an optional map, compared by key, value and often stored metatype.
 * No answer, an empty map and a left-out key are different outcomes, and the tests keep them
 * apart. The conversion helpers are also called directly, without a file.
 */
#include "FITDecoder.h"
#include "FITParseFile.h"
#include "FITRecordList.h"
#include "FITTestEncoder.h"

#include "OutputCapture.h"

#include "Platform/Foundation/Date.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>
#include <string_view>
#include <thread>

// A namespace of its own: test sources are compiled in batches.
namespace fitparsefiletests {

using E = FITTestEncoder;

// Global message numbers, which say what kind of message a definition describes. The local number
// given beside them only ties data to a definition, so records appear under local 0 in one test
// and local 1 in another.
constexpr quint16 FileIdNumber = 0;
constexpr quint16 SessionNumber = 18;
constexpr quint16 LapNumber = 19;
constexpr quint16 RecordNumber = 20;

// A whole second in UTC, because FIT times count whole seconds; that lets the tests compare dates
// exactly. It must stay above StartTime, which is computed from it during static initialization.
const QDateTime Start(QDate(2024, 5, 18), QTime(6, 0), QTimeZone::utc());
const quint32 StartTime = E::fitTime(Start);

// GoogleTest builds a new fixture for each test, so each has a temporary folder of its own,
// removed with the fixture.
class FITParseFileTest : public ::testing::Test
{
protected:
    // Writing under the same name again replaces the earlier content, which suits tests that parse
    // one file at a time. The QFile closes when it leaves scope, so the bytes are flushed before
    // the caller hands the path to the parser.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("activity.fit"))
    {
        const QString path = _folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Parses the file and answers the result with what was written to standard output.
    std::pair<std::optional<QVariantMap>, QByteArray> parse(const QString &path)
    {
        // The capture has to exist before the parser runs, or its messages would go past it.
        OutputCapture capture;
        // The temporary from toUtf8() lives until the end of this statement, so the pointer is
        // valid for the whole call.
        auto result = FITParseFile(path.toUtf8().constData());
        return {std::move(result), capture.standardOutput()};
    }
    // For tests that look only at the answer; captured output is dropped.
    std::optional<QVariantMap> parseBytes(const QByteArray &bytes) { return parse(write(bytes)).first; }

    QTemporaryDir _folder;
};

// Checks the stored type before converting, since a variant of another type would yield a default
// date and hide the cause. It uses EXPECT because the ASSERT macros need a function returning
// void.
QDateTime dateOf(const QVariant &value)
{
    EXPECT_EQ(value.metaType(), QMetaType::fromType<platform::Date>());
    return value.value<platform::Date>().toDateTime();
}

// Message kinds that do not occur give no key at all, rather than an empty list: there is neither
// "sessions" nor "laps" here. The keys of a QVariantMap come sorted, so the expected list is in
// alphabetical order.
TEST_F(FITParseFileTest, AFileOfFileIdAndRecordsGivesOnlyThoseKeys)
{
    E e;
    e.define(0, FileIdNumber, {{0, E::Enum}, {1, E::UInt16}});
    e.write(0, {4, 1});
    // Takes local number 1 while 0 remains defined, so the parser has to keep two definitions at
    // once.
    e.define(1, RecordNumber, {{253, E::UInt32}, {3, E::UInt8}});
    e.write(1, {double(StartTime), 120});
    e.write(1, {double(StartTime + 1), 121});
    const auto result = parse(write(e.file()));
    ASSERT_TRUE(result.first);
    EXPECT_EQ(result.first->keys(), (QStringList {QStringLiteral("fileID"), QStringLiteral("trackPoints")}));
    EXPECT_EQ(result.first->value(QStringLiteral("trackPoints")).toList().size(), 2);
    // A successful parse prints nothing.
    EXPECT_TRUE(result.second.isEmpty()) << result.second.constData();
}

TEST_F(FITParseFileTest, OnlyTheFirstFileIdCounts)
{
    E e;
    e.define(0, FileIdNumber, {{0, E::Enum}, {2, E::UInt16}, {5, E::UInt16}});
    // Both messages share one definition and differ in product and number, so a later message
    // overwriting or merging into the first would show up as 200 or 2.
    e.write(0, {4, 100, 1});
    e.write(0, {4, 200, 2});
    const auto result = parseBytes(e.file());
    ASSERT_TRUE(result);
    const QVariantMap fileID = result->value(QStringLiteral("fileID")).toMap();
    EXPECT_EQ(fileID.value(QStringLiteral("product")).toLongLong(), 100);
    EXPECT_EQ(fileID.value(QStringLiteral("number")).toLongLong(), 1);
}

TEST_F(FITParseFileTest, TheFileIdKeepsItsNumberKinds)
{
    struct Case
    {
        // The encoder takes its values as doubles; 3999999999 is above the signed 32-bit range but
        // still exact in a double.
        double type, manufacturer, serial;
        qint8 expectedType;
        qint16 expectedManufacturer;
        bool hasSerial;
    };
    // Enumeration bytes above 127 and manufacturers above 32767 read back negative; a serial
    // number of 0 (the invalid value of its type) is left out.
    for (const Case &c : {Case {4, 1, 3999999999.0, 4, 1, true}, Case {200, 65000, 0, -56, -536, false}}) {
        // The expected negatives are the same bits read as signed: 200 - 256 is -56, and 65000 -
        // 65536 is -536.
        E e;
        e.define(0, FileIdNumber, {{0, E::Enum}, {1, E::UInt16}, {3, E::UInt32z}});
        e.write(0, {c.type, c.manufacturer, c.serial});
        const auto result = parseBytes(e.file());
        ASSERT_TRUE(result);
        const QVariantMap fileID = result->value(QStringLiteral("fileID")).toMap();
        // The metatype is checked apart from the value, because value<qint8>() would also convert
        // from a wider integer and let a changed type pass.
        EXPECT_EQ(fileID.value(QStringLiteral("type")).metaType(), QMetaType::fromType<qint8>());
        EXPECT_EQ(fileID.value(QStringLiteral("type")).value<qint8>(), c.expectedType);
        EXPECT_EQ(fileID.value(QStringLiteral("manufacturer")).metaType(), QMetaType::fromType<qint16>());
        EXPECT_EQ(fileID.value(QStringLiteral("manufacturer")).value<qint16>(), c.expectedManufacturer);
        EXPECT_EQ(fileID.contains(QStringLiteral("serialNumber")), c.hasSerial);
        if (c.hasSerial) {
            EXPECT_EQ(fileID.value(QStringLiteral("serialNumber")).toLongLong(), 3999999999LL);
        }
    }
}

TEST_F(FITParseFileTest, RecordsBecomeTrackPointsUnderTheirKeys)
{
    E e;
    // The values written below follow this order, not that of the field numbers: speed (6) comes
    // before distance (5), and the position only after power (7).
    e.define(0, RecordNumber,
             {{253, E::UInt32}, {3, E::UInt8}, {4, E::UInt8}, {6, E::UInt16}, {5, E::UInt32}, {7, E::UInt16},
              {0, E::SInt32}, {1, E::SInt32}, {2, E::UInt16}, {9, E::SInt16}, {10, E::UInt8}, {13, E::SInt8},
              {32, E::SInt16}, {39, E::UInt16}, {33, E::UInt16}});
    // Raw integers, with the scale left to the parser: speed 3250 / 1000 is 3.25, distance 123456
    // / 100 is 1234.56, altitude 4562 / 5 - 500 is 412.4, grade -350 / 100 is -3.5 and vertical
    // oscillation 853 / 10 is 85.3.
    e.write(0, {double(StartTime), 142, 85, 3250, 123456, 250, double(E::semicircles(47.5)), double(E::semicircles(-8.25)),
                4562, -350, 7, -5, -1200, 853, 321});
    const auto result = parseBytes(e.file());
    ASSERT_TRUE(result);
    const QVariantList points = result->value(QStringLiteral("trackPoints")).toList();
    ASSERT_EQ(points.size(), 1);
    const QVariantMap p = points[0].toMap();
    // One key for each of the 15 fields defined, so an extra or dropped key fails even if the
    // checks below do not name it.
    EXPECT_EQ(p.size(), 15);
    EXPECT_EQ(dateOf(p.value(QStringLiteral("time"))), Start);
    // Unscaled fields are stored as qint64 whatever their width in the file, while the scaled ones
    // checked by real32 are floats. Both helpers name the key when the type differs.
    const auto integer = [&](const char *key) {
        EXPECT_EQ(p.value(QLatin1String(key)).metaType(), QMetaType::fromType<qint64>()) << key;
        return p.value(QLatin1String(key)).toLongLong();
    };
    const auto real32 = [&](const char *key) {
        EXPECT_EQ(p.value(QLatin1String(key)).metaType(), QMetaType::fromType<float>()) << key;
        return p.value(QLatin1String(key)).toFloat();
    };
    EXPECT_EQ(integer("heartRate"), 142);
    EXPECT_EQ(integer("cadence"), 85);
    EXPECT_FLOAT_EQ(real32("speed"), 3.25f);
    EXPECT_FLOAT_EQ(real32("distance"), 1234.56f);
    EXPECT_EQ(integer("power"), 250);
    EXPECT_EQ(p.value(QStringLiteral("latitude")).metaType(), QMetaType::fromType<double>());
    // One semicircle is 180 / 2^31, about 8.4e-8 degrees. The encoder rounds to the nearest, so
    // the error stays near 4.2e-8, inside the tolerance.
    EXPECT_NEAR(p.value(QStringLiteral("latitude")).toDouble(), 47.5, 1e-7);
    EXPECT_NEAR(p.value(QStringLiteral("longitude")).toDouble(), -8.25, 1e-7);
    EXPECT_FLOAT_EQ(real32("altitude"), 412.4f);
    EXPECT_FLOAT_EQ(real32("grade"), -3.5f);
    EXPECT_EQ(integer("resistance"), 7);
    EXPECT_EQ(integer("temperature"), -5);
    EXPECT_FLOAT_EQ(real32("verticalSpeed"), -1.2f);
    EXPECT_FLOAT_EQ(real32("verticalOscillation"), 85.3f);
    EXPECT_EQ(integer("calories"), 321);
}

// Covers the invalid position, exact quarter turns, both ends of the range and a definition
// without position fields. Each still has to give a track point.
TEST_F(FITParseFileTest, PositionsAreDegreesAndMissingOnesAreLeftOut)
{
    E e;
    e.define(0, RecordNumber, {{0, E::SInt32}, {1, E::SInt32}, {3, E::UInt8}});
    // 0x7FFFFFFF is the invalid value of a signed 32-bit field; the heart rate beside it is valid.
    e.write(0, {0x7FFFFFFF, 0x7FFFFFFF, 100});
    e.write(0, {-1073741824.0, 1073741824.0, 101});          // -2^30 and 2^30
    // The upper value is one below the invalid one and so the largest real position. It lies two
    // semicircles short of 180 degrees, about 1.7e-7, which is why its check has a tolerance and
    // that for -180 has none.
    e.write(0, {-2147483648.0, 2147483646.0, 102});          // the whole range
    e.define(1, RecordNumber, {{3, E::UInt8}});
    e.write(1, {103});
    const auto result = parseBytes(e.file());
    ASSERT_TRUE(result);
    const QVariantList points = result->value(QStringLiteral("trackPoints")).toList();
    ASSERT_EQ(points.size(), 4);
    // Point 0 had invalid positions and point 3 had no position fields; the result must look the
    // same for both.
    for (const int i : {0, 3}) {
        EXPECT_FALSE(points[i].toMap().contains(QStringLiteral("latitude"))) << i;
        EXPECT_FALSE(points[i].toMap().contains(QStringLiteral("longitude"))) << i;
    }
    EXPECT_EQ(points[1].toMap().value(QStringLiteral("latitude")).toDouble(), -90.0);
    EXPECT_EQ(points[1].toMap().value(QStringLiteral("longitude")).toDouble(), 90.0);
    EXPECT_EQ(points[2].toMap().value(QStringLiteral("latitude")).toDouble(), -180.0);
    EXPECT_NEAR(points[2].toMap().value(QStringLiteral("longitude")).toDouble(), 180.0, 1e-6);
}

TEST(FITParseFileConversions, FITTimesAreDatesCountedFromTheLastDayOf1989)
{
    struct Case
    {
        quint32 fitTime;
        QDateTime expected;
    };
    // 347241600 is 4019 days of 86400 seconds, from 31 December 1989 to 1 January 2001. 0xFFFFFFFE
    // is the largest valid time and exceeds a signed 32-bit integer, so it catches a conversion
    // that goes through one.
    const Case cases[] = {
        {0, QDateTime(QDate(1989, 12, 31), QTime(0, 0), QTimeZone::utc())},
        {347241600, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())},
        {StartTime, Start},
        // Small times are offsets by the protocol; they are taken as absolute all the same.
        {0x0FFFFFFF, QDateTime(QDate(1989, 12, 31), QTime(0, 0), QTimeZone::utc()).addSecs(0x0FFFFFFF)},
        {0xFFFFFFFE, QDateTime(QDate(1989, 12, 31), QTime(0, 0), QTimeZone::utc()).addSecs(0xFFFFFFFELL)},
    };
    for (const Case &c : cases) {
        QVariantMap d;
        CFDictionaryAddFITDateValue(d, QStringLiteral("t"), c.fitTime);
        EXPECT_EQ(dateOf(d.value(QStringLiteral("t"))), c.expected) << c.fitTime;
    }
    // The same moment is the zero point of platform::Date, so the interval must be exactly 0.
    QVariantMap d;
    CFDictionaryAddFITDateValue(d, QStringLiteral("t"), 347241600);
    EXPECT_EQ(d.value(QStringLiteral("t")).value<platform::Date>().timeIntervalSinceReferenceDate(), 0.0);
    // The map must be emptied first: "t" is still there from above, and the check is that invalid
    // values add no key.
    d.clear();
    CFDictionaryAddFITDateValue(d, QStringLiteral("t"), 0xFFFFFFFF);
    CFDictionaryAddFITCoordinateValue(d, QStringLiteral("c"), 0x7FFFFFFF);
    EXPECT_TRUE(d.isEmpty());
    CFDictionaryAddFITCoordinateValue(d, QStringLiteral("c"), -1073741824);
    EXPECT_EQ(d.value(QStringLiteral("c")).toDouble(), -90.0);
}

// Writes one session with valid values and one in which each field holds the invalid value of its
// type.
TEST_F(FITParseFileTest, SessionsKeepTheirKeysAndLeaveInvalidValuesOut)
{
    E e;
    e.define(0, SessionNumber,
             {{2, E::UInt32}, {26, E::UInt16}, {25, E::UInt16}, {5, E::Enum}, {6, E::Enum}, {7, E::UInt32}, {8, E::UInt32},
              {22, E::UInt16}, {23, E::UInt16}, {24, E::UInt8}, {57, E::SInt8}});
    // The second 0 from the left among small values is the first lap index: a valid 0 that must be
    // kept, unlike the 0 of a serial number. Times are in thousandths (3600500 gives 3600.5) and
    // the training effect in tenths (35 gives 3.5).
    e.write(0, {double(StartTime), 3, 0, 1, 2, 3600500, 3500250, 420, 410, 35, -5});
    // What counts as invalid depends on the type: all bits set for the unsigned and enumeration
    // fields, but 0x7F for the signed temperature.
    e.write(0, {0xFFFFFFFFu, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFF, 0xFFFF, 0xFF, 0x7F});
    const auto result = parseBytes(e.file());
    ASSERT_TRUE(result);
    const QVariantList sessions = result->value(QStringLiteral("sessions")).toList();
    ASSERT_EQ(sessions.size(), 2);
    const QVariantMap s = sessions[0].toMap();
    EXPECT_EQ(dateOf(s.value(QStringLiteral("startTime"))), Start);
    EXPECT_EQ(s.value(QStringLiteral("laps")).toLongLong(), 3);
    EXPECT_EQ(s.value(QStringLiteral("firstLapIndex")).toLongLong(), 0);
    EXPECT_EQ(s.value(QStringLiteral("sport")).toLongLong(), 1);
    EXPECT_EQ(s.value(QStringLiteral("subSport")).toLongLong(), 2);
    EXPECT_FLOAT_EQ(s.value(QStringLiteral("totalElapsedTime")).toFloat(), 3600.5f);
    EXPECT_FLOAT_EQ(s.value(QStringLiteral("totalTimerTime")).toFloat(), 3500.25f);
    EXPECT_EQ(s.value(QStringLiteral("totalAscent")).toLongLong(), 420);
    EXPECT_EQ(s.value(QStringLiteral("totalDescent")).toLongLong(), 410);
    EXPECT_EQ(s.value(QStringLiteral("totalTrainingEffect")).metaType(), QMetaType::fromType<float>());
    EXPECT_FLOAT_EQ(s.value(QStringLiteral("totalTrainingEffect")).toFloat(), 3.5f);
    EXPECT_EQ(s.value(QStringLiteral("avgTemperature")).toLongLong(), -5);
    EXPECT_EQ(s.size(), 11);
    // The session stays in the list as an empty map, so positions and count still match the
    // messages in the file.
    EXPECT_TRUE(sessions[1].toMap().isEmpty()) << "every value was invalid";
    // This is the top-level list of lap messages. The "laps" inside a session is a count and does
    // not create it.
    EXPECT_FALSE(result->contains(QStringLiteral("laps")));
}

TEST_F(FITParseFileTest, LapsKeepTheirKeys)
{
    E e;
    e.define(2, LapNumber,
             {{2, E::UInt32}, {7, E::UInt32}, {8, E::UInt32}, {9, E::UInt32}, {11, E::UInt16}, {13, E::UInt16},
              {14, E::UInt16}, {15, E::UInt8}, {16, E::UInt8}, {17, E::UInt8}, {18, E::UInt8}, {19, E::UInt16},
              {20, E::UInt16}, {21, E::UInt16}, {22, E::UInt16}, {77, E::UInt16}});
    e.write(2, {double(StartTime), 1200000, 1150500, 400012, 310, 3333, 5120, 151, 178, 86, 97, 230, 612, 120, 118, 921});
    // Defines local number 2 again with fewer fields. Data after this point must be read by the
    // new layout; by the old one the parser would expect far more bytes than the next message has.
    e.define(2, LapNumber, {{2, E::UInt32}, {77, E::UInt16}});
    e.write(2, {double(StartTime + 1200), 0xFFFF});
    const auto result = parseBytes(e.file());
    ASSERT_TRUE(result);
    const QVariantList laps = result->value(QStringLiteral("laps")).toList();
    ASSERT_EQ(laps.size(), 2);
    const QVariantMap l = laps[0].toMap();
    // Scaled values are divided as doubles and then narrowed to float, as the comparison below is
    // exact and 3333 / 1000.0 has no exact binary form.
    const QVariantMap expected {
        {QStringLiteral("startTime"), QVariant::fromValue(platform::Date::fromDateTime(Start))},
        {QStringLiteral("totalElapsedTime"), 1200.0f},
        {QStringLiteral("totalTimerTime"), 1150.5f},
        {QStringLiteral("distanceMeters"), float(400012 / 100.0)},
        {QStringLiteral("averageSpeed"), float(3333 / 1000.0)},
        {QStringLiteral("maximumSpeed"), float(5120 / 1000.0)},
        {QStringLiteral("calories"), qint64(310)},
        {QStringLiteral("averageHeartRate"), qint64(151)},
        {QStringLiteral("maximumHeartRate"), qint64(178)},
        {QStringLiteral("averageCadence"), qint64(86)},
        {QStringLiteral("maximumCadence"), qint64(97)},
        {QStringLiteral("averagePower"), qint64(230)},
        {QStringLiteral("maximumPower"), qint64(612)},
        {QStringLiteral("averageVerticalOscillation"), float(921 / 10.0)},
        {QStringLiteral("totalAscent"), qint64(120)},
        {QStringLiteral("totalDescent"), qint64(118)},
    };
    // Comparing the key lists first catches extra keys, which the loop over the expected ones
    // would not see.
    EXPECT_EQ(l.keys(), expected.keys());
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // The date goes through dateOf, which also checks its type; the other values are compared
        // as variants.
        if (it.key() == QStringLiteral("startTime"))
            EXPECT_EQ(dateOf(l.value(it.key())), Start);
        else
            EXPECT_EQ(l.value(it.key()), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(laps[1].toMap().keys(), QStringList {QStringLiteral("startTime")});
}

TEST_F(FITParseFileTest, TemperaturesKeepTheirSignAndTheInvalidOneIsLeftOut)
{
    E e;
    e.define(0, RecordNumber, {{13, E::SInt8}});
    // Goes out as the byte 0xFB, which would read as 251 if the sign were lost.
    e.write(0, {-5});
    e.write(0, {0x7F});
    e.define(1, SessionNumber, {{57, E::SInt8}, {24, E::UInt8}});
    e.write(1, {0x7F, 0xFF});
    const auto result = parseBytes(e.file());
    ASSERT_TRUE(result);
    const QVariantList points = result->value(QStringLiteral("trackPoints")).toList();
    // The second record had nothing but an invalid temperature and still counts as a point.
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].toMap().value(QStringLiteral("temperature")).toLongLong(), -5);
    EXPECT_FALSE(points[1].toMap().contains(QStringLiteral("temperature")));
    const QVariantMap session = result->value(QStringLiteral("sessions")).toList().value(0).toMap();
    EXPECT_FALSE(session.contains(QStringLiteral("avgTemperature")));
    EXPECT_FALSE(session.contains(QStringLiteral("totalTrainingEffect")));
}

TEST_F(FITParseFileTest, OnlyEnhancedSpeedAndAltitudeStillGiveSpeedAndAltitude)
{
    E e;
    e.define(0, RecordNumber, {{253, E::UInt32}, {73, E::UInt32}, {78, E::UInt32}});
    // Same scales as the plain fields, in 32 bits: 3251 / 1000 is 3.251 and 4563 / 5 - 500 is
    // 412.6.
    e.write(0, {double(StartTime), 3251, 4563});
    const auto result = parseBytes(e.file());
    ASSERT_TRUE(result);
    const QVariantMap point = result->value(QStringLiteral("trackPoints")).toList().value(0).toMap();
    EXPECT_FLOAT_EQ(point.value(QStringLiteral("speed")).toFloat(), 3.251f);
    EXPECT_FLOAT_EQ(point.value(QStringLiteral("altitude")).toFloat(), 412.6f);
}

// Separates two kinds of failure: a file that fails the integrity check gives an empty map, while
// one that cannot be opened or decoded gives no answer. Each prints exactly one line.
TEST_F(FITParseFileTest, FailuresAnswerAsTheirKindAndSayItOnStandardOutput)
{
    E good;
    good.define(0, RecordNumber, {{253, E::UInt32}, {3, E::UInt8}});
    good.write(0, {double(StartTime), 120});
    const QByteArray goodFile = good.file();

    // Cut before its CRC: a dictionary without keys.
    auto [truncated, truncatedOutput] = parse(write(goodFile.left(goodFile.size() - 2), QStringLiteral("cut.fit")));
    ASSERT_TRUE(truncated);
    EXPECT_TRUE(truncated->isEmpty());
    EXPECT_EQ(truncatedOutput, "FIT file integrity failed.\n");

    // A file that is not there, and a folder: nothing.
    const QString missing = _folder.filePath(QStringLiteral("nowhere.fit"));
    auto [absent, absentOutput] = parse(missing);
    EXPECT_FALSE(absent);
    EXPECT_EQ(absentOutput, "Error opening file " + missing.toUtf8() + "\n");
    auto [folder, folderOutput] = parse(_folder.path());
    EXPECT_FALSE(folder);
    EXPECT_EQ(folderOutput, "Error opening file " + _folder.path().toUtf8() + "\n");
    {
        // parse() takes a QString and cannot pass a null pointer, so this case captures for
        // itself. The block ends this capture before the next parse() starts another.
        OutputCapture capture;
        EXPECT_FALSE(FITParseFile(nullptr));
        EXPECT_EQ(capture.standardOutput(), "Error opening file (null)\n");
    }
    // A device that never ends is no file either: it is not read at all.
    auto [device, deviceOutput] = parse(QStringLiteral("/dev/zero"));
    EXPECT_FALSE(device);
    EXPECT_EQ(deviceOutput, "Error opening file /dev/zero\n");

    // Malformed content behind a valid CRC: nothing, although a record came before.
    E malformed = good;
    // 0x05 is the header of a data message for local number 5, which has no definition. Since
    // file() computes size and CRC with this byte included, the integrity check passes and the
    // failure comes from decoding.
    malformed.appendRaw(QByteArray(1, char(0x05)));
    auto [broken, brokenOutput] = parse(write(malformed.file(), QStringLiteral("broken.fit")));
    EXPECT_FALSE(broken);
    // Only the prefix is fixed; the detail after it may change without breaking the test.
    EXPECT_TRUE(brokenOutput.startsWith("Exception decoding file: FIT decode error: ")) << brokenOutput.constData();
    EXPECT_TRUE(brokenOutput.endsWith("\n"));
    EXPECT_EQ(brokenOutput.count('\n'), 1);

    // Bytes that are no FIT file at all.
    auto [text, textOutput] = parse(write("<gpx></gpx>", QStringLiteral("text.fit")));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isEmpty());
    EXPECT_EQ(textOutput, "FIT file integrity failed.\n");
}

TEST_F(FITParseFileTest, AFileNameOutsideASCIIIsOpened)
{
    E e;
    e.define(0, RecordNumber, {{3, E::UInt8}});
    e.write(0, {100});
    // The parser receives the name as UTF-8, where the umlauts and the dash take several bytes
    // each.
    const auto result = parse(write(e.file(), QStringLiteral("Läufe – Zürich.fit")));
    ASSERT_TRUE(result.first);
    EXPECT_TRUE(result.first->contains(QStringLiteral("trackPoints")));
}

TEST_F(FITParseFileTest, TheDataFormAnswersAsTheFileForm)
{
    E e;
    e.define(0, RecordNumber, {{253, E::UInt32}, {3, E::UInt8}, {0, E::SInt32}});
    for (int i = 0; i < 10; ++i)
        e.write(0, {double(StartTime + i), 100.0 + i, double(E::semicircles(10 + i))});
    const QByteArray bytes = e.file();
    EXPECT_EQ(FITParseData(bytes), parseBytes(bytes));
    // Several at once on separate threads.
    std::atomic<int> differing {0};
    // Computed before the threads start and only read by them. Mismatches go into an atomic
    // counter, checked once all threads are joined; the joins also keep the captured references
    // valid.
    const auto expected = FITParseData(bytes);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                if (FITParseData(bytes) != expected)
                    ++differing;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(differing.load(), 0);
}

// The records are packed rather than kept as a dictionary each, so that what a file costs is
// bounded by its size: records without fields (a byte of file each, a dictionary each cost
// over thirty) or with only a compressed time cost a few bytes a record, and none of them is
// lost. A recording's records come back field for field as the decoder read
// them, in about their bytes in the file.
TEST_F(FITParseFileTest, RecordsCostAboutTheirBytesInTheFileAndNoneIsLost)
{
    // The initializers give write before define, but the loop below calls define first, as the
    // encoder needs a layout before values.
    const struct
    {
        const char *name;
        int records;
        double maximumRatio; // packed bytes per byte of file
        std::function<void(E &, int)> write;
        std::function<void(E &)> define;
    } cases[] = {
        {"records without fields", 200000, 2, [](E &e, int) { e.write(0, {}); },
         [](E &e) { e.define(0, RecordNumber, {}); }},
        {"records of a compressed time only", 200000, 6, [](E &e, int i) { e.writeCompressed(1, i % 32, {}); },
         [](E &e) {
             // A compressed header carries only five bits of time, so a full timestamp must come
             // first as its base. That message is a record too, which is why this case expects one
             // more than it writes in the loop.
             e.define(0, RecordNumber, {{253, E::UInt32}});
             e.write(0, {double(StartTime)});
             e.define(1, RecordNumber, {});
         }},
        {"a recording", 20000, 2,
         [](E &e, int i) {
             // Every seventh record without a position, every fifth without heart rate.
             const bool placed = i % 7 != 0;
             // Altitude is encoded as (metres + 500) * 5, so 400 m becomes 4500. Distance grows by
             // 2.8 m a second, in step with a speed of about 2800 / 1000. 0x7FFFFFFF and 255 are
             // the invalid values for position and heart rate.
             e.write(0, {double(StartTime + quint32(i)), placed ? double(E::semicircles(47 + i * 1e-5)) : double(0x7FFFFFFF),
                         placed ? double(E::semicircles(8 + i * 1e-5)) : double(0x7FFFFFFF), (400.0 + i % 50 + 500) * 5,
                         i % 5 ? 120.0 + i % 60 : 255.0, 80.0 + i % 9, i * 280.0, 2800.0 + i % 7, 200.0 + i % 60,
                         -5.0 + i % 20});
         },
         [](E &e) {
             e.define(0, RecordNumber,
                      {{253, E::UInt32}, {0, E::SInt32}, {1, E::SInt32}, {2, E::UInt16}, {3, E::UInt8}, {4, E::UInt8},
                       {5, E::UInt32}, {6, E::UInt16}, {7, E::UInt16}, {13, E::SInt8}});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        E e;
        c.define(e);
        for (int i = 0; i < c.records; ++i)
            c.write(e, i);
        const QByteArray bytes = e.file();
        const auto result = FITParseData(bytes);
        ASSERT_TRUE(result);
        const QVariant trackPoints = result->value(QStringLiteral("trackPoints"));
        // The list is stored in packed form. Other tests read the same value with toList(), which
        // gives a map for each record.
        ASSERT_EQ(trackPoints.metaType(), QMetaType::fromType<FITRecordList>());
        const FITRecordList records = trackPoints.value<FITRecordList>();
        const qsizetype expected = c.records + (std::string_view(c.name) == "records of a compressed time only" ? 1 : 0);
        EXPECT_EQ(records.size(), expected);
        EXPECT_LE(double(records.packedSize()), c.maximumRatio * double(bytes.size()));

        // Field for field what the decoder read; the enhanced values are in speed and altitude.
        const auto decoded = FITDecoder::decode(bytes);
        // Must stop the test on a mismatch, because the loop below indexes this vector by
        // position.
        ASSERT_EQ(qsizetype(decoded.activity.records.size()), expected);
        qsizetype i = 0;
        qsizetype differing = 0;
        for (const FITRecordMesg &record : records) {
            FITRecordMesg read = decoded.activity.records[size_t(i++)];
            read.enhancedSpeed.reset();
            read.enhancedAltitude.reset();
            // Counting keeps a fault to one failure message instead of up to 200001 of them.
            differing += !(record == read);
        }
        // Iterating must visit as many records as size() reports.
        EXPECT_EQ(i, expected);
        EXPECT_EQ(differing, 0);
    }
}

} // namespace fitparsefiletests
