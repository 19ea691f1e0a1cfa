// The importers' base: the point-ordering rule, the abstract operations, the error for files
// without positions and the test-file helpers.

#include "OutputCapture.h"

#include "AbstractDocumentImporter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace AbstractDocumentImporterTests {

using platform::Date;
using platform::Location;

// Makes a point whose latitude serves as its label in the tables below. Both accuracies are 5 so
// that a point rebuilt with the default 70 and 12 can be told from one passed through. Without
// seconds the point has no timestamp.
Location timed(double latitude, std::optional<double> seconds)
{
    return Location({latitude, 8.0}, 500, 5, 5, seconds ? std::optional<Date>(Date(*seconds)) : std::nullopt);
}

// Reduces points to their labels, so that one comparison covers which points were kept and in what
// order.
QList<double> latitudes(const QList<Location> &locations)
{
    QList<double> list;
    for (const Location &location : locations)
        list << location.coordinate().latitude;
    return list;
}

// A point is accepted when its time is strictly later than the one it is compared with. If more
// than half are accepted, these alone are returned with their times; otherwise all points come
// back in input order, stripped of times. With times 10, 10 and 11 the second is refused, and 2 of
// 3 is enough. With 40, 30, 20 and 10 just the first is accepted, and 1 of 4 is not.
TEST(AbstractDocumentImporterTest, pointOrdering)
{
    struct Case
    {
        const char *name;
        QList<Location> input;
        QList<double> expected;
        // Has no effect in the empty case, where there is no returned point to check.
        bool keepsTimes;
    };
    const std::nullopt_t none = std::nullopt;
    const QList<Case> cases = {
        {"empty", {}, {}, false},
        {"one timed", {timed(1, 10)}, {1}, true},
        {"one untimed", {timed(1, none)}, {1}, false},
        // 2 of 4 accepted is not more than half: all four, without times.
        {"half", {timed(1, 10), timed(2, 5), timed(3, none), timed(4, 20)}, {1, 2, 3, 4}, false},
        // 3 of 5 accepted: only those.
        {"most", {timed(1, 10), timed(2, 5), timed(3, 20), timed(4, none), timed(5, 30)}, {1, 3, 5}, true},
        {"equal times", {timed(1, 10), timed(2, 10), timed(3, 11)}, {1, 3}, true},
        // Without a first time, later ones are compared with the no-value number.
        {"untimed first", {timed(1, none), timed(2, -9999999.999998), timed(3, 0)}, {2, 3}, true},
        {"before the no-value", {timed(1, none), timed(2, -10000000), timed(3, -10000001)}, {1, 2, 3}, false},
        {"backwards", {timed(1, 40), timed(2, 30), timed(3, 20), timed(4, 10)}, {1, 2, 3, 4}, false},
    };
    AbstractDocumentImporter importer;
    for (const Case &c : cases) {
        const QList<Location> sorted = importer.sortedLocationsForLocations(c.input);
        EXPECT_EQ(latitudes(sorted), c.expected) << c.name;
        for (const Location &location : sorted) {
            EXPECT_EQ(location.timestamp().has_value(), c.keepsTimes) << c.name;
            // The altitude survives on both paths, whether or not the point was rebuilt.
            EXPECT_EQ(location.altitude(), 500) << c.name;
            if (!c.keepsTimes) {
                // Rebuilt from coordinate and altitude alone.
                EXPECT_EQ(location.horizontalAccuracy(), 70) << c.name;
                EXPECT_EQ(location.verticalAccuracy(), 12) << c.name;
            }
        }
    }
}

TEST(AbstractDocumentImporterTest, theAbstractOperationsReportAndDoNothing)
{
    AbstractDocumentImporter importer;
    bool called = false;
    OutputCapture capture;
    // The completion callback is not called, not even with an error, so code waiting for it on the
    // base class would wait in vain.
    importer.parseRoutesFromData("<gpx/>", QStringLiteral("a.gpx"), Date(0),
                                 [&](const TNImportRouteList &, const platform::Error &) { called = true; });
    EXPECT_FALSE(importer.xmlDocumentWithLocations({timed(1, 1)}, QString(), {}));
    const auto shared = AbstractDocumentImporter::sharedDocumentImporter();
    EXPECT_EQ(shared, AbstractDocumentImporter::sharedDocumentImporter());
    EXPECT_FALSE(called);
    // Four reports for four calls: the parse, the XML export and the shared importer asked for
    // twice. The shared importer thus reports on each request.
    EXPECT_EQ(capture.standardError().count("ABSTRACT"), 4);
}

TEST(AbstractDocumentImporterTest, theErrorForFilesWithoutPositions)
{
    const platform::Error error = AbstractDocumentImporter::makeErrorWithNoGPSCoordinates();
    EXPECT_EQ(error.domain(), QStringLiteral("com.halvern.moravelmini.importer"));
    // Checked against the literal and the constant, so changing the constant's text is noticed
    // too.
    EXPECT_EQ(error.domain(), MRDocumentImporterErrorDomain);
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("document contains no GPS Data"));
}

TEST(AbstractDocumentImporterTest, testFilesLieBesideTheTests)
{
    // A bare name is looked up in the test data folder, while the absolute paths further down are
    // taken as they are.
    const QString path = AbstractDocumentImporter::documentPathWithName(QStringLiteral("walk-1.1.gpx"));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/tests/MRKit/TrackNetworkImporter/UnitTestData/walk-1.1.gpx")))
        << path.toStdString();
    const auto document = AbstractDocumentImporter::xmlDocumentWithName(QStringLiteral("walk-1.1.gpx"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->rootElement().localName(), QStringLiteral("gpx"));

    QTemporaryDir folder;
    const QString broken = folder.filePath(QStringLiteral("broken.gpx"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<gpx><trk>");
    // Closing writes the buffered bytes to disk; the helpers open the file by path and could
    // otherwise find it empty.
    file.close();
    OutputCapture capture;
    // The data helper returns the bytes unparsed, so the unclosed tags trouble only the XML
    // helper, which returns nothing.
    EXPECT_EQ(AbstractDocumentImporter::dataDocumentWithName(broken), QByteArray("<gpx><trk>"));
    EXPECT_FALSE(AbstractDocumentImporter::xmlDocumentWithName(broken));
    const QString missing = folder.filePath(QStringLiteral("missing.gpx"));
    // The path comes back even though no file is there, so a returned path does not prove that the
    // file exists.
    EXPECT_EQ(AbstractDocumentImporter::documentPathWithName(missing), missing);
    EXPECT_FALSE(AbstractDocumentImporter::dataDocumentWithName(missing));
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for xmlDoc != nil")) << reports.constData();
    EXPECT_TRUE(reports.contains("#ensure failed for [NSFileManager.defaultManager fileExistsAtPath:path]"));
}

} // namespace AbstractDocumentImporterTests
