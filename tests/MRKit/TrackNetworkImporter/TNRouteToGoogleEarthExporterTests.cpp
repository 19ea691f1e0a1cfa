// Google Earth export: the KML of a track (times, coordinates, the name as text), the file in
// the user's own folder, and Google Earth started with it; a fake application on the PATH
// records its arguments. Outside readers check the files: xmllint, gpsbabel and lxml.

#include "TrackNetworkModel/TNStoreFixture.h"

#include "FakeProgramScope.h"
#include "GPXFileCheck.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Date+ISO8601.h"
#include "Error+TBExtensions.h"
#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "TNRoute.h"
#include "TNRouteToGoogleEarthExporter.h"

#include "Platform/AppKit/Workspace.h"
#include "Platform/XML/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace TNRouteToGoogleEarthExporterTestsFile {

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using platform::Date;
using platform::Location;

// The time of the first point; the other times are offsets from it, so the expected texts can be
// computed instead of spelled out.
const Date Start(600000000);

std::shared_ptr<TNRouteToGoogleEarthExporter> exporter()
{
    return TNRouteToGoogleEarthExporter::sharedTNRouteToGoogleEarthExporter();
}

// Three points, the second 10 s and the third 25 s after the first; the last has no altitude.
GeoLocationTrackPtr threePoints()
{
    // The missing altitude of the last point is there to show that the two KML forms treat it
    // differently: the track leaves the number out, the line writes 0.
    return GeoLocationTrack::trackWithLocations({Location({47.25, 8.5}, 400, 5, 5, Start),
                                                 Location({47.26, 8.51}, 410, 5, 5, Start.addingTimeInterval(10)),
                                                 Location({47.27, 8.52}, GeoLocationUndefinedValue, 5, 5,
                                                          Start.addingTimeInterval(25))});
}

// Collects the text of the matching nodes in the order the query returns them, or an empty list
// when nothing matches. Both KML namespaces need a prefix here because an XPath name without a
// prefix does not match an element in a default namespace. The prefixes belong to the query alone
// and need not be those used in the document.
QStringList textsOf(const platform::XMLDocument &document, const QString &xpath)
{
    QStringList texts;
    for (const platform::XMLNode &node :
         document.nodesForXPath(xpath, {{QStringLiteral("k"), QStringLiteral("http://www.opengis.net/kml/2.2")},
                                        {QStringLiteral("gx"), QStringLiteral("http://www.google.com/kml/ext/2.2")}}))
        texts.append(node.stringValue());
    return texts;
}

// A file that cannot be opened gives an empty string, so the contains checks of the callers fail
// in the ordinary way.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The standard output of a program run on a file; fails the test unless it succeeds.
QString runOn(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started fails the wait too, so a missing tool is reported as a
    // failure and not skipped. ADD_FAILURE does not end the test: the caller goes on with an empty
    // string.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The setting maps both bundle identifiers to program names of the tests' own, so a Google Earth
// installed on the machine is not started. As a member of the fixture it is in place before the
// body of each test runs, and a test then decides with FakeProgramScope which of the two can be
// found.
class TNRouteToGoogleEarthExporterTest : public TNStoreFixture
{
protected:
    // Neither application is found unless the test puts one on the PATH under its own name.
    UserDefaultScope applications{platform::Workspace::ApplicationsKey,
                                  QVariantMap{{TNRouteToGoogleEarthExporter::GoogleEarthProBundleIdentifier,
                                               QStringLiteral("moravel-test-earth-pro")},
                                              {TNRouteToGoogleEarthExporter::GoogleEarthPlusBundleIdentifier,
                                               QStringLiteral("moravel-test-earth-plus")}}};
};

TEST_F(TNRouteToGoogleEarthExporterTest, theTrackHasATimeAndACoordinatePerPointThenTheLine)
{
    const auto track = threePoints();
    const auto document = exporter()->xmlDocumentWithName(QStringLiteral("Lake Loop"), track->trackPoints());
    ASSERT_TRUE(document);
    EXPECT_EQ(textsOf(*document, QStringLiteral("/k:kml/k:Document/k:Placemark/gx:Track/k:when")),
              (QStringList{ISO8601::asUTCString(Start), ISO8601::asUTCString(Start.addingTimeInterval(10)),
                           ISO8601::asUTCString(Start.addingTimeInterval(25))}));
    // A gx:coord has longitude, latitude and altitude separated by spaces, so the location 47.25,
    // 8.5 comes out as 8.5 first. The third point has no altitude and gets two numbers only, yet
    // it must keep its place, as times and coordinates are paired by their position.
    EXPECT_EQ(textsOf(*document, QStringLiteral("/k:kml/k:Document/k:Placemark/gx:Track/gx:coord")),
              (QStringList{QStringLiteral("8.500000 47.250000 400.000000"), QStringLiteral("8.510000 47.260000 410.000000"),
                           QStringLiteral("8.520000 47.270000")}));
    // The line is a single text: commas inside a point, a space between points. Here the missing
    // altitude is written as 0.000000, so each point has three numbers.
    EXPECT_EQ(textsOf(*document, QStringLiteral("/k:kml/k:Document/k:Placemark/k:LineString/k:coordinates")),
              QStringList{QStringLiteral("8.500000,47.250000,400.000000 8.510000,47.260000,410.000000 8.520000,47.270000,0.000000")});
    EXPECT_EQ(textsOf(*document, QStringLiteral("/k:kml/k:Document/k:Placemark/k:LineString/k:tessellate")), QStringList{QStringLiteral("1")});
    // The track comes before the line, and the skeleton's tokens are gone.
    const QString text = document->XMLString();
    // The path queries above say nothing about the order of siblings, so the order is checked by
    // position in the written text.
    EXPECT_LT(text.indexOf(QStringLiteral("<gx:Track>")), text.indexOf(QStringLiteral("<LineString>")));
    EXPECT_FALSE(text.contains(QStringLiteral("NAME_TOKEN")));
    EXPECT_TRUE(text.contains(QStringLiteral("<color>99ffac59</color>")));
    EXPECT_EQ(textsOf(*document, QStringLiteral("//k:Placemark/k:name")), QStringList{QStringLiteral("Lake Loop")});

    // Without points there is neither a document nor one of its two parts, so callers have to
    // expect an empty result.
    EXPECT_FALSE(exporter()->xmlDocumentWithName(QStringLiteral("none"), {}));
    EXPECT_FALSE(exporter()->trackNodeForTrackPoints({}));
    EXPECT_FALSE(exporter()->lineStringNodeForTrackPoints({}));
}

// Two refusals with different causes. The context entry in the error's user info names the step
// that failed, which is how the test tells them apart.
TEST_F(TNRouteToGoogleEarthExporterTest, withoutGoogleEarthNothingIsWritten)
{
    EXPECT_FALSE(exporter()->isGoogleEarthInstalled());
    EXPECT_TRUE(exporter()->installedGoogleEarthBundleIdentifier().isEmpty());
    const QString path = TNRouteToGoogleEarthExporter::documentPathForFileName(QStringLiteral("Nowhere"));
    // A file left by an earlier run would make the check at the end of this step fail, so it is
    // removed before the call.
    QFile::remove(path);
    platform::Error error;
    EXPECT_FALSE(exporter()->sendRouteToGoogleEarthWithName(QStringLiteral("Nowhere"), threePoints(), &error));
    EXPECT_EQ(error.domain(), TBErrorDomain);
    EXPECT_EQ(error.code(), 60);
    EXPECT_EQ(error.userInfo().value(TBErrorContextErrorKey), QStringLiteral("isGoogleEarthInstalled"));
    EXPECT_FALSE(QFileInfo::exists(path));

    // A track without points gives no document at all.
    error = {};
    // Google Earth is still missing here, yet the error names the document. The document is
    // therefore made before the application is looked for, and swapping these steps would change
    // which error the user gets.
    EXPECT_FALSE(exporter()->sendRouteToGoogleEarthWithName(QStringLiteral("Empty"), std::make_shared<GeoLocationTrack>(), &error));
    EXPECT_EQ(error.userInfo().value(TBErrorContextErrorKey), QStringLiteral("xmlDocumentForRoute"));
}

TEST_F(TNRouteToGoogleEarthExporterTest, googleEarthGetsTheFileAsItsOneArgument)
{
    // The fake program must exist before the exporter looks for the application, and it has to
    // stay alive until its arguments have been read.
    const FakeProgramScope pro(QStringLiteral("moravel-test-earth-pro"));
    EXPECT_EQ(exporter()->installedGoogleEarthBundleIdentifier(), TNRouteToGoogleEarthExporter::GoogleEarthProBundleIdentifier);
    platform::Error error;
    ASSERT_TRUE(exporter()->sendRouteToGoogleEarthWithName(QStringLiteral("Ridge.gpx"), threePoints(), &error))
        << error.localizedDescription().toStdString();
    // A successful return does not mean that the program has already run, so the main loop is kept
    // going until the fake one has left its record.
    ASSERT_TRUE(runMainLoopUntil([&] { return pro.ran(); }));
    // The extension of the name is replaced in the file name, not added to: "Ridge.gpx" becomes
    // "Ridge.kml". The name inside the document keeps its "Ridge.gpx".
    const QString path = QDir(TNRouteToGoogleEarthExporter::documentFolderPath()).filePath(QStringLiteral("Ridge.kml"));
    EXPECT_EQ(pro.arguments(), QStringList{path});
    EXPECT_TRUE(readText(path).contains(QStringLiteral("<name>Ridge.gpx</name>")));
    // The folder is the user's alone.
    EXPECT_EQ(QFileInfo(TNRouteToGoogleEarthExporter::documentFolderPath()).permissions()
                  & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    QFile::remove(path);
}

TEST_F(TNRouteToGoogleEarthExporterTest, googleEarthPlusServesWhenProIsMissing)
{
    // Only the Plus program is on the PATH, so the lookup has to go on after it finds no Pro.
    const FakeProgramScope plus(QStringLiteral("moravel-test-earth-plus"));
    EXPECT_EQ(exporter()->installedGoogleEarthBundleIdentifier(), TNRouteToGoogleEarthExporter::GoogleEarthPlusBundleIdentifier);
    platform::Error error;
    ASSERT_TRUE(exporter()->sendRouteToGoogleEarthWithName(QStringLiteral("Plus"), threePoints(), &error));
    ASSERT_TRUE(runMainLoopUntil([&] { return plus.ran(); }));
    EXPECT_EQ(plus.arguments(), QStringList{TNRouteToGoogleEarthExporter::documentPathForFileName(QStringLiteral("Plus"))});
    QFile::remove(plus.arguments().value(0));
}

// Each name is used in two ways. Inside the document it is kept character for character, while the
// file name is a cleaned form that must not lead out of the export folder.
TEST_F(TNRouteToGoogleEarthExporterTest, anyNameIsTextAndItsFileStaysInTheFolder)
{
    const FakeProgramScope pro(QStringLiteral("moravel-test-earth-pro"));
    const QString folder = TNRouteToGoogleEarthExporter::documentFolderPath();
    // Slashes become underscores, and so do the dots at the start. "../../evil" turns into
    // "___.._evil"; what follows the last dot is then cut, leaving "___.", and ".kml" makes it
    // "___..kml". ".hidden" becomes "_hidden", which has no dot left to cut at. An empty name
    // falls back to "untitled", and 300 characters are cut to 120 before the extension is added.
    const struct
    {
        QString name;
        QString fileName;
    } cases[] = {
        {QStringLiteral("Fish & Chips <b>run</b>"), QStringLiteral("Fish & Chips <b>run<_b>.kml")},
        // The extension goes after the cleaning: what follows the last dot.
        {QStringLiteral("../../evil"), QStringLiteral("___..kml")},
        {QStringLiteral("]]></name><NetworkLink><Link><href>http://x/</href></Link></NetworkLink><name>"),
         QStringLiteral("]]><_name><NetworkLink><Link><href>http:__x_<_href><_Link><_NetworkLink><name>.kml")},
        {QStringLiteral(".hidden"), QStringLiteral("_hidden.kml")},
        {QString(), QStringLiteral("untitled.kml")},
        {QString(300, QLatin1Char('x')), QString(120, QLatin1Char('x')) + QStringLiteral(".kml")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = TNRouteToGoogleEarthExporter::documentPathForFileName(c.name);
        // Comparing the parent folder shows that no separator or ".." in the name has moved the
        // file elsewhere.
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        EXPECT_EQ(QFileInfo(path).fileName(), c.fileName);
        platform::Error error;
        // The record of the previous round has to go first, or the wait below could end at once
        // and the arguments compared would be the old ones.
        QFile::remove(pro.argumentsPath());
        ASSERT_TRUE(exporter()->sendRouteToGoogleEarthWithName(c.name, threePoints(), &error))
            << error.localizedDescription().toStdString();
        ASSERT_TRUE(runMainLoopUntil([&] { return pro.ran(); }));
        EXPECT_EQ(pro.arguments(), QStringList{path});
        // The file reads back with the name exactly as given, and nothing else was added.
        const platform::XMLDocument written = platform::XMLDocument::fromFile(path);
        ASSERT_FALSE(written.isNull());
        // The empty name is covered too: the name element must still be there, with an empty text,
        // as the expected list has one empty string.
        EXPECT_EQ(textsOf(written, QStringLiteral("//k:Placemark/k:name")), QStringList{c.name});
        // The third name would close the name element and add a NetworkLink if it were put into
        // the document as markup. Finding no such element shows that it was escaped as text.
        EXPECT_TRUE(textsOf(written, QStringLiteral("//k:NetworkLink")).isEmpty());
        QFile::remove(path);
    }
}

// The exporter tests above read the file with the platform's own XML classes, which could share a
// mistake with the writer. Here independent programs have to accept it, with a name that has a
// non-ASCII letter, an ampersand and a path fragment.
TEST_F(TNRouteToGoogleEarthExporterTest, outsideReadersTakeTheFile)
{
    const FakeProgramScope pro(QStringLiteral("moravel-test-earth-pro"));
    const QString name = QStringLiteral("Säntis & Co ../");
    platform::Error error;
    ASSERT_TRUE(exporter()->sendRouteToGoogleEarthWithName(name, threePoints(), &error));
    ASSERT_TRUE(runMainLoopUntil([&] { return pro.ran(); }));
    // With no recorded argument this is an empty string, and the check that follows stops the test
    // before the tools are run on it.
    const QString path = pro.arguments().value(0);
    ASSERT_TRUE(QFileInfo::exists(path));

    // Only success matters here: with --noout the document is not printed, and runOn reports a
    // failure when it is not well formed.
    runOn(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    // The output name "-" sends the converted GPX to standard output, which is what runOn returns.
    const QString gpx = runOn(QStringLiteral("gpsbabel"), {QStringLiteral("-i"), QStringLiteral("kml"), QStringLiteral("-f"), path,
                                                           QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F"), QStringLiteral("-")});
    EXPECT_TRUE(gpx.contains(QStringLiteral("lat=\"47.250000000\" lon=\"8.500000000\""))) << gpx.toStdString();
    EXPECT_TRUE(gpx.contains(QStringLiteral("<ele>400.000</ele>"))) << gpx.toStdString();
    // The ampersand is escaped once in the GPX, so gpsbabel read a plain "&" from the KML.
    // Escaping it twice on export would show up as "&amp;amp;" here.
    EXPECT_TRUE(gpx.contains(QStringLiteral("Säntis &amp; Co ../"))) << gpx.toStdString();
    const QString lxml = runOn(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import sys; from lxml import etree\n"
                                               "ns = {'k': 'http://www.opengis.net/kml/2.2', 'gx': 'http://www.google.com/kml/ext/2.2'}\n"
                                               "t = etree.parse(sys.argv[1])\n"
                                               "print(t.xpath('//k:Placemark/k:name/text()', namespaces=ns)[0])\n"
                                               "print(len(t.xpath('//gx:Track/k:when', namespaces=ns)), len(t.xpath('//gx:Track/gx:coord', namespaces=ns)))\n"),
                                path});
    // The first line is the name as given, the second the number of times and of coordinates. Both
    // are 3, so the point without altitude is counted in both.
    EXPECT_EQ(lxml, name + QStringLiteral("\n3 3\n"));
    QFile::remove(path);
}

// Three outcomes of the asynchronous export: a route without a course is dropped without any
// answer, a good path answers with an empty error, and a path that cannot be written answers with
// a filled one.
TEST_F(TNRouteToGoogleEarthExporterTest, aStoredRouteIsExportedToItsPathOrNotAtAll)
{
    QTemporaryDir folder;
    auto route = manager->addRoute();
    route->setTitle(QStringLiteral("Aare"));
    int calls = 0;
    exporter()->exportRoute(route, folder.filePath(QStringLiteral("empty.kml")), [&](const platform::Error &) { ++calls; });
    // That something does not happen can only be shown by waiting: the main loop runs for a while
    // so that a late callback would still be counted.
    runMainLoopFor(200);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("empty.kml"))));

    route->setCourseLocations(threePoints()->locations());
    // The optional separates "no answer yet" from "answered without an error", as an empty error
    // is the sign of success. It has to be reset before the next export, or the wait would end at
    // once with the old answer.
    std::optional<platform::Error> answer;
    exporter()->exportRoute(route, folder.filePath(QStringLiteral("aare.kml")), [&](const platform::Error &error) { answer = error; });
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    const QString text = readText(folder.filePath(QStringLiteral("aare.kml")));
    EXPECT_TRUE(text.contains(QStringLiteral("<name>Aare</name>")));
    EXPECT_TRUE(text.contains(QStringLiteral("8.500000,47.250000,400.000000")));

    // A folder that is not there is the write's error, on the main queue.
    answer.reset();
    // The parent folder "missing" is never created, so writing fails although the route itself can
    // be exported.
    exporter()->exportRoute(route, folder.filePath(QStringLiteral("missing/aare.kml")), [&](const platform::Error &error) { answer = error; });
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
}

// The stored route supplies both parts that the other tests pass by hand: its title becomes the
// name and its course the points.
TEST_F(TNRouteToGoogleEarthExporterTest, aStoredRouteGoesToGoogleEarthUnderItsTitle)
{
    const FakeProgramScope pro(QStringLiteral("moravel-test-earth-pro"));
    auto route = manager->addRoute();
    route->setTitle(QStringLiteral("Gurten"));
    route->setCourseLocations(threePoints()->locations());
    platform::Error error;
    ASSERT_TRUE(exporter()->sendRouteToGoogleEarth(route, &error)) << error.localizedDescription().toStdString();
    ASSERT_TRUE(runMainLoopUntil([&] { return pro.ran(); }));
    // The title "Gurten" goes through the same naming as any other name and gives "Gurten.kml".
    EXPECT_EQ(QFileInfo(pro.arguments().value(0)).fileName(), QStringLiteral("Gurten.kml"));
    // The export folder is not a temporary one of this test, so the file has to be removed by
    // hand.
    QFile::remove(pro.arguments().value(0));
}

} // namespace TNRouteToGoogleEarthExporterTestsFile
