/*
 * Exercises a panel switcher through a test subclass that logs the steps it is asked for ("can",
 * "install", "update"). The fixture loads the view first, and the tests then drive switching,
 * content installation and the cross-fade, reading back parents and geometry. The closing test
 * stands apart because it needs a document and a replaced panel factory, which it clears at the
 * end.
 */
#include "SidePanelTestSupport.h"

#include "HVViewStyle.h"

#include "Platform/Foundation/Exception.h"

#include <QCoreApplication>
#include <QApplication>
#include <QLabel>
#include <QThread>

#include <gtest/gtest.h>

namespace MRSwitchPanelControllerTestsFile {

using namespace sidepaneltest;

class MRSwitchPanelControllerTest : public ::testing::Test
{
public:
    // Asking for the view loads it, and the switch bar and the content area are there for the
    // tests after that. A controller whose view was not asked for fails on installing content, as
    // a later test shows.
    void SetUp() override { panel.view(); }

    TestSwitch panel;
};

} // namespace MRSwitchPanelControllerTestsFile

using namespace MRSwitchPanelControllerTestsFile;

TEST_F(MRSwitchPanelControllerTest, TheSwitchBarIsStyledOnceTheViewHasLoaded)
{
    HVBackgroundView *bar = panel.switchBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->gradientType(), 1u);
    EXPECT_EQ(bar->borderColor(), HVViewStyle::sharedDefaultStyle()->paneFrameColor());
    EXPECT_EQ(bar->borderWidth(), 1.0);
    EXPECT_EQ(bar->borderEdges(), 40u); // top and bottom
}

TEST_F(MRSwitchPanelControllerTest, AButtonSwitchesToThePanelOfItsTag)
{
    struct Case
    {
        int button;
        bool allowed;
        QStringList log;
        unsigned long index;
    };
    for (const Case &c : {
             // Another panel, allowed: installed, then the buttons follow.
             Case{1, true, {"can 1", "install 1", "update 1"}, 1},
             // The panel already shown: nothing is installed nor asked.
             Case{0, true, {"update 0"}, 0},
             // Refused: the buttons are put back to the panel still shown.
             Case{1, false, {"can 1", "update 0"}, 0},
         }) {
        // Each round starts from panel 0, because the first case leaves panel 1 shown and the
        // second would then ask for a real switch.
        panel.setCurrentPanelIndex(0);
        panel.allowsSwitch = c.allowed;
        // Cleared after the reset above, so that whatever the reset logs does not count for the
        // case.
        panel.log.clear();
        panel.togglePanelView(panel.buttons.at(c.button));
        EXPECT_EQ(panel.log, c.log) << c.button << " " << c.allowed;
        EXPECT_EQ(panel.currentPanelIndex(), c.index) << c.button << " " << c.allowed;
    }
}

TEST_F(MRSwitchPanelControllerTest, TheContentAreaShowsOneViewAtATimeFillingIt)
{
    QLabel first(QStringLiteral("first"));
    QLabel second(QStringLiteral("second"));
    panel.installContentView(&first);
    panel.installContentView(&second);
    const auto shown = panel.contentArea()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(shown, QList<QWidget *>{&second});
    EXPECT_EQ(second.geometry(), panel.contentArea()->rect());
    EXPECT_EQ(first.parentWidget(), nullptr);

    // A view installed before the pane is laid out keeps filling the area as it grows.
    panel.contentArea()->window()->show();
    panel.contentArea()->setFixedSize(320, 420);
    // Layout work may be posted as events, so they are run before the geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(second.geometry(), QRect(0, 0, 320, 420));

    panel.clearContentView();
    EXPECT_TRUE(panel.contentArea()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty());
}

TEST_F(MRSwitchPanelControllerTest, InstallingWithoutAContentAreaIsAFailedExpectation)
{
    MRSwitchPanelController bare;
    QLabel view;
    EXPECT_THROW(bare.installContentView(&view), platform::InternalInconsistencyException);
}

TEST_F(MRSwitchPanelControllerTest, TheCrossFadeTakesTheOldViewAwayWhenItEnds)
{
    auto *oldView = new QLabel(QStringLiteral("old"), panel.contentArea());
    auto *newView = new QLabel(QStringLiteral("new"), panel.contentArea());
    panel.animateFromView(oldView, newView);
    EXPECT_TRUE(panel.isAnimating());
    EXPECT_EQ(oldView->parentWidget(), panel.contentArea());

    // Stopping ends it as finishing does.
    panel.animateFromView(nullptr, nullptr);
    // The old view has no parent now, so nothing else deletes it and the test must do so; the new
    // one stays a child of the area.
    EXPECT_EQ(oldView->parentWidget(), nullptr);
    EXPECT_EQ(newView->parentWidget(), panel.contentArea());
    delete oldView;

    // Left to run, the fade ends by itself.
    auto *second = new QLabel(QStringLiteral("second"), panel.contentArea());
    panel.animateFromView(newView, second);
    // The bound keeps a fade that does not end from hanging the test: 200 rounds of at least 5 ms
    // give it a second or more.
    for (int i = 0; i < 200 && panel.isAnimating(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    EXPECT_FALSE(panel.isAnimating());
    EXPECT_EQ(newView->parentWidget(), nullptr);
    delete newView;
}

TEST(MRSwitchPanelControllerClosingTest, ClosingTellsTheDocumentOnce)
{
    const auto factory = std::make_shared<sidepaneldoubles::PanelFactoryDouble>();
    MRSidePanelFactory::setFactory(factory);
    {
        // Declared before the panel, so the panel is destroyed first, while its document still
        // exists. Both go at the end of the block, before the factory is taken away.
        DocumentFixture fixture;
        TestSwitch panel;
        panel.setDocument(fixture.document.get());
        panel.view();
        panel.open(nullptr);
        EXPECT_FALSE(panel.isClosed());

        // A close by the user brings back the document's sources pane.
        panel.closeView(nullptr);
        EXPECT_TRUE(panel.isClosed());
        EXPECT_EQ(panel.document(), nullptr);
        EXPECT_EQ(factory->nibNames, QStringList{DocumentSourceController::NibName});

        // The first close dropped the document, so a second one has nobody to tell and the count
        // stays 1.
        panel.closeView(nullptr);
        EXPECT_EQ(factory->nibNames.size(), 1);
    }
    MRSidePanelFactory::setFactory(nullptr);
}
