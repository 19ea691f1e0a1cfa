/*
 * Tests views and constraints that hide along with a master, and the collapsing of hidden views in
 * the layout. A slave registers with its master, takes over its state and then follows it; a
 * hidden constraint drops to 0 and remembers its old constant. A hidden view gives up its
 * intrinsic size only if it has a master or a text naming the dimensions, and the last test
 * follows that through to the solved positions.
 */
#include "LayoutConstraint+TBExtensions.h"
#include "TBHidingSlaveSet.h"
#include "View+TBExtensions.h"

#include "Platform/AppKit/ConstraintLayout.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>

using platform::LayoutAttribute;
using platform::LayoutConstraint;
using platform::LayoutRelation;

namespace ViewTBExtensionsTestsSupport {

// A view of a known intrinsic size.
class Sized : public QWidget
{
public:
    explicit Sized(QSize size, QWidget *parent = nullptr)
        : QWidget(parent), _size(size)
    {
    }
    QSize sizeHint() const override { return _size; }

private:
    QSize _size;
};

// A progress indicator without an intrinsic width, as the platform's are.
class WidthlessProgress : public QProgressBar
{
public:
    // A width of -1 is Qt's way of saying that the widget has no preferred width.
    QSize sizeHint() const override { return QSize(-1, 20); }
};

// Builds a width fixed by its constant alone, hence the null second item. It is not activated: the
// hiding tests read its constant and need no layout.
platform::LayoutConstraintRef widthConstraint(QWidget *view, double width)
{
    return LayoutConstraint::constraintWithItem(view, LayoutAttribute::Width, LayoutRelation::Equal, nullptr,
        LayoutAttribute::NotAnAttribute, 1.0, width);
}

} // namespace ViewTBExtensionsTestsSupport

using namespace ViewTBExtensionsTestsSupport;
using namespace TBExtensions;

TEST(ViewTBExtensionsTests, HidingTheMasterHidesItsSlavesAndShowingRestoresThem)
{
    QWidget window;
    auto *master = new QWidget(&window);
    auto *slave = new QWidget(&window);
    auto *slaveOfSlave = new QWidget(&window);
    const auto gap = widthConstraint(slave, 12);
    // These calls form a chain, master to slave to slaveOfSlave, with the constraint as a second
    // slave of the master.
    setTBHidingMasterView(slave, master);
    setTBHidingMasterView(slaveOfSlave, slave);
    setTBHidingMasterView(gap, master);
    EXPECT_EQ(TBHidingMasterView(slave), master);
    EXPECT_EQ(TBHidingMasterView(gap), master);
    ASSERT_NE(TBHidingSlaves(master), nullptr);
    // Only direct slaves count, the view and the constraint; slaveOfSlave is registered with
    // slave.
    EXPECT_EQ(TBHidingSlaves(master)->slaves().size(), 2);
    // The window isn't shown, so isVisible() would be false here. The hidden state must not be
    // confused with that.
    EXPECT_FALSE(isTBHidden(slave));

    // Hidden the platform's way, without the kit's calls: the slaves follow the master's events.
    master->hide();
    EXPECT_TRUE(isTBHidden(slave));
    EXPECT_TRUE(isTBHidden(slaveOfSlave));
    EXPECT_TRUE(isTBHidden(gap.get()));
    // A constraint has no visibility, so it hides by setting its constant to 0.
    EXPECT_EQ(gap->constant(), 0);

    // Showing the master passes down the whole chain and gives the constraint its 12 back.
    setTBHidden(master, false);
    EXPECT_FALSE(isTBHidden(master));
    EXPECT_FALSE(isTBHidden(slave));
    EXPECT_FALSE(isTBHidden(slaveOfSlave));
    EXPECT_FALSE(isTBHidden(gap.get()));
    EXPECT_EQ(gap->constant(), 12);

    // A slave that leaves its master no longer follows it.
    setTBHidingMasterView(slave, nullptr);
    master->hide();
    // With its master cleared, the view stays shown while the master hides. The constraint is the
    // one slave left.
    EXPECT_FALSE(isTBHidden(slave));
    EXPECT_EQ(TBHidingSlaves(master)->slaves().size(), 1);
}

TEST(ViewTBExtensionsTests, ASlaveTakesTheMastersStateWhenItRegistersButNotAgainForTheSameMaster)
{
    QWidget window;
    auto *master = new QWidget(&window);
    auto *slave = new QWidget(&window);
    master->hide();
    // The master is already hidden, so there is no event to follow; registering has to copy the
    // state itself.
    setTBHidingMasterView(slave, master);
    EXPECT_TRUE(isTBHidden(slave));

    // The same master again neither registers again nor syncs the state again.
    slave->show();
    // The slave was just shown by hand while its master is still hidden, so a second sync would
    // hide it again and the check below would fail.
    setTBHidingMasterView(slave, master);
    EXPECT_FALSE(isTBHidden(slave));
    EXPECT_EQ(TBHidingSlaves(master)->slaves().size(), 1);

    // A widget not shown yet, in a window not shown yet, is no hidden master.
    auto *fresh = new QWidget(&window);
    auto *follower = new QWidget(&window);
    setTBHidingMasterView(follower, fresh);
    EXPECT_FALSE(isTBHidden(follower));

    // A slave that goes away leaves the set.
    delete slave;
    // The set must drop a deleted slave, or it would keep a pointer to a destroyed widget.
    EXPECT_TRUE(TBHidingSlaves(master)->slaves().isEmpty());
}

TEST(ViewTBExtensionsTests, AConstraintRemembersItsConstantFromBeforeTheFirstHiding)
{
    QWidget window;
    auto *view = new QWidget(&window);
    const auto constraint = widthConstraint(view, 30);

    // Showing a constraint that was not hidden changes nothing and leaves no remembered constant.
    setTBHidden(constraint.get(), false);
    EXPECT_EQ(constraint->constant(), 30);
    EXPECT_FALSE(TBOriginalConstant(constraint.get()).has_value());

    setTBHidden(constraint.get(), true);
    // Changes the constant while hidden. The second hiding must not store this 5 over the
    // remembered 30, nor set the constant to 0 again; otherwise showing would bring back the wrong
    // value.
    constraint->setConstant(5);
    setTBHidden(constraint.get(), true);
    EXPECT_EQ(constraint->constant(), 5);
    EXPECT_EQ(TBOriginalConstant(constraint.get()), 30.0);
    // The remembered value lives as a dynamic property on the constraint, under this key.
    EXPECT_EQ(constraint->property(kConstraintOriginalConstantKey).toDouble(), 30.0);

    setTBHidden(constraint.get(), false);
    EXPECT_EQ(constraint->constant(), 30);
    EXPECT_FALSE(isTBHidden(constraint.get()));
    // Showing removes the stored value, so a later hiding does not start from an outdated one.
    EXPECT_FALSE(constraint->property(kConstraintOriginalConstantKey).isValid());
}

TEST(ViewTBExtensionsTests, AHiddenViewCollapsesTheDimensionsItTakesPartIn)
{
    struct Case {
        const char *name;
        // A null string means the text is not set at all.
        QString autoCollapse;
        bool withMaster;
        bool hidden;
        QSize expected;
    };
    // The cases fix three rules: a visible view keeps its 80x20, a hidden one collapses only with
    // a master or a text, and a text alone decides which dimensions go to 0. So "height" with a
    // master gives 80x0, not 0x0.
    const Case cases[] = {
        {"hidden, nothing set", QString(), false, true, QSize(80, 20)},
        {"visible with master", QString(), true, false, QSize(80, 20)},
        {"hidden with master", QString(), true, true, QSize(0, 0)},
        {"width only", QStringLiteral("width"), false, true, QSize(0, 20)},
        {"height only", QStringLiteral("height"), false, true, QSize(80, 0)},
        {"both words", QStringLiteral("width height"), false, true, QSize(0, 0)},
        // The text decides even with a master.
        {"text over master", QStringLiteral("height"), true, true, QSize(80, 0)},
        {"visible with text", QStringLiteral("width"), false, false, QSize(80, 20)},
    };
    for (const Case &c : cases) {
        QWidget window;
        auto *master = new QWidget(&window);
        auto *view = new Sized(QSize(80, 20), &window);
        if (!c.autoCollapse.isNull())
            setTBAutoCollapse(view, c.autoCollapse);
        if (c.withMaster)
            setTBHidingMasterView(view, master);
        // The view is hidden directly while its master stays shown, so having a master is enough
        // for the collapse, whatever the master's own state.
        setTBHidden(view, c.hidden);
        EXPECT_EQ(TBSwizzled_intrinsicContentSize(view), c.expected) << c.name;
        // The layout must see the same size as the extension function returns, or the collapse
        // would not reach the solved frames.
        EXPECT_EQ(platform::ConstraintLayout::intrinsicSize(view), c.expected) << c.name;
        // Shown again, the view asks for its whole size.
        setTBHidden(view, false);
        EXPECT_EQ(platform::ConstraintLayout::intrinsicSize(view), QSize(80, 20)) << c.name;
    }
}

TEST(ViewTBExtensionsTests, ControlsKeepAMissingDimension)
{
    QWidget window;
    auto *master = new QWidget(&window);
    auto *field = new QLineEdit(&window);
    auto *progress = new WidthlessProgress;
    // The class declares no constructor that takes a parent, so the parent is set afterwards.
    progress->setParent(&window);
    auto *plain = new Sized(QSize(-1, 20), &window);
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (QWidget *view : {static_cast<QWidget *>(field), static_cast<QWidget *>(progress), static_cast<QWidget *>(plain)})
        setTBHidingMasterView(view, master);
    master->hide();

    EXPECT_EQ(TBSwizzled_intrinsicContentSize(field), QSize(0, 0));
    // The progress bar keeps its missing width at -1 and loses only its height, while the plain
    // widget with the same hint goes to 0 in both.
    EXPECT_EQ(TBSwizzled_intrinsicContentSize(progress), QSize(-1, 0));
    EXPECT_EQ(TBSwizzled_intrinsicContentSize(plain), QSize(0, 0));
    EXPECT_TRUE(TBAutoLayout(field));
    EXPECT_FALSE(TBAutoLayout(plain));
}

TEST(ViewTBExtensionsTests, ACollapsedViewGivesItsSpaceToTheNextView)
{
    QWidget container;
    auto *first = new Sized(QSize(100, 20), &container);
    auto *second = new Sized(QSize(50, 20), &container);
    // Chains the views: the first starts at the container's left edge, the second 8 after the
    // first one's right edge, so its x shows the first one's solved width.
    LayoutConstraint::activateConstraints({
        LayoutConstraint::constraintWithItem(first, LayoutAttribute::Left, LayoutRelation::Equal, &container,
            LayoutAttribute::Left, 1.0, 0),
        LayoutConstraint::constraintWithItem(second, LayoutAttribute::Left, LayoutRelation::Equal, first,
            LayoutAttribute::Right, 1.0, 8),
    });
    auto *layout = platform::ConstraintLayout::forWidget(&container);
    ASSERT_NE(layout, nullptr);
    // Solves afresh on each call and reads the returned frames. The -1 for a view that isn't found
    // matches none of the expected positions.
    auto xOfSecond = [&]() {
        for (const auto &[widget, frame] : layout->solve(QRect(0, 0, 300, 40))) {
            if (widget == second)
                return frame.x();
        }
        return -1;
    };
    // 0 + 100 + 8.
    EXPECT_EQ(xOfSecond(), 108);

    setTBAutoCollapse(first, QStringLiteral("width"));
    // The text alone changes nothing while the view is shown.
    EXPECT_EQ(xOfSecond(), 108);
    setTBHidden(first, true);
    // The width is gone but the gap of 8 is a separate constant and stays: 0 + 0 + 8.
    EXPECT_EQ(xOfSecond(), 8);
    setTBHidden(first, false);
    EXPECT_EQ(xOfSecond(), 108);
}
