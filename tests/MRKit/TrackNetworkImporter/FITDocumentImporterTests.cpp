// The FIT importer: records into one route, the first session's date and sport, the rules of
// record positions, files it cannot read, imports side by side, and the sport mapping.

#include "DocumentImporterTestSupport.h"
#include "FITTestEncoder.h"
#include "OutputCapture.h"

#include "FITDocumentImporter.h"

#include <QDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <thread>

namespace FITDocumentImporterTests {

using namespace DocumentImporterTestSupport;
using E = FITTestEncoder;
using platform::Location;

constexpr quint16 SessionNumber = 18;
constexpr quint16 RecordNumber = 20;
constexpr double NoAltitude = -9999999.999999;

const QDateTime Start(QDate(2024, 5, 18), QTime(6, 0), QTimeZone::utc());

// Raw altitude of metres: (metres + 500) × 5.
double rawAltitude(double metres)
{
    return (metres + 500) * 5;
}

// A file of the records (latitude, longitude, altitude; nothing for a field's invalid value),
// one second apart, after a session of the sport when one is given.
QByteArray activityFile(const QList<std::array<std::optional<double>, 3>> &records, std::optional<int> sport = std::nullopt)
{
    E e;
    if (sport) {
        e.define(0, SessionNumber, {{2, E::UInt32}, {5, E::Enum}});
        e.write(0, {double(E::fitTime(Start)), double(*sport)});
    }
    e.define(1, RecordNumber, {{253, E::UInt32}, {0, E::SInt32}, {1, E::SInt32}, {2, E::UInt16}});
    quint32 time = E::fitTime(Start);
    for (const auto &record : records) {
        e.write(1, {double(time++), record[0] ? double(E::semicircles(*record[0])) : double(0x7FFFFFFF),
                    record[1] ? double(E::semicircles(*record[1])) : double(0x7FFFFFFF),
                    record[2] ? rawAltitude(*record[2]) : double(0xFFFF)});
    }
    return e.file();
}

TEST(FITDocumentImporterTest, gpsbabelFileGivesTheSourcePoints)
{
    FITDocumentImporter importer;
    const ParseResult result = parse(importer, fixture(QStringLiteral("aare-walk.fit")), QStringLiteral("aare.fit"));
    EXPECT_EQ(result.calls, 1);
    EXPECT_TRUE(result.error.isNull());
    ASSERT_EQ(result.routes.size(), 1);
    const TNImportRoutePtr route = result.routes.first();
    EXPECT_EQ(route->title(), QStringLiteral("aare.fit"));
    EXPECT_EQ(route->modificationDate(), FileDate);
    // FIT keeps semicircles (8.4e-8°) and fifths of a metre.
    expectSourcePoints(route->courseLocations().value(), sourcePoints(QStringLiteral("aare-walk.gpx")), 1e-7, 0.2, true);
    EXPECT_EQ(route->courseLocations()->first().horizontalAccuracy(), 0);
    EXPECT_EQ(route->courseLocations()->first().verticalAccuracy(), 0);
}

TEST(FITDocumentImporterTest, theFirstSessionDatesTheRouteAndNamesItsSport)
{
    FITDocumentImporter importer;
    const QList<std::array<std::optional<double>, 3>> two = {{47.5, 8.5, 520}, {47.501, 8.501, 521}};
    ParseResult result = parse(importer, activityFile(two, 1));
    ASSERT_EQ(result.routes.size(), 1);
    EXPECT_EQ(result.routes.first()->activityType(), QVariant(3));
    EXPECT_EQ(result.routes.first()->creationDate()->timeIntervalSince1970(), Start.toSecsSinceEpoch());
    // The modification date stays the file's.
    EXPECT_EQ(result.routes.first()->modificationDate(), FileDate);
    const QList<Location> locations = result.routes.first()->courseLocations().value();
    ASSERT_EQ(locations.size(), 2);
    EXPECT_EQ(locations.at(1).timestamp()->timeIntervalSince1970(), Start.toSecsSinceEpoch() + 1);
    EXPECT_NEAR(locations.at(1).altitude(), 521, 0.2);

    // A sport without kind sets none; without a session the file's date stays.
    result = parse(importer, activityFile(two, 11));
    EXPECT_FALSE(result.routes.first()->activityType().isValid());
    result = parse(importer, activityFile(two));
    EXPECT_EQ(result.routes.first()->creationDate(), FileDate);
    EXPECT_FALSE(result.routes.first()->activityType().isValid());
}

TEST(FITDocumentImporterTest, recordsNeedAUsablePosition)
{
    struct Case
    {
        const char *name;
        std::array<std::optional<double>, 3> record;
        // Latitude, longitude and altitude kept; nothing when the record is left out.
        std::optional<std::array<double, 3>> expected;
    };
    const QList<Case> cases = {
        {"plain", {47.5, 8.5, 412.6}, std::array{47.5, 8.5, 412.6}},
        // Near the equator: kept as given, not made the marker.
        {"near equator", {0.000005, 8.5, 12}, std::array{0.000005, 8.5, 12.0}},
        {"altitude 0", {47.5, 8.5, 0}, std::array{47.5, 8.5, NoAltitude}},
        {"no altitude", {47.5, 8.5, std::nullopt}, std::array{47.5, 8.5, NoAltitude}},
        {"no longitude", {47.5, std::nullopt, 400}, std::nullopt},
        {"no position", {std::nullopt, std::nullopt, 400}, std::nullopt},
        {"null island", {0, 0, 400}, std::nullopt},
        {"beyond the pole", {120, 8.5, 400}, std::nullopt},
    };
    FITDocumentImporter importer;
    for (const Case &c : cases) {
        const ParseResult result = parse(importer, activityFile({{46, 7, 500}, c.record}));
        ASSERT_EQ(result.routes.size(), 1) << c.name;
        const QList<Location> locations = result.routes.first()->courseLocations().value();
        if (!c.expected) {
            EXPECT_EQ(locations.size(), 1) << c.name;
            continue;
        }
        ASSERT_EQ(locations.size(), 2) << c.name;
        EXPECT_NEAR(locations.at(1).coordinate().latitude, (*c.expected)[0], 1e-7) << c.name;
        EXPECT_NEAR(locations.at(1).coordinate().longitude, (*c.expected)[1], 1e-7) << c.name;
        EXPECT_NEAR(locations.at(1).altitude(), (*c.expected)[2], 0.1) << c.name;
    }

    // The dictionaries of the file reader read alike; speeds beyond light's are dropped.
    const QVariantList dictionaries = {
        QVariantMap{{QStringLiteral("latitude"), 47.5}, {QStringLiteral("longitude"), 8.5}, {QStringLiteral("altitude"), 0.0},
                    {QStringLiteral("time"), QVariant::fromValue(platform::Date(100))}},
        QVariantMap{{QStringLiteral("latitude"), 47.6}, {QStringLiteral("longitude"), 8.6}, {QStringLiteral("speed"), 3.0e8}},
        QVariantMap{{QStringLiteral("latitude"), 47.7}, {QStringLiteral("longitude"), 8.7}, {QStringLiteral("time"), QVariant()}},
        QVariantMap{{QStringLiteral("latitude"), 47.8}},
    };
    platform::Error error;
    const auto locations = importer.parseLocationsFromTrackpointNodes(dictionaries, &error);
    ASSERT_TRUE(locations);
    ASSERT_EQ(locations->size(), 2);
    EXPECT_EQ(locations->at(0).altitude(), NoAltitude);
    EXPECT_EQ(locations->at(0).timestamp()->timeIntervalSinceReferenceDate(), 100);
    EXPECT_FALSE(locations->at(1).timestamp());
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(importer.parseLocationsFromTrackpointNodes({}, &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(importer.parseLocationsFromTrackpointNodes(dictionaries.last(1), &error));
    EXPECT_EQ(error.domain(), MRDocumentImporterErrorDomain);
    EXPECT_EQ(error.code(), 1);
}

TEST(FITDocumentImporterTest, filesWithoutUsableRecordsGiveNoRouteAndNoError)
{
    FITDocumentImporter importer;
    E sessionOnly;
    sessionOnly.define(0, SessionNumber, {{2, E::UInt32}, {5, E::Enum}});
    sessionOnly.write(0, {double(E::fitTime(Start)), 1});
    const QByteArray good = activityFile({{47.5, 8.5, 500}, {47.6, 8.6, 500}});
    E damaged;
    damaged.define(1, RecordNumber, {{0, E::SInt32}, {1, E::SInt32}});
    damaged.write(1, {double(E::semicircles(47.5)), double(E::semicircles(8.5))});
    E::FileOptions wrongCRC;
    wrongCRC.wrongCRC = true;
    const QList<QByteArray> inputs = {
        QByteArray(""), QByteArray("<gpx/>"), good.left(good.size() - 3), damaged.file(wrongCRC), sessionOnly.file(),
        activityFile({{std::nullopt, std::nullopt, 500}, {0, 0, 500}}),
    };
    for (const QByteArray &data : inputs) {
        OutputCapture capture;
        const ParseResult result = parse(importer, data);
        EXPECT_EQ(result.calls, 1);
        EXPECT_TRUE(result.routes.isEmpty()) << data.size();
        EXPECT_TRUE(result.error.isNull());
    }
}

TEST(FITDocumentImporterTest, importsSideBySideNeedNoScratchFolder)
{
    const QByteArray data = fixture(QStringLiteral("aare-walk.fit"));
    const QDir temporary = QDir::temp();
    std::vector<std::thread> threads;
    std::array<int, 8> counts{};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            int located = 0;
            for (int round = 0; round < 20; ++round) {
                const ParseResult result = parse(*FITDocumentImporter::sharedDocumentImporter(), data);
                located += result.routes.isEmpty() ? 0 : int(result.routes.first()->courseLocations()->size());
            }
            counts[i] = located;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int count : counts)
        EXPECT_EQ(count, 20 * 6);
    EXPECT_FALSE(temporary.exists(QStringLiteral("FITDocumentImporter")));
}

TEST(FITDocumentImporterTest, sportsAndErrors)
{
    const QList<std::pair<unsigned, unsigned>> sports = {
        {0, 0}, {1, 3}, {2, 4}, {3, 0}, {4, 0}, {5, 8}, {6, 0}, {10, 0}, {11, 0}, {12, 10}, {13, 9}, {14, 9}, {15, 0}, {17, 0}, {254, 0}, {0xFFFFFFFFu, 0},
    };
    for (const auto &[sport, kind] : sports)
        EXPECT_EQ(FITDocumentImporter::sportActivityTypeForSportIndex(sport), kind) << sport;

    FITDocumentImporter importer;
    const platform::Error issue = importer.makeErrorWithParseIssue(QStringLiteral("emptyData"));
    EXPECT_EQ(issue.domain(), platform::Error::UrlDomain);
    EXPECT_EQ(issue.code(), 256);
    EXPECT_EQ(issue.localizedDescription(), QStringLiteral("cannotImportFile"));
    EXPECT_EQ(issue.localizedFailureReason(), QStringLiteral("emptyData"));

    OutputCapture capture;
    EXPECT_FALSE(importer.xmlDocumentWithLocations({}, QString(), {}));
    EXPECT_TRUE(capture.standardError().contains("NOT YET IMPLEMENTED"));
    EXPECT_EQ(FITDocumentImporter::sharedDocumentImporter(), FITDocumentImporter::sharedDocumentImporter());
}

} // namespace FITDocumentImporterTests
