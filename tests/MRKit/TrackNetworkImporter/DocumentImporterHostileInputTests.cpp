// The TCX, KML, PWX, IGC, OpenLS and FIT importers against broken and hostile files: every cut
// of their fixtures, bytes changed at fixed places, and inputs built to cost memory or time. Each
// call ends with the block called once and never a course point without a usable coordinate,
// and what the routes are archives and reads back.

#include "DocumentImporterTestSupport.h"
#include "OutputCapture.h"

#include "FITDocumentImporter.h"
#include "GeoLocationCoordinate2D.h"
#include "IGCDocumentImporter.h"
#include "KMLDocumentImporter.h"
#include "OSMRouteImporter.h"
#include "PWXDocumentImporter.h"
#include "TCXDocumentImporter.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace DocumentImporterHostileInputTests {

using namespace DocumentImporterTestSupport;

struct Format
{
    const char *fixture;
    std::shared_ptr<AbstractDocumentImporter> importer;
};

QList<Format> formats()
{
    return {
        {"aare-walk-activity.tcx", std::make_shared<TCXDocumentImporter>()},
        {"aare-walk-course.tcx", std::make_shared<TCXDocumentImporter>()},
        {"aare-walk-track.kml", std::make_shared<KMLDocumentImporter>()},
        {"ride.pwx", std::make_shared<PWXDocumentImporter>()},
        {"aare-walk.igc", std::make_shared<IGCDocumentImporter>()},
        {"bern-thun.gml", std::make_shared<OSMRouteImporter>()},
        {"aare-walk.fit", std::make_shared<FITDocumentImporter>()},
    };
}

// Whatever the input, the block once and only routes of usable points; what it read survives
// the archive the cloud synchronisation keeps.
void expectSound(AbstractDocumentImporter &importer, const QByteArray &data, const std::string &what, bool archive = false)
{
    const ParseResult result = parse(importer, data);
    ASSERT_EQ(result.calls, 1) << what;
    for (const TNImportRoutePtr &route : result.routes) {
        ASSERT_TRUE(route) << what;
        ASSERT_TRUE(route->courseLocations()) << what;
        ASSERT_FALSE(route->courseLocations()->isEmpty()) << what;
        for (const platform::Location &location : *route->courseLocations())
            ASSERT_TRUE(GeoLocationCoordinate2DIsValid(location.coordinate())) << what;
        if (archive) {
            const QByteArray archived = platform::KeyedArchiver::archivedData(route);
            ASSERT_FALSE(archived.isEmpty()) << what;
            const auto back = platform::KeyedUnarchiver::unarchivedObjectOfClass<TNImportRoute>(archived);
            ASSERT_TRUE(back) << what;
            EXPECT_EQ(back->courseLocations()->size(), route->courseLocations()->size()) << what;
        }
    }
}

TEST(DocumentImporterHostileInputTest, everyCutOfTheFixtures)
{
    OutputCapture quiet;
    for (const Format &format : formats()) {
        const QByteArray data = fixture(QString::fromLatin1(format.fixture));
        ASSERT_FALSE(data.isEmpty()) << format.fixture;
        expectSound(*format.importer, data, format.fixture, true);
        for (qsizetype length = 0; length < data.size(); ++length)
            expectSound(*format.importer, data.left(length), std::string(format.fixture) + " cut at " + std::to_string(length));
    }
}

TEST(DocumentImporterHostileInputTest, changedBytes)
{
    OutputCapture quiet;
    // A fixed seed: the same changes on every run.
    QRandomGenerator random(20200501);
    const QByteArray replacements = QByteArrayLiteral("<>/&;:,.-+ 0123456789eE\"'\n\x00\xff");
    for (const Format &format : formats()) {
        const QByteArray data = fixture(QString::fromLatin1(format.fixture));
        for (int round = 0; round < 400; ++round) {
            QByteArray changed = data;
            for (int change = 0; change < 1 + round % 4; ++change) {
                const qsizetype at = random.bounded(int(changed.size()));
                changed[at] = replacements.at(random.bounded(int(replacements.size())));
            }
            expectSound(*format.importer, changed, std::string(format.fixture) + " round " + std::to_string(round), round % 50 == 0);
        }
    }
}

TEST(DocumentImporterHostileInputTest, inputsBuiltToCostMemoryOrTime)
{
    OutputCapture quiet;
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE kml [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                              "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                              "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
                              "<kml><Document><name>&f;&f;&f;&f;&f;&f;&f;&f;</name></Document></kml>";
    const QByteArray deep = QByteArray("<kml><Document>") + QByteArray("<Folder>").repeated(100000) + "</kml>";
    const QByteArray collections = QByteArray("<kml><Document><Placemark>") + QByteArray("<GeometryCollection>").repeated(100000) + "</kml>";
    const QByteArray hugeName = "<kml><Document><name>" + QByteArray(20 * 1024 * 1024, 'x')
                                + "</name><Placemark><LineString><coordinates>8,47 8.1,47 8.2,47 8.3,47 8.4,47 8.5,47"
                                  "</coordinates></LineString></Placemark></Document></kml>";
    // A million blanks on either side of one comma: one pass, whatever the count.
    const QByteArray spaces = "<kml><Document><Placemark><LineString><coordinates>8" + QByteArray(1000000, ' ') + ","
                              + QByteArray(1000000, ' ') + "47 8.1,47 8.2,47 8.3,47 8.4,47 8.5,47"
                              "</coordinates></LineString></Placemark></Document></kml>";
    KMLDocumentImporter kml;
    for (const QByteArray &data : {laughs, deep, collections}) {
        const ParseResult result = parse(kml, data);
        EXPECT_EQ(result.calls, 1);
        EXPECT_TRUE(result.routes.isEmpty());
    }
    ParseResult result = parse(kml, hugeName);
    ASSERT_EQ(result.routes.size(), 1);
    // The name is cut while it streams in.
    EXPECT_LE(result.routes.first()->title().size(), DocumentImporterEventReader::MaximumTextLength);
    EXPECT_EQ(result.routes.first()->courseLocations()->size(), 6);
    result = parse(kml, spaces);
    ASSERT_EQ(result.routes.size(), 1);
    EXPECT_EQ(result.routes.first()->courseLocations()->size(), 6);

    TCXDocumentImporter tcx;
    QByteArray laughsTCX = laughs;
    laughsTCX.replace("kml", "TrainingCenterDatabase");
    result = parse(tcx, laughsTCX);
    EXPECT_TRUE(result.routes.isEmpty());
    EXPECT_FALSE(result.error.isNull());

    // An IGC line of a hundred thousand fix-like pieces gives its last one.
    IGCDocumentImporter igc;
    result = parse(igc, "HFDTE150710\n" + QByteArray("B1101354730500N00830000EA00450").repeated(100000) + "\n");
    ASSERT_EQ(result.routes.size(), 1);
    EXPECT_EQ(result.routes.first()->courseLocations()->size(), 1);
}

} // namespace DocumentImporterHostileInputTests
