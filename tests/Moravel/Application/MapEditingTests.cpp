#include "WindowSuite.h"

#include "GeoViewPackage/MapView.h"
#include "MRModelController.h"
#include "MRSection.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/Bundle.h"

#include <QLabel>
#include <QTest>

namespace MapEditingTestsFile {

using namespace windowsuite;

class MapEditingTest : public WindowSuiteTest
{
};

// A click with the way point tool on a section is refused with a warning that names the key
// which splits the section; the warning stays until the user's next click or key, whatever the
// selection updates after the refused click say, and Ctrl+click then splits the section.
TEST_F(MapEditingTest, TheWarningOnASectionStaysUntilTheNextClickWhichSplitsWithCtrl)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(choose(QStringLiteral("takeSelectedToolFrom:"), 3));
    clickMap(document, {200, 300});
    clickMap(document, {500, 300});
    const auto model = document->modelController();
    ASSERT_EQ(model->wayPoints().size(), 2);
    // Drawing sections is the route editor's; the section stands in for one drawn there.
    const auto section = model->addSectionFrom(model->wayPoints().at(0), model->wayPoints().at(1));
    ASSERT_NE(section, nullptr);
    // The map takes the section among its visible elements in its deferred update.
    ASSERT_TRUE(waitUntil([&] {
        const auto visible = document->mapView()->visibleSections();
        return visible && visible->contains(section);
    }));

    clickMap(document, {350, 300});
    EXPECT_EQ(wayPointCount(document), 2);
    const QString warning =
        platform::Bundle::main().stringsTable(QString()).value(QStringLiteral("canNotPlaceWayPointWithoutSplit"));
    EXPECT_TRUE(warning.contains(QStringLiteral("Ctrl"))) << warning.toStdString();
    QLabel *status = document->statusTextField();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), warning);

    // What follows the click (deferred selection updates, the line cleared for no selection)
    // leaves the warning.
    waitUntil([] { return false; }, 300);
    model->setSelectedWayPoints({});
    model->setSelectedSections({});
    document->updateStatusText();
    EXPECT_EQ(status->text(), warning);
    EXPECT_TRUE(document->isHoldingWarning());

    // The next click answers it: with Ctrl it splits the section at a new way point.
    QTest::mouseClick(document->mapView(), Qt::LeftButton, Qt::ControlModifier, {350, 300});
    EXPECT_TRUE(waitUntil([&] { return wayPointCount(document) == 3; })) << wayPointCount(document);
    EXPECT_FALSE(document->isHoldingWarning());
    EXPECT_TRUE(waitUntil([&] { return status->text() != warning; })) << status->text().toStdString();
}

} // namespace MapEditingTestsFile
