/*
 * Checks the background view's colour schemes, edge lines, inset border, padding, copying,
 * disposal and key-value face. Most tests set properties, render the view into an image and sample
 * single pixels, addressed y-up from the bottom left. Tests that depend on activation or
 * repainting show windows, run the event loop and count paint events through an event filter. Pure
 * colours are compared exactly, while greys and gradients are allowed a few levels of rounding.
 */
#include "HVBackgroundView.h"

#include "Color+HVLabelColor.h"

#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Graphics/Color.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>

namespace HVBackgroundViewTests {

// The view drawn over white, as its parent would show it.
QImage render(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be filled before the view is drawn over it.
    image.fill(Qt::white);
    // DrawChildren alone leaves out the widget's window background. Whatever the view does not
    // paint stays white, which the tests of scheme 7 and of disposed views rely on.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The pixel at (x, y) counted y-up from the bottom left.
QColor pixelUp(const QImage &image, int x, int y)
{
    // In an image 40 pixels high, y 0 is row 39 and y 39 is row 0.
    return image.pixelColor(x, image.height() - 1 - y);
}

bool isRed(const QColor &c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// One channel is enough, since the three are equal in a grey. White 0.91 gives 0.91 * 255, about
// 232.
int greyLevel(const QColor &c)
{
    return c.red();
}

struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the view, so counting does not suppress the painting.
        return false;
    }
};

// Runs several passes because handling one event can post another, as an update request leads to a
// paint.
void processEvents()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

TEST(HVBackgroundView, BorderWidthIsTwoForCodeAndZeroForLayoutFiles)
{
    HVBackgroundView coded(QRectF(0, 0, 10, 10));
    HVBackgroundView fromFile;
    EXPECT_EQ(coded.borderWidth(), 2.0);
    EXPECT_EQ(fromFile.borderWidth(), 0.0);
    EXPECT_FALSE(fromFile.isOpaque());
    // The name is resolved in awakeFromNib, not here. An unknown name leaves scheme 0; the known
    // one below selects scheme 1 and loads its colours.
    fromFile.setIbGradientType(QStringLiteral("Other"));
    fromFile.awakeFromNib();
    EXPECT_EQ(fromFile.gradientType(), 0u);
    fromFile.setIbGradientType(QStringLiteral("HVBackgroundViewLightGreyGradientStyle"));
    fromFile.awakeFromNib();
    EXPECT_EQ(fromFile.gradientType(), 1u);
    EXPECT_EQ(fromFile.backgroundColor(), platform::colorWithWhite(0.91, 1.0));
}

TEST(HVBackgroundView, SchemesLoadTheirColours)
{
    // Set in advance so that the table can tell two outcomes apart: magenta means the scheme
    // leaves that colour alone, while an invalid QColor means the scheme clears it.
    const QColor keep = Qt::magenta;
    struct Case
    {
        unsigned type;
        QColor gradient, background, inactive;
    };
    const QColor grey91 = platform::colorWithWhite(0.91, 1);
    const QColor rgb5 = HVLabelColor::colorWithIntegerRed(146, 159, 188, 1);
    const QColor rgb8 = HVLabelColor::colorWithIntegerRed(237, 237, 237, 1);
    const QList<Case> cases = {
        {0, QColor(), QColor(), keep},
        {1, grey91, grey91, grey91},
        {2, platform::colorWithWhite(0.59, 1), platform::colorWithWhite(0.49, 1), platform::colorWithWhite(0.82, 1)},
        {3, platform::colorWithWhite(1.0, 1), platform::colorWithWhite(0.66, 1), keep},
        {4, HVLabelColor::colorWithIntegerRed(138, 151, 172, 1), HVLabelColor::colorWithIntegerRed(158, 169, 186, 1), keep},
        {5, rgb5, HVLabelColor::colorWithIntegerRed(112, 125, 153, 1), rgb5},
        {6, keep, keep, keep},
        {7, keep, keep, keep},
        {8, rgb8, HVLabelColor::colorWithIntegerRed(242, 242, 242, 1), rgb8},
        {42, keep, keep, keep},
    };
    for (const Case &c : cases) {
        // A new view for each case, so no colours carry over. The presets must come before
        // setGradientType, which loads the scheme's colours at once. The unknown type 42 is stored
        // but changes none of them.
        HVBackgroundView view(QRectF(0, 0, 10, 10));
        view.setGradientBackgroundColor(keep);
        view.setBackgroundColor(keep);
        view.setInactiveBackgroundColor(keep);
        view.setGradientType(c.type);
        EXPECT_EQ(view.gradientType(), c.type);
        EXPECT_EQ(view.gradientBackgroundColor(), c.gradient) << c.type;
        EXPECT_EQ(view.backgroundColor(), c.background) << c.type;
        EXPECT_EQ(view.inactiveBackgroundColor(), c.inactive) << c.type;
    }
}

// Edges 40 is 8 | 32, the bottom and top lines. The classic drawing paints both, the plain drawing
// of scheme 0 only the top one.
TEST(HVBackgroundView, EdgesFortyDrawBothLinesInTheClassicAndOneInThePlainDrawing)
{
    // Made in code, so the border is 2 wide: rows 0 and 1 at the bottom, 38 and 39 at the top.
    HVBackgroundView classic(QRectF(0, 0, 60, 40));
    classic.setGradientType(1);
    classic.setBorderEdges(40);
    classic.setBorderColor(Qt::red);
    const QImage scheme1 = render(classic);
    EXPECT_TRUE(isRed(pixelUp(scheme1, 30, 0)));
    EXPECT_TRUE(isRed(pixelUp(scheme1, 30, 1)));
    EXPECT_TRUE(isRed(pixelUp(scheme1, 30, 39)));
    EXPECT_TRUE(isRed(pixelUp(scheme1, 30, 38)));
    EXPECT_NEAR(greyLevel(pixelUp(scheme1, 30, 20)), 232, 2);
    EXPECT_NEAR(greyLevel(pixelUp(scheme1, 0, 20)), 232, 2); // no side edges

    HVBackgroundView plain(QRectF(0, 0, 60, 40));
    plain.setBackgroundColor(Qt::blue);
    plain.setBorderEdges(40);
    plain.setBorderColor(Qt::red);
    const QImage scheme0 = render(plain);
    EXPECT_TRUE(isRed(pixelUp(scheme0, 30, 39)));
    EXPECT_TRUE(isRed(pixelUp(scheme0, 30, 38)));
    EXPECT_EQ(pixelUp(scheme0, 30, 0), QColor(Qt::blue));
    EXPECT_EQ(pixelUp(scheme0, 30, 20), QColor(Qt::blue));

    // Every edge bit draws its line in the classic drawing.
    classic.setBorderEdges(1 | 4 | 8 | 32);
    classic.setBorderWidth(1);
    const QImage all = render(classic);
    for (const QPoint &p : {QPoint(0, 20), QPoint(59, 20), QPoint(30, 0), QPoint(30, 39)})
        EXPECT_TRUE(isRed(pixelUp(all, p.x(), p.y()))) << p.x() << "," << p.y();
    // With width 1 the left line covers column 0 only.
    EXPECT_FALSE(isRed(pixelUp(all, 1, 20)));
}

TEST(HVBackgroundView, SchemeTwoFillsInactiveWindowsFlatAndRedrawsWhenTheWindowBecomesMain)
{
    QWidget window;
    window.resize(80, 60);
    auto *view = new HVBackgroundView(QRectF(10, 10, 60, 40), &window);
    view->setGradientType(2);
    // A second window takes the activation, so that the first one is shown but inactive.
    QWidget other;
    other.resize(20, 20);
    window.show();
    other.show();
    QApplication::setActiveWindow(&other);
    processEvents();
    // Asserted, because the pixel checks below mean nothing if the window is active.
    ASSERT_FALSE(window.isActiveWindow());
    const QImage inactive = render(*view);
    // Inactive grey 0.82 * 255 is about 209. The same level near the bottom and near the top shows
    // a flat fill.
    EXPECT_NEAR(greyLevel(pixelUp(inactive, 30, 2)), 209, 2);
    EXPECT_NEAR(greyLevel(pixelUp(inactive, 30, 37)), 209, 2);

    PaintCounter counter;
    view->installEventFilter(&counter);
    QApplication::setActiveWindow(&window);
    processEvents();
    ASSERT_TRUE(window.isActiveWindow());
    // Activation can cause paints of its own. Counting restarts here so that only the
    // notification's repaint is measured.
    counter.paints = 0;
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("NSWindowDidBecomeMainNotification"),
                                                       static_cast<const void *>(&window));
    processEvents();
    EXPECT_GE(counter.paints, 1);
    const QImage active = render(*view);
    // The gradient: grey 0.49 at the bottom, 0.59 at the top.
    EXPECT_NEAR(greyLevel(pixelUp(active, 30, 0)), 125, 3);
    EXPECT_NEAR(greyLevel(pixelUp(active, 30, 39)), 150, 3);
    EXPECT_LT(greyLevel(pixelUp(active, 30, 10)), greyLevel(pixelUp(active, 30, 30)));

    // Another window's notification does not concern the view.
    counter.paints = 0;
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("NSWindowDidResignMainNotification"),
                                                       static_cast<const void *>(&other));
    processEvents();
    EXPECT_EQ(counter.paints, 0);
    // The counter is destroyed before the window and the view it owns, so the filter is taken off
    // first.
    view->removeEventFilter(&counter);
}

TEST(HVBackgroundView, SchemeSevenShadesAStripAlongTheTopOrTheWholeRoundedOutline)
{
    HVBackgroundView view(QRectF(0, 0, 60, 40));
    view.setGradientType(7);
    // Neither blue nor green may show up in the image; they are set so that a fill would be
    // noticed.
    view.setBackgroundColor(Qt::blue);
    view.setGradientBackgroundColor(Qt::green);
    const QImage strip = render(view);
    // No gradient fill in scheme 7; the strip darkens towards the top to black at alpha 0.2.
    EXPECT_EQ(pixelUp(strip, 30, 20), QColor(Qt::white));
    // Row 31 is still white, so the shading shows only in the top eight rows.
    EXPECT_EQ(pixelUp(strip, 30, 31), QColor(Qt::white));
    // Black at alpha 0.2 over white gives 255 * 0.8 = 204. The centre of the top row lies just
    // short of the gradient's end, hence slightly lighter.
    EXPECT_NEAR(greyLevel(pixelUp(strip, 30, 39)), 206, 4);
    EXPECT_LT(greyLevel(pixelUp(strip, 30, 38)), greyLevel(pixelUp(strip, 30, 33)));

    view.setCornerRadius(6);
    const QImage rounded = render(view);
    // With a corner radius the gradient spans the whole height. Halfway up the alpha is about 0.1,
    // and 255 * 0.9 is about 230.
    EXPECT_NEAR(greyLevel(pixelUp(rounded, 30, 20)), 230, 4);
    EXPECT_LT(greyLevel(pixelUp(rounded, 30, 36)), greyLevel(pixelUp(rounded, 30, 4)));
    EXPECT_EQ(pixelUp(rounded, 0, 0), QColor(Qt::white)); // outside the rounded corner
}

TEST(HVBackgroundView, AnInsetBorderSwitchesToTheClassicDrawingAndFillsTheBand)
{
    HVBackgroundView view(QRectF(0, 0, 60, 40));
    view.setBackgroundColor(Qt::blue);
    view.setInsetBorderColor(Qt::red);
    view.setInsetBorderWidth(4);
    // The band takes 4 from each side: 60 - 8 = 52 and 40 - 8 = 32.
    EXPECT_EQ(view.contentBounds(), QRectF(4, 4, 52, 32));
    const QImage image = render(view);
    // The samples take the outer and inner pixel of the band on the left, bottom and right; x 4
    // below is the first pixel inside it.
    for (const QPoint &p : {QPoint(0, 20), QPoint(3, 20), QPoint(30, 0), QPoint(30, 3), QPoint(56, 20), QPoint(59, 20)})
        EXPECT_TRUE(isRed(pixelUp(image, p.x(), p.y()))) << p.x() << "," << p.y();
    EXPECT_EQ(pixelUp(image, 4, 20), QColor(Qt::blue));
    EXPECT_EQ(pixelUp(image, 30, 20), QColor(Qt::blue));
}

TEST(HVBackgroundView, PaddingKeepsTheOnlySubviewInside)
{
    HVBackgroundView view(QRectF(0, 0, 100, 80));
    view.setContentPadding(5);
    auto *child = new QWidget(&view);
    child->setGeometry(0, 0, 10, 10);
    view.setFrame(QRectF(0, 0, 120, 90));
    // The child fills the view less 5 on each side: 120 - 10 = 110 and 90 - 10 = 80.
    EXPECT_EQ(child->geometry(), QRect(5, 5, 110, 80));
    // Resized by Qt (a layout, the window) as well.
    view.show();
    // The view is shown first because Qt holds back the resize event of a hidden widget until it
    // is shown.
    view.resize(60, 50);
    EXPECT_EQ(child->geometry(), QRect(5, 5, 50, 40));

    auto *second = new QWidget(&view);
    second->setGeometry(1, 2, 3, 4);
    view.setFrame(QRectF(0, 0, 200, 100));
    // With two subviews the padding is not applied, so the first keeps its geometry from the last
    // resize and the second is not moved.
    EXPECT_EQ(child->geometry(), QRect(5, 5, 50, 40));
    EXPECT_EQ(second->geometry(), QRect(1, 2, 3, 4));
}

TEST(HVBackgroundView, CopiesKeepTheSchemeAndTheCustomColours)
{
    HVBackgroundView view(QRectF(3, 4, 50, 20));
    view.setGradientType(4);
    // Set after the scheme, which would otherwise overwrite it. The copy must likewise end up with
    // red and not with scheme 4's own background.
    view.setBackgroundColor(Qt::red);
    view.setBorderEdges(8);
    view.setBorderWidth(3);
    view.setCornerRadius(2);
    view.setBorderColor(Qt::green);
    view.setInsetBorderColor(Qt::blue);
    view.setContentPadding(7);
    view.setInactiveBackgroundColor(Qt::yellow);
    // The caller owns the copy. Inset border colour, inactive colour and padding are not carried
    // over, as the last checks show.
    std::unique_ptr<HVBackgroundView> copy(view.copy());
    EXPECT_EQ(copy->geometry(), QRect(3, 4, 50, 20));
    EXPECT_EQ(copy->gradientType(), 4u);
    EXPECT_EQ(copy->backgroundColor(), QColor(Qt::red));
    EXPECT_EQ(copy->gradientBackgroundColor(), HVLabelColor::colorWithIntegerRed(138, 151, 172, 1));
    EXPECT_EQ(copy->borderEdges(), 8u);
    EXPECT_EQ(copy->borderWidth(), 3);
    EXPECT_EQ(copy->cornerRadius(), 2);
    EXPECT_EQ(copy->borderColor(), QColor(Qt::green));
    EXPECT_FALSE(copy->insetBorderColor().isValid());
    EXPECT_FALSE(copy->inactiveBackgroundColor().isValid());
    EXPECT_EQ(copy->contentPadding(), 0);

    HVBackgroundViewActionAreaGradient area(QRectF(0, 0, 30, 20));
    std::unique_ptr<HVBackgroundView> areaCopy(area.copy());
    // A copy keeps the subclass and is not reduced to a plain background view.
    EXPECT_NE(dynamic_cast<HVBackgroundViewActionAreaGradient *>(areaCopy.get()), nullptr);
}

TEST(HVBackgroundView, ActionAreaLook)
{
    HVBackgroundViewActionAreaGradient area(QRectF(0, 0, 60, 30));
    EXPECT_EQ(area.gradientType(), 0u);
    EXPECT_EQ(area.backgroundColor(), platform::colorWithWhite(0.9, 1));
    // Both edge bits are set, but scheme 0 uses the plain drawing, so only the top line appears:
    // 0.81 * 255 is about 207. The bottom row shows the background, 0.9 * 255, about 230.
    EXPECT_EQ(area.borderEdges(), 40u);
    EXPECT_EQ(area.borderColor(), platform::colorWithWhite(0.81, 1));
    EXPECT_EQ(area.borderWidth(), 1.0);
    const QImage image = render(area);
    EXPECT_NEAR(greyLevel(pixelUp(image, 30, 29)), 207, 2); // the top line, plain drawing
    EXPECT_NEAR(greyLevel(pixelUp(image, 30, 0)), 230, 2);
}

TEST(HVBackgroundView, DisposedViewsDrawNothingAndNeedsDisplayAlwaysMarks)
{
    QWidget window;
    window.resize(80, 60);
    auto *view = new HVBackgroundView(QRectF(0, 0, 60, 40), &window);
    view->setBackgroundColor(Qt::blue);
    window.show();
    processEvents();
    PaintCounter counter;
    view->installEventFilter(&counter);
    // Passing false still schedules a repaint. The earlier processEvents has already handled the
    // paint caused by showing the window.
    view->setNeedsDisplay(false);
    processEvents();
    EXPECT_GE(counter.paints, 1);
    view->removeEventFilter(&counter);

    // The address in the middle differs from run to run, so only the two ends of the text are
    // compared.
    EXPECT_TRUE(view->description().endsWith(QStringLiteral(" {{0, 0}, {60, 40}}")));
    EXPECT_TRUE(view->description().startsWith(QStringLiteral("<HVBackgroundView: 0x")));

    view->setGradientType(3);
    view->setBorderColor(Qt::red);
    // Disposing clears the colours but does not delete the widget, which can still be rendered and
    // stays with its parent window.
    view->dispose();
    EXPECT_TRUE(view->isDisposed());
    EXPECT_FALSE(view->backgroundColor().isValid());
    EXPECT_FALSE(view->gradientBackgroundColor().isValid());
    EXPECT_FALSE(view->borderColor().isValid());
    EXPECT_FALSE(view->inactiveBackgroundColor().isValid());
    const QImage image = render(*view);
    EXPECT_EQ(pixelUp(image, 30, 20), QColor(Qt::white));
    EXPECT_EQ(pixelUp(image, 0, 0), QColor(Qt::white));
}

} // namespace HVBackgroundViewTests

namespace HVBackgroundViewTests {

TEST(HVBackgroundView, ItsFaceAnswersSetsAndTellsOfItsKeys)
{
    HVBackgroundView view(QRectF(0, 0, 20, 20));
    const std::shared_ptr<HVViewObjectFace> face = view.face();
    EXPECT_EQ(face->valueForKey(QStringLiteral("borderWidth")).toDouble(), 2.0);
    QStringList heard;
    auto token = face->observe(QStringLiteral("cornerRadius"), 0,
                               [&](platform::Object *, const platform::KeyValueChange &) { heard.append("radius"); });
    auto gradientToken = face->observe(QStringLiteral("gradientType"), 0,
                                       [&](platform::Object *, const platform::KeyValueChange &) { heard.append("type"); });
    // One change goes through the view and the next through the face. Observers hear each exactly
    // once, and setting the type through the face also loads the scheme's background, 0.66 for
    // scheme 3.
    view.setCornerRadius(4);
    face->setValueForKey(3u, QStringLiteral("gradientType"));
    EXPECT_EQ(view.cornerRadius(), 4);
    EXPECT_EQ(view.gradientType(), 3u);
    EXPECT_EQ(view.backgroundColor(), platform::colorWithWhite(0.66, 1));
    EXPECT_EQ(heard, (QStringList{"radius", "type"}));
    EXPECT_FALSE(face->isDisposed());
    view.dispose();
    EXPECT_TRUE(face->isDisposed());
}

TEST(HVBackgroundView, ItsFaceOutlivesTheViewAndAnswersNothing)
{
    // Declared outside the block so that the face is still held after the view has been destroyed.
    std::shared_ptr<HVViewObjectFace> face;
    {
        HVBackgroundView view(QRectF(0, 0, 20, 20));
        face = view.face();
    }
    EXPECT_TRUE(face->isDisposed());
    EXPECT_FALSE(face->valueForKey(QStringLiteral("borderWidth")).isValid());
    // Nothing is checked afterwards; the point is that a write to a face without a view returns
    // normally.
    face->setValueForKey(1.0, QStringLiteral("borderWidth"));
}

} // namespace HVBackgroundViewTests
