/*
 * Checks a slider's value, geometry, painting and mouse handling directly, rendering into an image
 * and sending hand-made events. The geometry, painting and pointer tests share a width of 300 and
 * a range of 0 to 100. With a knob thickness of 100 that leaves 200 pixels of travel, two for each
 * unit of value, and the expected numbers follow from this.
 */
#include "HUDSlider.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>

TEST(HUDSlider, ShowingAHiddenSliderStartsItAtZero)
{
    HUDSlider slider;
    slider.setRange(0, 100);
    slider.setValue(40);
    slider.setHidden(false);
    EXPECT_EQ(slider.value(), 40) << "showing a visible slider changes nothing";
    slider.setHidden(true);
    EXPECT_EQ(slider.value(), 40) << "hiding keeps the value";
    // A value set while hidden is kept, and hiding again does not touch it. Only the later change
    // to shown drops it to 0.
    slider.setValue(70);
    slider.setHidden(true);
    EXPECT_EQ(slider.value(), 70);
    slider.setHidden(false);
    EXPECT_EQ(slider.value(), 0);
}

TEST(HUDSlider, TheWideKnobIsClippedToTheControlAtEitherEnd)
{
    HUDSlider slider;
    slider.setRange(0, 100);
    slider.resize(300, 21);
    const HUDSliderCell *cell = slider.cell();
    EXPECT_EQ(cell->knobThickness(), 100.0);
    EXPECT_TRUE(cell->_usesCustomTrackImage());

    struct Case
    {
        int value;
        QRectF knob;    // 50 wider than the knob of thickness 100, 25 on each side
        QRectF drawn;   // inset by 1 and 3, then cut to the bounds
    };
    // At value 50 the thickness-100 knob starts at 100, so the wide one spans 75 to 225. At 0 the
    // inset knob spans -24 to 124 and loses its first 24 pixels to the bounds.
    const Case cases[] = {
        {0, {-25, 0, 150, 21}, {0, 3, 124, 15}},
        {50, {75, 0, 150, 21}, {76, 3, 148, 15}},
        {100, {175, 0, 150, 21}, {176, 3, 124, 15}},
    };
    for (const Case &c : cases) {
        slider.setValue(c.value);
        EXPECT_EQ(cell->knobRectFlipped(true), c.knob) << c.value;
        EXPECT_EQ(cell->knobDrawingRect(cell->knobRectFlipped(true)), c.drawn) << c.value;
    }
}

TEST(HUDSlider, TheBarGrowsAroundTheTrack)
{
    const QRectF track(2, 8.5, 296, 4);
    // y-down (flipped): 5 more at the top, 4 at the bottom, 1 on either side.
    EXPECT_EQ(HUDSliderCell::barDrawingRect(track, true), QRectF(1, 3.5, 298, 13));
}

TEST(HUDSlider, ADarkKnobOverALightFramedBar)
{
    HUDSlider slider;
    slider.setRange(0, 100);
    slider.resize(300, 21);
    slider.setValue(0);
    QImage image(slider.size(), QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 128));
    // DrawChildren alone leaves out the widget's window background, so the blue fill stays visible
    // beneath translucent parts.
    slider.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor knob = image.pixelColor(60, 15);
    EXPECT_LT(knob.red() + knob.green() + knob.blue(), 3 * 100) << "the knob's gradient ends in black";
    EXPECT_EQ(knob.red(), knob.blue()) << "grey, not the background";
    const QColor outline = image.pixelColor(250, 3);
    EXPECT_GT(outline.red(), 150) << "the bar's white frame";
    const QColor bar = image.pixelColor(250, 10);
    EXPECT_LT(bar.blue(), 128) << "the bar darkens what lies under it";
    EXPECT_GT(bar.blue(), 80);
}

TEST(HUDSlider, PressingMovesTheKnobCentreToThePointer)
{
    HUDSlider slider;
    slider.setRange(0, 100);
    slider.resize(300, 21);
    auto press = [&](QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, 10), slider.mapToGlobal(QPointF(x, 10)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &event);
    };
    press(QEvent::MouseButtonPress, 150, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(slider.isSliderDown());
    EXPECT_EQ(slider.value(), 50);
    press(QEvent::MouseMove, 10, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(slider.value(), 0) << "clamped at the start";
    // The value is the pointer less half the knob, over the travel: (225 - 50) / 200 gives 87.5,
    // rounded to 88.
    press(QEvent::MouseButtonRelease, 225, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(slider.isSliderDown());
    EXPECT_EQ(slider.value(), 88);
}
