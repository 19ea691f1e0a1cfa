/*
 * Checks the badge in three steps: the cell's geometry, its colours, and a view bound to a model's
 * number. The view passes its string to its cell, so the binding cases read the result back
 * through the view. Setting a string invalidates the intrinsic size only when the text changes.
 */
#include "BindingTestModel.h"
#include "HVBadgeView.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QWidget>

TEST(HVBadgeView, SizesToTheBadge)
{
    HVBadgeCell cell;
    // An empty string: at least 12 wide, plus 24, less the 10 of the lozenge: 26.
    const QRectF empty = cell.badgeRectInFrame(QRectF(0, 0, 100, 20));
    EXPECT_DOUBLE_EQ(empty.width(), 26);
    // The lozenge spans x 69 to 95, which leaves 5 points free at the frame's right edge.
    EXPECT_DOUBLE_EQ(empty.right(), 95);
    EXPECT_DOUBLE_EQ(empty.center().y(), 10);
    EXPECT_DOUBLE_EQ(cell.intrinsicContentSizeWithProposedSize(QSizeF(100, 4)).height(), 4);

    cell.setStringValue("12345678");
    const QSizeF wide = cell.intrinsicContentSizeWithProposedSize(QSizeF(100, 100));
    // 36 is the least width, 12 plus 24, before the lozenge's 10 comes off; eight digits must
    // exceed it.
    EXPECT_GT(wide.width(), 36);

    HVBadgeView view;
    EXPECT_EQ(view.sizeHint().width(), 36);
    view.setStringValue("7");
    EXPECT_EQ(view.intrinsicSizeInvalidations(), 1);
    view.setStringValue("7");
    EXPECT_EQ(view.intrinsicSizeInvalidations(), 1);
    EXPECT_EQ(view.cell()->stringValue(), "7");
}

TEST(HVBadgeView, ColoursFollowSelectionAndTheMainWindow)
{
    const auto visibleSelected = HVBadgeCell::colorsFor(true, true);
    EXPECT_EQ(visibleSelected.fill, QColor(Qt::white));
    const auto visible = HVBadgeCell::colorsFor(true, false);
    EXPECT_NEAR(visible.fill.redF(), 0.53, 1e-3);
    EXPECT_NEAR(visible.fill.greenF(), 0.60, 1e-3);
    EXPECT_NEAR(visible.fill.blueF(), 0.74, 1e-3);
    EXPECT_EQ(visible.text, QColor(Qt::white));
    const auto hidden = HVBadgeCell::colorsFor(false, false);
    EXPECT_EQ(hidden.text, QColor(Qt::white));
    // Selection swaps the colours: the text takes the fill of the unselected badge.
    EXPECT_EQ(HVBadgeCell::colorsFor(false, true).text, hidden.fill);

    HVBadgeCell cell;
    EXPECT_FALSE(cell.isSelected());
    cell.setBackgroundStyle(1);
    EXPECT_TRUE(cell.isSelected());
    // Back to 0, so that the highlight alone has to make the cell selected.
    cell.setBackgroundStyle(0);
    cell.setHighlighted(true);
    EXPECT_TRUE(cell.isSelected());
}

TEST(HVBadgeView, FollowsTheBoundNumberUntilUnboundOrRemoved)
{
    QWidget parent;
    auto *view = new HVBadgeView(&parent);
    auto model = bindingtest::Model::withTitle(3);
    view->bind("value", model, "title");
    EXPECT_EQ(view->stringValue(), "3");
    model->setTitle(1234);
    QLocale locale;
    // Without this option a locale may group the digits, as in 1,234.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    EXPECT_EQ(view->stringValue(), locale.toString(1234));
    model->setTitle(QVariant());
    EXPECT_EQ(view->stringValue(), "");

    // A second binding replaces the first.
    auto other = bindingtest::Model::withTitle(5);
    view->bind("value", other, "title");
    EXPECT_EQ(view->stringValue(), "5");
    model->setTitle(9);
    EXPECT_EQ(view->stringValue(), "5");

    // Any name ends it.
    view->unbind("whatever");
    EXPECT_FALSE(view->isBound());
    other->setTitle(6);
    EXPECT_EQ(view->stringValue(), "5");

    // Out of its superview it stops following; back in, it does not start again.
    view->bind("value", other, "title");
    // Binding reads the model at once: 6 was set while the view was unbound.
    EXPECT_EQ(view->stringValue(), "6");
    view->setParent(nullptr);
    EXPECT_FALSE(view->isBound());
    other->setTitle(8);
    EXPECT_EQ(view->stringValue(), "6");
    // The parent owns the view again and deletes it at the end of the test.
    view->setParent(&parent);
    other->setTitle(10);
    EXPECT_EQ(view->stringValue(), "6");
}
