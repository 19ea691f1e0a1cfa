/*
 * Tests a factory that turns a list of views, a mode per axis, margins and spacing into layout
 * constraints. Most tests configure the factory, install it in a container, which builds and
 * activates the constraints, then either solve the layout and compare frames or inspect the
 * constraints themselves. The constraint tests rely on a fixed order, horizontal before vertical.
 * Others cover replacing constraints, moving to another container, reported misuse and view
 * controllers.
 */
#include "KOVStackLayoutFactory.h"
#include "View+LayoutConstraints.h"

#include "Platform/AppKit/ConstraintLayout.h"
#include "Platform/AppKit/ViewController.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using platform::LayoutAttribute;
using platform::LayoutRelation;

namespace KOVStackLayoutFactoryTestsDetail {

// Reports a hint chosen by the test, so the solved frames can be worked out by hand.
class SizedWidget : public QWidget
{
public:
    explicit SizedWidget(QSize hint) : _hint(hint) {}
    QSize sizeHint() const override { return _hint; }

private:
    QSize _hint;
};

// Resizing a widget that isn't shown does not run its layout, so the layout is given the rectangle
// directly. A container without a layout is only resized.
void layOut(QWidget &container, QSize size)
{
    container.resize(size);
    if (container.layout())
        container.layout()->setGeometry(QRect(QPoint(0, 0), size));
}

} // namespace KOVStackLayoutFactoryTestsDetail

using namespace KOVStackLayoutFactoryTestsDetail;

// Runs each mode through a real solve in a 300x200 container. The number of expected rectangles
// also sets how many views a case creates.
TEST(KOVStackLayoutFactory, ModesSolveToFrames)
{
    struct Case
    {
        const char *name;
        // Plain unsigned values, so that a case can also pass modes the factory does not know.
        unsigned horizontal;
        unsigned vertical;
        UXEdgeInsets margins;
        UXRectEdge flexible;
        double spacing;
        std::vector<QRect> expected;
    };
    // Margins run top, left, bottom, right. In the first case the width is 300 - 6 - 8 = 286 and
    // the height 200 - 5 - 7 = 188. In the second, each view starts 4 below the last: 10 + 20 + 4
    // = 34, then 34 + 30 + 4 = 68, and the flexible bottom leaves the rest empty. Centring a 50x20
    // view gives (300 - 50) / 2 = 125 and (200 - 20) / 2 = 90.
    const Case cases[] = {
        {"sequence both axes, one view", KOVStackLayoutSequence, KOVStackLayoutSequence, {5, 6, 7, 8}, 0, 0,
            {QRect(6, 5, 286, 188)}},
        {"fill horizontally, sequence down", KOVStackLayoutFill, KOVStackLayoutSequence, {10, 10, 10, 10},
            UXRectEdgeBottom, 4, {QRect(10, 10, 280, 20), QRect(10, 34, 280, 30), QRect(10, 68, 280, 40)}},
        {"horizontal sequence spacing 8", KOVStackLayoutSequence, KOVStackLayoutFill, {}, UXRectEdgeRight, 8,
            {QRect(0, 0, 50, 200), QRect(58, 0, 60, 200), QRect(126, 0, 70, 200)}},
        {"centred on both axes", KOVStackLayoutCenter, KOVStackLayoutCenter, {}, 0, 0,
            {QRect(125, 90, 50, 20), QRect(120, 85, 60, 30), QRect(115, 80, 70, 40)}},
        {"unknown modes add nothing", 7, 9, {}, 0, 0, {QRect(0, 0, 50, 20), QRect(0, 0, 60, 30), QRect(0, 0, 70, 40)}},
    };
    for (const auto &c : cases) {
        QWidget container;
        QList<QWidget *> views;
        // The hints grow by 10 each way, 50x20, 60x30, 70x40, so mixed-up views would show in the
        // frames. The views start without a parent; installing puts them in the container, which
        // then deletes them.
        for (size_t i = 0; i < c.expected.size(); ++i)
            views.append(new SizedWidget(QSize(50 + 10 * int(i), 20 + 10 * int(i))));
        auto factory = KOVStackLayoutFactory::layoutFactoryWithViews(views);
        factory->setHorizontalLayout(c.horizontal);
        factory->setVerticalLayout(c.vertical);
        factory->setLayoutMargins(c.margins);
        factory->setFlexibleMargins(c.flexible);
        factory->setSpacing(c.spacing);
        // Comes after all the setters, because installing builds the constraints from the modes,
        // margins and spacing set so far.
        factory->installInView(&container);
        layOut(container, QSize(300, 200));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(views[qsizetype(i)]->geometry(), c.expected[i]) << c.name << " view " << i;
    }
}

TEST(KOVStackLayoutFactory, SequenceConstraintsAndCentringRelations)
{
    QWidget container;
    QList<QWidget *> views{new QWidget, new QWidget, new QWidget};
    auto factory = KOVStackLayoutFactory::layoutFactoryWithViews(views);
    factory->setHorizontalLayout(KOVStackLayoutSequence);
    factory->setVerticalLayout(KOVStackLayoutCenter);
    factory->setLayoutMargins(UXEdgeInsets{50, 15, 15, 15});
    factory->setSpacing(8);
    factory->installInView(&container);
    // The checks below go by index, so the count is asserted first and a change in the build order
    // breaks them.
    const auto constraints = factory->constraints();
    // horizontal: left of the first, two sequence links, right of the last; then 3 per view.
    ASSERT_EQ(constraints.size(), 4u + 9u);
    EXPECT_EQ(constraints[0]->firstAttribute(), LayoutAttribute::Left);
    EXPECT_EQ(constraints[1]->firstItem(), views[0]);
    EXPECT_EQ(constraints[1]->firstAttribute(), LayoutAttribute::Trailing);
    EXPECT_EQ(constraints[1]->secondItem(), views[1]);
    // The link is written from the earlier view's trailing edge to the later view, so a gap of 8
    // appears as -8: the edge lies 8 before its neighbour.
    EXPECT_EQ(constraints[1]->constant(), -8);
    EXPECT_EQ(constraints[3]->firstAttribute(), LayoutAttribute::Right);
    EXPECT_EQ(constraints[3]->secondItem(), views[2]);
    // Index 4 is the first vertical constraint, after the four horizontal ones.
    EXPECT_EQ(constraints[4]->firstAttribute(), LayoutAttribute::CenterY);
    EXPECT_EQ(constraints[4]->constant(), 15 - 50);
    EXPECT_EQ(constraints[5]->priority(), 750);
    EXPECT_EQ(constraints[5]->relation(), LayoutRelation::GreaterThanOrEqual);
    for (const auto &c : constraints)
        EXPECT_TRUE(c->isActive());
}

TEST(KOVStackLayoutFactory, MapEmptyMessageLayout)
{
    QWidget map;
    auto *message = new QLabel(QStringLiteral("No map data"));
    message->setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    auto factory = KOVStackLayoutFactory::layoutFactoryWithViews({message});
    factory->setHorizontalLayout(KOVStackLayoutCenter);
    factory->setVerticalLayout(KOVStackLayoutSequence);
    factory->setFlexibleMargins(UXRectEdgeBottom);
    factory->setLayoutMargins(UXEdgeInsets{50, 15, 15, 15});
    factory->installInView(&map);
    layOut(map, QSize(400, 300));
    // The expected frame is built from the label's own hint, so the test holds whatever the font's
    // metrics are. The flexible bottom margin lets the label keep its hinted height below the top
    // margin of 50.
    const QSize hint = message->sizeHint();
    EXPECT_EQ(message->geometry(), QRect((400 - hint.width()) / 2, 50, hint.width(), hint.height()));
    // Narrower than the text: kept inside the side margins.
    layOut(map, QSize(hint.width(), 300));
    EXPECT_EQ(message->geometry().left(), 15);
    // The container is now exactly as wide as the text, so the label shrinks by 15 on each side.
    // QRect::right() is the last column inside, hence the extra - 1.
    EXPECT_EQ(message->geometry().right(), hint.width() - 15 - 1);
}

TEST(KOVStackLayoutFactory, BaselineAlignsTexts)
{
    QWidget container;
    auto *big = new QLabel(QStringLiteral("Big"));
    big->setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    auto *small = new QLabel(QStringLiteral("small"));
    small->setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    auto factory = KOVStackLayoutFactory::layoutFactoryWithViews({big, small});
    factory->setHorizontalLayout(KOVStackLayoutSequence);
    factory->setVerticalLayout(KOVStackLayoutBaseline);
    factory->installInView(&container);
    layOut(container, QSize(300, 200));
    // The offset counts from the widget's own top, so y() is added to compare both in container
    // coordinates. Frames are whole pixels, which is why 1 is tolerated.
    const double bigBaseline = big->y() + platform::ConstraintLayout::baselineOffset(big, big->height());
    const double smallBaseline = small->y() + platform::ConstraintLayout::baselineOffset(small, small->height());
    EXPECT_NEAR(bigBaseline, smallBaseline, 1.0);
    // The first view is the one centred in the height of 200; the other follows its baseline.
    EXPECT_NEAR(big->geometry().center().y(), 100, 1);
}

TEST(KOVStackLayoutFactory, RegeneratingDeactivatingAndContainers)
{
    QWidget container;
    auto *view = new QWidget;
    auto factory = KOVStackLayoutFactory::layoutFactoryWithViews({view});
    factory->installInView(&container);
    // Holding this list keeps the old constraints readable after the factory has replaced them.
    const auto first = factory->constraints();
    ASSERT_EQ(first.size(), 4u);
    // Rebuilding switches the old set off but leaves the new one inactive until activate() is
    // called.
    factory->updateConstraints();
    for (const auto &c : first)
        EXPECT_FALSE(c->isActive());
    const auto second = factory->constraints();
    ASSERT_EQ(second.size(), 4u); // kept alive until activated
    EXPECT_FALSE(second[0]->isActive());
    factory->activate();
    EXPECT_TRUE(second[0]->isActive());

    factory->deactivate();
    EXPECT_FALSE(second[0]->isActive());
    // After deactivate() the factory builds new constraints when asked. The old ones are still
    // held in second, so a new one cannot reuse their address and the comparison means something.
    const auto fresh = factory->constraints();
    ASSERT_EQ(fresh.size(), 4u);
    EXPECT_NE(fresh[0], second[0]);

    factory->setContainerView(&container); // the same: nothing removed
    EXPECT_EQ(view->parentWidget(), &container);
    QWidget other;
    // Changing the container takes the view out of the old one without adding it to the new one.
    // It then has no parent, so the test deletes it.
    factory->setContainerView(&other);
    EXPECT_EQ(view->parentWidget(), nullptr);
    delete view;
}

TEST(KOVStackLayoutFactory, FlexibleLeftFillIsReportedButBuilt)
{
    QWidget container;
    auto *view = new QWidget;
    auto factory = KOVStackLayoutFactory::layoutFactoryWithViews({view});
    factory->setFlexibleMargins(UXRectEdgeLeft);
    // The capture surrounds just the call that should report, and reading the text ends it.
    testing::internal::CaptureStderr();
    factory->installInView(&container);
    const QString output = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(output.contains(QStringLiteral("#ensure failed for (self.flexibleMargins & UXRectEdgeLeft) == 0")));
    const auto constraints = factory->constraints();
    ASSERT_FALSE(constraints.empty());
    // The failed check is reported, not fatal: the left constraint is still built, as an
    // inequality.
    EXPECT_EQ(constraints[0]->relation(), LayoutRelation::GreaterThanOrEqual);

    // An empty list is reported by the factory call itself, so the result isn't needed.
    testing::internal::CaptureStderr();
    KOVStackLayoutFactory::layoutFactoryWithViews({});
    EXPECT_TRUE(QString::fromStdString(testing::internal::GetCapturedStderr())
                    .contains(QStringLiteral("#ensure failed for views.count > 0")));
}

TEST(KOVStackLayoutFactory, CustomConstraintsAndViewControllers)
{
    platform::ViewController host;
    platform::ViewController a;
    platform::ViewController b;
    // Declared last, so it is destroyed before the controllers whose addresses it was given.
    KOVStackLayoutFactory factory;
    factory.setViewControllers({&a, &b});
    factory.setHorizontalLayout(KOVStackLayoutSequence);
    factory.installInViewController(&host);
    EXPECT_EQ(a.view()->parentWidget(), host.view());
    EXPECT_EQ(b.view()->parentWidget(), host.view());

    auto width = LayoutConstraints::createConstraintForWidth(a.view(), 40, 1000);
    // The factory is already installed, so the added constraint becomes active at once. Replacing
    // the custom list with an empty one must switch it off again; the local reference keeps it
    // readable for that check.
    factory.addCustomConstraint(width);
    EXPECT_TRUE(width->isActive());
    factory.setCustomConstraints({});
    EXPECT_FALSE(width->isActive());
    EXPECT_TRUE(factory.customConstraints().empty());
}
