/*
 * Runs the menu command that hands a selected route to Google Earth, once with a program that can
 * be started and once with none. The fixture maps both bundle identifiers of Google Earth to
 * made-up program names, so that an installed copy does not take part. The first test puts a fake
 * program under one of these names and reads the KML file it was given; the second provides
 * neither and looks for the message. In both, the route has to be added and selected before the
 * command is chosen.
 */
#include "WindowSuite.h"
#include "ShotSupport.h"

#include "FakeProgramScope.h"
#include "UserDefaultScope.h"

#include "GeoViewPackage/MapView.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRTrackPoint.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/RoutesBrowserController.h"
#include "TNRouteToGoogleEarthExporter.h"

#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/XML/XMLDocument.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTableView>
#include <QTest>

namespace GoogleEarthWindowTestsFile {

using namespace windowsuite;

// Google Earth is whatever the test puts on the PATH under these names.
const QString EarthPro = QStringLiteral("moravel-window-earth-pro");
// Neither test provides a program of this name. It is mapped so that the look-up of the second
// identifier also ends at a name under the test's control.
const QString EarthPlus = QStringLiteral("moravel-window-earth-plus");

// The default view of the side panel is cleared before a test and again after the base class has
// torn down, so that a value written while the windows close goes too.
class GoogleEarthWindowTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
    }
    void TearDown() override
    {
        WindowSuiteTest::TearDown();
        platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the mapping is
    // in place for as long as the test's windows exist.
    UserDefaultScope applications{platform::Workspace::ApplicationsKey,
                                  QVariantMap{{TNRouteToGoogleEarthExporter::GoogleEarthProBundleIdentifier, EarthPro},
                                              {TNRouteToGoogleEarthExporter::GoogleEarthPlusBundleIdentifier, EarthPlus}}};
};

} // namespace GoogleEarthWindowTestsFile

using namespace GoogleEarthWindowTestsFile;

// The user selects a route in the routes panel and sends it to Google Earth from the main menu:
// Google Earth starts with the route's KML file, which names the route as it is called.
TEST_F(GoogleEarthWindowTest, TheSelectedRouteGoesToGoogleEarthFromTheMainMenu)
{
    const FakeProgramScope earth(EarthPro);
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto route = addSelectedRoute(document, QStringLiteral("Lakes & Hills ../"));
    ASSERT_NE(route, nullptr);

    ASSERT_TRUE(choose(QStringLiteral("sendKMLToGoogleEarth:")));
    ASSERT_TRUE(waitUntil([&] { return earth.ran(); }));
    const QStringList arguments = earth.arguments();
    ASSERT_EQ(arguments.size(), 1);
    // The route's name ends in "../". Taken over unchanged into the file name, its slash would add
    // a folder to the path and this comparison would fail. The "&" in it tests the escaping in the
    // XML below.
    EXPECT_EQ(QFileInfo(arguments.first()).absolutePath(), TNRouteToGoogleEarthExporter::documentFolderPath());
    const platform::XMLDocument kml = platform::XMLDocument::fromFile(arguments.first());
    ASSERT_FALSE(kml.isNull());
    // XPath does not match elements of a default namespace by their bare names, hence the prefix
    // bound to the KML namespace.
    const auto names = kml.nodesForXPath(QStringLiteral("//k:Placemark/k:name"),
                                         {{QStringLiteral("k"), QStringLiteral("http://www.opengis.net/kml/2.2")}});
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names.first().stringValue(), QStringLiteral("Lakes & Hills ../"));
    const auto coordinates = kml.nodesForXPath(QStringLiteral("//gx:coord"),
                                               {{QStringLiteral("gx"), QStringLiteral("http://www.google.com/kml/ext/2.2")}});
    EXPECT_EQ(coordinates.size(), 3);
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("google-earth-sent"));
    QFile::remove(arguments.first());
}

// Without Google Earth the same command says which program is missing, and nothing starts.
TEST_F(GoogleEarthWindowTest, WithoutGoogleEarthTheCommandSaysItIsMissing)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(addSelectedRoute(document, QStringLiteral("Ridge")), nullptr);
    ASSERT_TRUE(choose(QStringLiteral("sendKMLToGoogleEarth:")));
    QDialog *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (dialog && dialog->isVisible()) {
                for (QLabel *label : dialog->findChildren<QLabel *>())
                    if (label->text().contains(QStringLiteral("GoogleEarth")))
                        sheet = dialog;
            }
        }
        return sheet != nullptr;
    }));
    moraveltest::saveShot(sheet, QStringLiteral("google-earth-missing"));
    sheet->reject();
}
