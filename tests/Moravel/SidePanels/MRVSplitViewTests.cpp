/*
 * Drives a two-pane split view through saving, restoring, constraining and collapsing, and checks
 * the pane sizes that result. The fixture builds the view unshown, so a test can set a name or a
 * constraint before the first layout or after it. Saved frames pass through the standard defaults
 * under one key, as a list of rectangle strings, and the tests read and plant them there. Deferred
 * saves run on a manual clock that a test moves forward itself. The last test covers a separate
 * gradient view and its copy.
 */
#include "DefaultsFileReader.h"
#include "SidePanels/HVBackgroundViewDetailTabAreaGradient.h"
#include "SidePanels/MRVSplitView.h"

#include "HVTaskQueue.h"
#include "HVViewStyle.h"
#include "ManualClockScope.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace MRVSplitViewTestsFile {

const QString AutosaveName = QStringLiteral("MRVSplitViewTests");

// A split view of two plain panes in a window of its own, with deferred saves on the test clock
// and the autosave name's default removed before and after.
class MRVSplitViewTest : public ::testing::Test
{
protected:
    void SetUp() override { defaults().removeObjectForKey(AutosaveName); }
    void TearDown() override
    {
        // The view goes before the key is removed, so that nothing it still has to do, such as a
        // pending save, can write the key again.
        split.reset();
        defaults().removeObjectForKey(AutosaveName);
    }

    static platform::UserDefaults &defaults() { return platform::UserDefaults::standard(); }

    // Panes stacked (vertical orientation) or side by side, the split view sized but not shown.
    MRVSplitView *make(Qt::Orientation orientation, QSize size)
    {
        // Replacing the pointer destroys the view of an earlier call together with its panes, so
        // pane pointers kept from that call must not be used any more.
        split = std::make_unique<MRVSplitView>(orientation);
        first = new QWidget;
        first->setObjectName(QStringLiteral("first"));
        second = new QWidget;
        second->setObjectName(QStringLiteral("second"));
        split->addWidget(first);
        split->addWidget(second);
        split->resize(size);
        return split.get();
    }
    void show()
    {
        split->show();
        QApplication::processEvents();
    }
    int along(const QWidget *view) const
    {
        return split->orientation() == Qt::Vertical ? view->height() : view->width();
    }
    int available() const
    {
        // What the two panes share along the divider's axis: a width of 800 with a 4 pixel handle
        // leaves 796. Tests give one pane a size and expect the other to have available() minus
        // it.
        const QSize size = split->size();
        return (split->orientation() == Qt::Vertical ? size.height() : size.width()) - split->handleWidth();
    }
    void advance(double seconds)
    {
        // The clock moves first and the queue looks at it afterwards; the other way round, tasks
        // due within this step would wait for the next call.
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    }
    // Drags the divider so that the first pane ends at the position, as the user would.
    void dragDividerTo(int position)
    {
        QSplitterHandle *handle = split->handle(1);
        const bool stacked = split->orientation() == Qt::Vertical;
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        // The handle takes positions in its own coordinates, so the target is mapped from the
        // split view's. The grip is added because the handle is held at its middle: for position
        // 200 and a 4 pixel handle the mouse goes to 202, which puts the handle's near edge, and
        // with it the end of the first pane, at 200.
        const QPoint target = handle->mapFrom(split.get(), stacked ? QPoint(grip.x(), position + grip.y())
                                                                   : QPoint(position + grip.x(), grip.y()));
        QTest::mouseMove(handle, target);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, target);
    }
    QStringList stored() const { return defaults().stringArrayForKey(AutosaveName); }

    ManualClockScope clock;
    std::unique_ptr<MRVSplitView> split;
    QWidget *first = nullptr;
    QWidget *second = nullptr;
};

} // namespace MRVSplitViewTestsFile

using namespace MRVSplitViewTestsFile;

TEST(MRVSplitViewRectStrings, WriteAndReadThePlatformsForm)
{
    EXPECT_EQ(MRVSplitView::stringFromRect(QRectF(0, 251, 300, 349)), QStringLiteral("{{0, 251}, {300, 349}}"));
    // Whole numbers are written without a fraction and large ones with an exponent, so 1e7 becomes
    // 1e+07 and the reader has to accept that form too.
    EXPECT_EQ(MRVSplitView::stringFromRect(QRectF(-1.5, 0, 0.25, 1e7)), QStringLiteral("{{-1.5, 0}, {0.25, 1e+07}}"));

    const struct
    {
        const char *text;
        QRectF rect;
    } cases[] = {
        {"{{0, 251}, {300, 349}}", QRectF(0, 251, 300, 349)},
        {"{{-1.5, 0}, {0.25, 1e+07}}", QRectF(-1.5, 0, 0.25, 1e7)},
        // Missing numbers read as 0, text around them is skipped.
        {"{{10, 20}, {30}}", QRectF(10, 20, 30, 0)},
        {"", QRectF()},
        {"garbage", QRectF()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MRVSplitView::rectFromString(QString::fromUtf8(c.text)), c.rect) << c.text;
}

TEST_F(MRVSplitViewTest, SavedFramesComeBackInTheNextSplitViewOfTheName)
{
    make(Qt::Vertical, QSize(300, 600));
    split->setAutosaveName(AutosaveName);
    show();
    split->setSizes({150, available() - 150});
    split->autoSavePosition();

    const QStringList frames = stored();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(MRVSplitView::rectFromString(frames[0]), QRectF(first->geometry()));
    EXPECT_EQ(MRVSplitView::rectFromString(frames[1]), QRectF(second->geometry()));
    EXPECT_EQ(first->height(), 150);
    EXPECT_EQ(split->savedFrameStrings(), frames);
    EXPECT_EQ(split->firstHeight(), 150);
    // Another program reads the frames as the platform's rectangle strings.
    EXPECT_EQ(sidepaneltest::defaultsFileAsPythonReadsIt(QStringLiteral("'|'.join(d['%1'])").arg(AutosaveName)),
              frames.join(QLatin1Char('|')));
    EXPECT_TRUE(frames[0].startsWith(QStringLiteral("{{0, 0}, {300, 150}}"))) << frames[0].toStdString();

    make(Qt::Vertical, QSize(300, 600));
    split->setAutosaveName(AutosaveName);
    show();
    EXPECT_TRUE(split->didRestoreAutosavedPosition());
    EXPECT_EQ(first->height(), 150);
    EXPECT_EQ(second->height(), available() - 150);
}

TEST_F(MRVSplitViewTest, TheFirstLayoutGivesTheFirstPaneItsSavedSize)
{
    // Saved by a split view of another size: only the first pane's size counts.
    defaults().setObject(QVariantList{QStringLiteral("{{0, 0}, {300, 250}}"), QStringLiteral("{{0, 251}, {300, 100}}")},
                         AutosaveName);
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        SCOPED_TRACE(orientation == Qt::Vertical ? "stacked" : "side by side");
        make(orientation, QSize(600, 600));
        split->setAutosaveName(AutosaveName);
        show();
        // The saved first frame is 300 wide and 250 high; stacked panes take the height, side by
        // side ones the width. At 600 with a 4 pixel handle that leaves 346 or 296 for the second
        // pane.
        const int expected = orientation == Qt::Vertical ? 250 : 300;
        EXPECT_EQ(along(first), expected);
        EXPECT_EQ(along(second), available() - expected);
        EXPECT_EQ(split->firstWidth(), 300);
        EXPECT_EQ(split->firstHeight(), 250);
    }
}

TEST_F(MRVSplitViewTest, ANameSetOnAShownSplitViewRestoresAtOnce)
{
    defaults().setObject(QVariantList{QStringLiteral("{{0, 0}, {400, 120}}")}, AutosaveName);
    make(Qt::Vertical, QSize(400, 500));
    show();
    ASSERT_NE(first->height(), 120);
    split->setAutosaveName(AutosaveName);
    EXPECT_EQ(first->height(), 120);
    EXPECT_EQ(second->height(), available() - 120);
}

TEST_F(MRVSplitViewTest, NothingSavedRestoresNothing)
{
    make(Qt::Vertical, QSize(300, 600));
    show();
    const QList<int> before = split->sizes();
    EXPECT_FALSE(split->restoreAutosavedPosition()); // no name

    split->setAutosaveName(AutosaveName);
    EXPECT_FALSE(split->restoreAutosavedPosition()); // nothing under the name
    defaults().setObject(QVariantList(), AutosaveName);
    EXPECT_FALSE(split->restoreAutosavedPosition()); // an empty array
    EXPECT_EQ(split->sizes(), before);
}

TEST_F(MRVSplitViewTest, WithoutANameNothingIsWritten)
{
    // The whole defaults are compared and not just one key, so a write under an empty or different
    // name would show up too.
    const QVariantMap before = defaults().dictionaryRepresentation();
    make(Qt::Vertical, QSize(300, 600));
    split->setCanCollapse(true);
    show();
    dragDividerTo(200);
    split->resize(300, 700);
    split->autoSavePosition();
    QTest::mouseDClick(split->handle(1), Qt::LeftButton);
    QTest::mouseDClick(split->handle(1), Qt::LeftButton);
    // Longer than the two second delay, so a save queued by one of the steps above would have run
    // by now.
    advance(3);
    EXPECT_TRUE(split->savedFrameStrings().isEmpty());
    EXPECT_EQ(defaults().dictionaryRepresentation(), before);
}

TEST_F(MRVSplitViewTest, ResizesAreSavedTwoSecondsAfterTheLastOne)
{
    make(Qt::Horizontal, QSize(600, 300));
    split->setAutosaveName(AutosaveName);
    show();
    advance(3); // the save that showing asked for
    defaults().removeObjectForKey(AutosaveName);

    // The drags come at 0 and 1.5 seconds. The first save would be due at 2, yet at 3 nothing is
    // stored, because the second drag put it off to 3.5; the step to 3.6 brings it, with the width
    // of 250.
    dragDividerTo(200);
    advance(1.5);
    dragDividerTo(250); // moves the save
    advance(1.5);
    EXPECT_TRUE(stored().isEmpty());
    advance(0.6);
    ASSERT_EQ(stored().size(), 2);
    EXPECT_EQ(MRVSplitView::rectFromString(stored()[0]).width(), 250);

    // A pending save ends with the split view.
    dragDividerTo(300);
    split.reset();
    advance(3);
    EXPECT_EQ(MRVSplitView::rectFromString(stored()[0]).width(), 250);
}

TEST_F(MRVSplitViewTest, DraggingTheConstrainedPaneStaysInItsRange)
{
    make(Qt::Vertical, QSize(300, 800));
    // The index is looked up from the pane that is passed. The height passed, 0, is stored as
    // given but is not the limit here: the drags below stop at 200 and 500.
    split->setConstraintHeight(0, first);
    EXPECT_EQ(split->verticalConstraintIndex(), 0u);
    EXPECT_EQ(split->constraintHeight(), 0);
    show();

    const struct
    {
        int dragTo;
        int expected;
    } cases[] = {{150, 200}, {300, 300}, {650, 500}, {200, 200}, {500, 500}};
    for (const auto &c : cases) {
        dragDividerTo(c.dragTo);
        EXPECT_EQ(first->height(), c.expected) << "dragged to " << c.dragTo;
        EXPECT_EQ(second->height(), available() - c.expected) << "dragged to " << c.dragTo;
    }
}

TEST_F(MRVSplitViewTest, AWidthConstraintOnTheFirstPaneAlsoKeepsTheSecondAtItsMinimum)
{
    make(Qt::Horizontal, QSize(800, 300));
    split->setHorizontalConstraintForViewIndex(0, 200, 500);
    show();

    // The panes share 796. A first pane of 550 is cut to its maximum of 500, since the second
    // keeps 296. At 700 the second would have 96, so its minimum of 200 decides instead and the
    // first gets 796 - 200 = 596, which is above its own maximum.
    const struct
    {
        int first;
        int expected;
    } cases[] = {{100, 200}, {550, 500}, {350, 350},
                 // The second pane below the minimum takes it from the first.
                 {700, 596}};
    for (const auto &c : cases) {
        split->setSizes({c.first, available() - c.first});
        split->adjustForConstraints();
        EXPECT_EQ(first->width(), c.expected) << c.first;
    }
    // A window too narrow for both minimums: the second pane gets its minimum.
    split->resize(300, 300);
    // A width of 300 leaves 296 to share, less than two minimums of 200. The second pane wins and
    // 96 remain for the first.
    split->setSizes({250, available() - 250});
    split->adjustForConstraints();
    EXPECT_EQ(second->width(), 200);
}

TEST_F(MRVSplitViewTest, AWidthConstraintOnTheSecondPaneMovesTheDividerForIt)
{
    make(Qt::Horizontal, QSize(800, 300));
    split->setHorizontalConstraintForViewIndex(1, 200, 300);
    show();
    // A first pane of 700 leaves the second 96, which is raised to 200; one of 100 leaves it 696,
    // which is cut to 300. The first pane takes up the difference and stays at the left edge.
    split->setSizes({700, available() - 700});
    split->adjustForConstraints();
    EXPECT_EQ(second->width(), 200);
    EXPECT_EQ(first->x(), 0);
    split->setSizes({100, available() - 100});
    split->adjustForConstraints();
    EXPECT_EQ(second->width(), 300);
    EXPECT_EQ(first->width(), available() - 300);
}

TEST_F(MRVSplitViewTest, ResizingKeepsTheConstrainedPanesSize)
{
    // Stacked with a height range on the first pane; side by side with a width range on either.
    const struct
    {
        Qt::Orientation orientation;
        int constrained;
    } cases[] = {{Qt::Vertical, 0}, {Qt::Horizontal, 0}, {Qt::Horizontal, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.constrained);
        make(c.orientation, QSize(800, 800));
        if (c.orientation == Qt::Vertical)
            split->setVerticalConstraintForViewIndex(0, 200, 500);
        else
            split->setHorizontalConstraintForViewIndex(c.constrained, 200, 500);
        show();
        QWidget *held = c.constrained == 0 ? first : second;
        QWidget *other = c.constrained == 0 ? second : first;
        // The held pane starts at 300, inside its range of 200 to 500, so the limits do not act
        // and a change could come from the resizing alone. Growing from 800 to 1000 gives the
        // whole 200 to the other pane: 496 becomes 696.
        split->setSizes(c.constrained == 0 ? QList<int>{300, available() - 300} : QList<int>{available() - 300, 300});

        split->resize(1000, 1000);
        EXPECT_EQ(along(held), 300);
        EXPECT_EQ(along(other), available() - 300);
        split->resize(700, 700);
        EXPECT_EQ(along(held), 300);
        EXPECT_EQ(along(other), available() - 300);
    }
}

TEST_F(MRVSplitViewTest, ConstraintsThatCannotHoldAreFailedExpectations)
{
    make(Qt::Vertical, QSize(300, 800));
    QWidget stranger;
    EXPECT_THROW(split->setConstraintHeight(0, &stranger), platform::InternalInconsistencyException);
    // The pane is checked before the index is stored: after a widget that is not in the split view
    // it still reads NotFound.
    EXPECT_EQ(split->verticalConstraintIndex(), MRVSplitView::NotFound);

    show();
    split->setConstraintHeight(0, second);
    EXPECT_EQ(split->verticalConstraintIndex(), 1u);
    // A height constraint on the second pane is accepted when it is set; applying it is what
    // throws, so the failure appears at the adjustment and not at the setter.
    EXPECT_THROW(split->adjustForConstraints(), platform::InternalInconsistencyException);
}

TEST_F(MRVSplitViewTest, DoubleClickingTheDividerCollapsesAndRestoresTheFirstPane)
{
    for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
        SCOPED_TRACE(orientation == Qt::Vertical ? "stacked" : "side by side");
        // The frames saved in the stacked round would otherwise be restored in the side by side
        // round.
        defaults().removeObjectForKey(AutosaveName);
        make(orientation, QSize(600, 600));
        split->setAutosaveName(AutosaveName);
        split->setCanCollapse(true);
        show();
        split->setSizes({180, available() - 180});
        split->autoSavePosition();
        const QStringList saved = stored();
        // Watches the pane without owning it, so the end of the round can tell that the split view
        // deleted it.
        QPointer<QWidget> collapsed(first);

        QTest::mouseDClick(split->handle(1), Qt::LeftButton);
        ASSERT_TRUE(split->isCollapsed());
        EXPECT_EQ(split->collapsedView(), first);
        // A placeholder takes the slot of the collapsed pane at size 0, so the divider stays and
        // the other pane keeps its index.
        EXPECT_EQ(split->widget(0), split->placeholderView());
        EXPECT_EQ(split->sizes().value(0), 0);
        EXPECT_EQ(along(second), available());
        EXPECT_FALSE(first->isVisible());
        // Whatever resizes come while collapsed, the saved frames stay those of the open pane.
        split->resize(650, 650);
        advance(3);
        EXPECT_EQ(stored(), saved);

        QTest::mouseDClick(split->handle(1), Qt::LeftButton);
        EXPECT_FALSE(split->isCollapsed());
        EXPECT_EQ(split->widget(0), first);
        EXPECT_EQ(split->placeholderView(), nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(along(first), 180);
        EXPECT_EQ(along(second), available() - 180);
        split.reset();
        EXPECT_TRUE(collapsed.isNull());
    }
}

TEST_F(MRVSplitViewTest, ADoubleClickDoesNothingUnlessCollapsingIsAllowed)
{
    make(Qt::Vertical, QSize(300, 600));
    show();
    QTest::mouseDClick(split->handle(1), Qt::LeftButton);
    EXPECT_FALSE(split->isCollapsed());
    EXPECT_EQ(split->widget(0), first);
}

TEST_F(MRVSplitViewTest, ACollapsedPaneComesBackAtItsSizeWithoutAName)
{
    make(Qt::Vertical, QSize(300, 600));
    show();
    split->setSizes({220, available() - 220});
    split->collapseView(first);
    split->collapseView(second); // already collapsed: nothing
    EXPECT_EQ(split->collapsedView(), first);
    split->unCollapse();
    EXPECT_EQ(first->height(), 220);
    split->unCollapse(); // not collapsed: nothing
    EXPECT_EQ(first->height(), 220);
}

TEST_F(MRVSplitViewTest, TheSecondPaneCollapsesByRequest)
{
    make(Qt::Vertical, QSize(300, 600));
    split->setAutosaveName(AutosaveName);
    show();
    split->setSizes({250, available() - 250});
    // A direct call names the pane to collapse, where the double-click takes the first one, and it
    // works here without setCanCollapse.
    split->collapseView(second);
    EXPECT_EQ(split->widget(1), split->placeholderView());
    EXPECT_EQ(first->height(), available());
    split->unCollapse();
    EXPECT_EQ(split->widget(1), second);
    EXPECT_EQ(first->height(), 250);
    EXPECT_EQ(second->height(), available() - 250);
}

TEST_F(MRVSplitViewTest, DraggingTheDividerOpensACollapsedPane)
{
    make(Qt::Horizontal, QSize(600, 300));
    split->setAutosaveName(AutosaveName);
    split->setCanCollapse(true);
    show();
    split->setSizes({300, available() - 300});
    split->collapseView(first);
    ASSERT_TRUE(split->isCollapsed());

    // The drag itself opens the pane, and its size comes from the mouse, 120, not from the 300 it
    // had before collapsing.
    dragDividerTo(120);
    EXPECT_FALSE(split->isCollapsed());
    EXPECT_EQ(split->widget(0), first);
    EXPECT_EQ(first->width(), 120);
    EXPECT_EQ(second->width(), available() - 120);
}

TEST(HVBackgroundViewDetailTabAreaGradient, IsThePaneTitleGradientWithFramedEdges)
{
    HVBackgroundViewDetailTabAreaGradient area(QRectF(0, 0, 120, 30));
    EXPECT_EQ(area.gradientType(), 1u);
    EXPECT_EQ(area.borderColor(), HVViewStyle::sharedDefaultStyle()->paneFrameColor());
    EXPECT_EQ(area.borderEdges(), 44u); // right, bottom and top
    EXPECT_EQ(area.borderWidth(), 1.0);
    EXPECT_EQ(area.geometry(), QRect(0, 0, 120, 30));

    // The caller owns the copy, hence the unique_ptr. The cast checks that it is of the same class
    // and not a plain HVBackgroundView.
    std::unique_ptr<HVBackgroundView> copy(area.copy());
    ASSERT_NE(dynamic_cast<HVBackgroundViewDetailTabAreaGradient *>(copy.get()), nullptr);
    EXPECT_EQ(copy->borderEdges(), 44u);
}
