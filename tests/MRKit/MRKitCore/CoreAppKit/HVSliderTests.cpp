#include "HVSlider.h"

#include <gtest/gtest.h>

#include <QWidget>

TEST(HVSlider, ShowingAHiddenSliderStartsItAgainFromZero)
{
    QWidget window;
    auto *slider = new HVSlider(&window);
    slider->setRange(0, 100);
    window.show();
    slider->setDoubleValue(40);
    EXPECT_EQ(slider->doubleValue(), 40);
    // Shown already: nothing changes.
    slider->setHidden(false);
    EXPECT_EQ(slider->doubleValue(), 40);
    slider->setHidden(true);
    EXPECT_EQ(slider->doubleValue(), 40);
    slider->setHidden(true);
    EXPECT_EQ(slider->doubleValue(), 40);
    slider->setHidden(false);
    EXPECT_EQ(slider->doubleValue(), 0);
    EXPECT_TRUE(slider->isVisible());
}

TEST(HVSlider, KnobIsWiderAndKeptInsideTheControl)
{
    HVSlider slider;
    slider.setRange(0, 100);
    slider.resize(300, 30);
    slider.show();
    HVSliderCell *cell = slider.cell();
    EXPECT_TRUE(cell->_usesCustomTrackImage());
    EXPECT_EQ(cell->knobThickness(), 100);

    // 25 added on each side of the style's knob, centred on the same point.
    slider.setValue(50);
    const QRectF knob = cell->knobRectFlipped(true);
    const QRectF styleKnob = knob.adjusted(25, 0, -25, 0);
    EXPECT_GT(styleKnob.width(), 0);
    EXPECT_NEAR(knob.center().x(), styleKnob.center().x(), 1e-9);
    const QRectF drawn = cell->knobDrawingRect(knob);
    EXPECT_DOUBLE_EQ(drawn.left(), knob.left() + 2);
    EXPECT_DOUBLE_EQ(drawn.width(), knob.width() - 4);
    EXPECT_DOUBLE_EQ(drawn.height(), knob.height() - 6);

    // At the minimum the widened knob sticks out left: drawn from x 2, narrower by that part.
    slider.setValue(0);
    const QRectF atMinimum = cell->knobRectFlipped(true);
    EXPECT_LT(atMinimum.left(), 0);
    const QRectF drawnAtMinimum = cell->knobDrawingRect(atMinimum);
    EXPECT_DOUBLE_EQ(drawnAtMinimum.left(), 2);
    EXPECT_DOUBLE_EQ(drawnAtMinimum.right(), atMinimum.right() - 2);

    // Reaching 10 past the right edge: drawn ending 2 before it.
    const QRectF pastRight(250, 0, 60, 30);
    const QRectF drawnPastRight = cell->knobDrawingRect(pastRight);
    EXPECT_DOUBLE_EQ(drawnPastRight.right(), 298);
    EXPECT_DOUBLE_EQ(drawnPastRight.left(), 252);

    // The bar grows by 1 left and right and 5 up and down.
    EXPECT_EQ(HVSliderCell::barDrawingRect(QRectF(10, 10, 100, 4), true), QRectF(9, 5, 102, 14));

    // Without a control view the bounds are empty at 0,0.
    HVSliderCell loose;
    EXPECT_TRUE(loose.knobRectFlipped(true).isNull());
    EXPECT_DOUBLE_EQ(loose.knobDrawingRect(QRectF(-20, 0, 40, 20)).left(), 2);
}
