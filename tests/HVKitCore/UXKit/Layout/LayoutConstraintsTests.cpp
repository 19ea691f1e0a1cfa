/*
 * Tests the helper functions that build constraints between a view and its superview, first as
 * plain objects and then by solving them. Building needs a superview and leaves the constraints
 * inactive, so the solving tests add the view, create, activate and only then lay out. Fixed size
 * hints make the frames predictable. Both kinds of test depend on the order left, right, top,
 * bottom in the returned list.
 */
#include "KOVStackLayoutFactory.h"
#include "View+LayoutConstraints.h"

#include "Platform/AppKit/ConstraintLayout.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace LayoutConstraints;
using platform::LayoutAttribute;
using platform::LayoutRelation;

namespace LayoutConstraintsTestsDetail {

// A widget with a fixed size hint, so solved sizes are predictable.
class HintWidget : public QWidget
{
public:
    explicit HintWidget(QSize hint, QWidget *parent = nullptr) : QWidget(parent), _hint(hint) {}
    QSize sizeHint() const override { return _hint; }

private:
    QSize _hint;
};

// Solves the container at the given size and returns the child's frame. Resizing alone would not
// do it, as the container isn't shown. Without a constraint layout the child's frame comes back
// unchanged.
QRect layOut(QWidget *container, QWidget *child, QSize size)
{
    container->resize(size);
    auto *layout = qobject_cast<platform::ConstraintLayout *>(container->layout());
    if (!layout)
        return child->geometry();
    layout->setGeometry(QRect(QPoint(0, 0), size));
    return child->geometry();
}

} // namespace LayoutConstraintsTestsDetail

using namespace LayoutConstraintsTestsDetail;

TEST(LayoutConstraints, FillOrderRelationsAndInsets)
{
    QWidget container;
    auto *view = new QWidget(&container);
    // The insets run top, left, bottom, right, so the left constant is 20 and the right one 40.
    // The last argument makes the bottom and left edges flexible, which turns their equalities
    // into inequalities.
    const auto constraints = createConstraintsToFillSuperviewWithEdgeInsets(view, UXEdgeInsets{10, 20, 30, 40},
        UXRectEdgeAll, UXRectEdgeBottom | UXRectEdgeLeft);
    ASSERT_EQ(constraints.size(), 4u);
    // left, right, top, bottom; the view comes first on the left and top only.
    EXPECT_EQ(constraints[0]->firstItem(), view);
    EXPECT_EQ(constraints[0]->firstAttribute(), LayoutAttribute::Left);
    EXPECT_EQ(constraints[0]->relation(), LayoutRelation::GreaterThanOrEqual);
    EXPECT_EQ(constraints[0]->constant(), 20);
    // On the right and bottom the container comes first, which keeps the constant positive: the
    // container's right edge equals the view's right edge plus 40.
    EXPECT_EQ(constraints[1]->firstItem(), &container);
    EXPECT_EQ(constraints[1]->firstAttribute(), LayoutAttribute::Right);
    EXPECT_EQ(constraints[1]->relation(), LayoutRelation::Equal);
    EXPECT_EQ(constraints[1]->constant(), 40);
    EXPECT_EQ(constraints[2]->firstAttribute(), LayoutAttribute::Top);
    EXPECT_EQ(constraints[2]->constant(), 10);
    EXPECT_EQ(constraints[3]->firstItem(), &container);
    EXPECT_EQ(constraints[3]->relation(), LayoutRelation::GreaterThanOrEqual);
    EXPECT_EQ(constraints[3]->constant(), 30);
    for (const auto &c : constraints)
        EXPECT_EQ(c->multiplier(), 1.0);
    // Building constraints has a side effect: the view's autoresizing mask is no longer
    // translated.
    EXPECT_FALSE(platform::translatesAutoresizingMaskIntoConstraints(view));
    // Built constraints do nothing until they are activated.
    EXPECT_FALSE(constraints[0]->isActive());
}

TEST(LayoutConstraints, EmptyEdgesLoneViewsAndSingleEdges)
{
    QWidget lone;
    // Without a superview there is nothing to pin to, so the list is empty, yet the autoresizing
    // translation is switched off all the same.
    EXPECT_TRUE(createConstraintsToFillSuperview(&lone).empty());
    EXPECT_FALSE(platform::translatesAutoresizingMaskIntoConstraints(&lone));
    EXPECT_EQ(createConstraintToFillSuperviewOnEdge(&lone, UXRectEdgeLeft), nullptr);

    QWidget container;
    auto *view = new QWidget(&container);
    EXPECT_TRUE(createConstraintsToFillSuperviewWithEdgeInsets(view, {}, UXRectEdgeNone, UXRectEdgeAll).empty());
    // Given two edges, the single-edge helper returns the last in build order, here the bottom.
    const auto last = createConstraintToFillSuperviewOnEdge(view, UXRectEdgeLeft | UXRectEdgeBottom);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->firstAttribute(), LayoutAttribute::Bottom);
    const auto flexible = createConstraintFlexibleToFillSuperviewOnEdge(view, UXRectEdgeRight);
    ASSERT_TRUE(flexible);
    EXPECT_EQ(flexible->firstItem(), &container);
    EXPECT_EQ(flexible->secondItem(), view);
    EXPECT_EQ(flexible->relation(), LayoutRelation::GreaterThanOrEqual);
    EXPECT_EQ(flexible->constant(), 0);

    // A minimum height is a pair: at least 30 at priority 750, and exactly 30 at the weak priority
    // 49. The second pulls the height to 30 when nothing stronger asks for more.
    const auto minimum = createConstraintsForMinimumHeight(view, 30, 750);
    ASSERT_EQ(minimum.size(), 2u);
    EXPECT_EQ(minimum[0]->relation(), LayoutRelation::GreaterThanOrEqual);
    EXPECT_EQ(minimum[0]->priority(), 750);
    EXPECT_EQ(minimum[1]->relation(), LayoutRelation::Equal);
    EXPECT_EQ(minimum[1]->priority(), 49);
    EXPECT_EQ(minimum[1]->constant(), 30);

    // An empty list and a list without a match both give null; otherwise the first match is
    // returned, so callers have to check before using it.
    EXPECT_EQ(selectConstraintWithFirstAttribute({}, LayoutAttribute::Top), nullptr);
    EXPECT_EQ(selectConstraintWithFirstAttribute(minimum, LayoutAttribute::Width), nullptr);
    EXPECT_EQ(selectConstraintWithFirstAttribute(minimum, LayoutAttribute::Height), minimum[0]);
}

TEST(LayoutConstraints, SolvedFrames)
{
    struct Case
    {
        const char *name;
        UXEdgeInsets insets;
        UXRectEdge flexible;
        QSize hint;
        QRect expected;
    };
    // In 400x200 the first case leaves 400 - 20 - 40 = 340 by 200 - 10 - 30 = 160. With a flexible
    // left edge the right stays at 400 - 10 = 390, so a 50 wide view starts at 340. The hint of
    // 500 is cut to 160 because a flexible edge still keeps its inset as a minimum.
    const Case cases[] = {
        {"insets", {10, 20, 30, 40}, UXRectEdgeNone, {50, 50}, QRect(20, 10, 340, 160)},
        {"flexible bottom keeps hint", {10, 20, 30, 40}, UXRectEdgeBottom, {50, 50}, QRect(20, 10, 340, 50)},
        {"flexible left keeps hint at right", {0, 0, 0, 10}, UXRectEdgeLeft, {50, 50}, QRect(340, 0, 50, 200)},
        {"flexible bottom clamps a tall hint", {10, 0, 30, 0}, UXRectEdgeBottom, {50, 500}, QRect(0, 10, 400, 160)},
    };
    for (const auto &c : cases) {
        QWidget container;
        auto *view = new HintWidget(c.hint);
        // Has to come before the constraints are created: without a superview the helper would
        // return an empty list.
        addSubview(&container, view);
        platform::LayoutConstraint::activateConstraints(
            createConstraintsToFillSuperviewWithEdgeInsets(view, c.insets, c.flexible));
        EXPECT_EQ(layOut(&container, view, QSize(400, 200)), c.expected) << c.name;
    }
}

TEST(LayoutConstraints, InitialFrameAndMinimumSizes)
{
    QWidget container;
    auto *view = new HintWidget(QSize(10, 10));
    addSubviewAutoConstraintsWithInitialFrame(&container, view, QRectF(5, 7, 100, 50));
    // The initial frame wins over the 10x10 hint.
    EXPECT_EQ(layOut(&container, view, QSize(300, 300)), QRect(5, 7, 100, 50));
    // The container must reach the far corner of the frame: 5 + 100 = 105 and 7 + 50 = 57.
    EXPECT_EQ(container.layout()->sizeHint(), QSize(105, 57));

    QWidget other;
    auto *small = new HintWidget(QSize(10, 0)); // no height of its own
    addSubviewActivatingConstraints(&other, small, createConstraintsForMinimumHeight(small, 30, 750));
    // Only the top is pinned, so the height is left to the minimum pair and the hint.
    platform::LayoutConstraint::activateConstraints(createConstraintsToFillSuperviewOnEdges(small, UXRectEdgeTop));
    EXPECT_EQ(layOut(&other, small, QSize(100, 100)).height(), 30);

    auto *tall = new HintWidget(QSize(10, 80)); // its own height wins over the weak tendency
    addSubviewActivatingConstraints(&other, tall, createConstraintsForMinimumHeight(tall, 30, 750));
    // 80 already satisfies the minimum of 30, and the hint outweighs the equality at priority 49.
    EXPECT_EQ(layOut(&other, tall, QSize(100, 100)).height(), 80);
}

TEST(LayoutConstraints, AddingASubviewTwiceIsReported)
{
    QWidget container;
    // Passing the parent here already makes the view a subview, so the call below adds it a second
    // time.
    auto *view = new QWidget(&container);
    testing::internal::CaptureStderr();
    addSubviewActivatingConstraints(&container, view, {});
    const QString output = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(output.contains(QStringLiteral("#ensure failed for ![self.subviews containsObject:view]")))
        << output.toStdString();
}

TEST(LayoutConstraints, ConstantChangesAndDeactivationLayOutAgain)
{
    QWidget container;
    auto *view = new HintWidget(QSize(50, 50));
    addSubview(&container, view);
    const auto constraints = createConstraintsToFillSuperviewWithEdgeInsets(view, UXEdgeInsets{0, 10, 0, 10});
    platform::LayoutConstraint::activateConstraints(constraints);
    // The left and right insets of 10 leave 200 - 10 - 10 = 180.
    EXPECT_EQ(layOut(&container, view, QSize(200, 100)), QRect(10, 0, 180, 100));
    // An active constraint can be changed in place; the next layout uses the new value, so the
    // width becomes 200 - 30 - 10 = 160.
    selectConstraintWithFirstAttribute(constraints, LayoutAttribute::Left)->setConstant(30);
    EXPECT_EQ(layOut(&container, view, QSize(200, 100)), QRect(30, 0, 160, 100));
    // Index 1 relies on the build order, left before right.
    constraints[1]->setActive(false); // the right pin goes: the hint decides the width
    EXPECT_EQ(layOut(&container, view, QSize(200, 100)), QRect(30, 0, 50, 100));
    // Active constraints belong to the views: a weak pointer expires with them.
    std::weak_ptr<platform::LayoutConstraint> weak = constraints[0];
    EXPECT_FALSE(weak.expired());
}
