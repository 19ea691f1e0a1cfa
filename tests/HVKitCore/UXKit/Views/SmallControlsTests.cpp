#include "Font+UXFont.h"
#include "UXFrameView.h"
#include "UXIconButton.h"
#include "UXImageFrame.h"
#include "UXLabel.h"
#include "UXShapeFrame.h"
#include "UXTextFrame.h"
#include "UXViewStyle.h"

#include "HVPopupButton.h"

#include "TestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

using moraveltest::runMainLoopFor;

namespace SmallControlsTestsSupport {

QFont dejaVu(int pixels)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    return font;
}

QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The rows of the image that hold a pixel darker than mid grey.
std::pair<int, int> inkRows(const QImage &image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0)
                    first = y;
                last = y;
            }
    return {first, last};
}

class SubStyle : public UXViewStyle
{
};

} // namespace SmallControlsTestsSupport

using namespace SmallControlsTestsSupport;

TEST(SmallControlsTests, LabelSizes)
{
    UXLabel label;
    label.setFont(dejaVu(13));
    label.setText(QStringLiteral("A label that is rather long"));
    // More than one line, or any number: no intrinsic size.
    EXPECT_EQ(label.intrinsicContentSize(), QSizeF(UXLabel::NoIntrinsicMetric, UXLabel::NoIntrinsicMetric));

    label.setNumberOfLines(1);
    const QSizeF oneLine = label.intrinsicContentSize();
    UXTextFrame reference;
    reference.setFont(dejaVu(13));
    reference.setIsOneLine(true);
    reference.setText(label.text());
    EXPECT_EQ(oneLine, reference.intrinsicContentSize());
    EXPECT_GT(oneLine.width(), 100);
    EXPECT_TRUE(label.textFrame().isOneLine());
    EXPECT_EQ(label.textFrame().lineTruncatingMode(), 4u);
    EXPECT_EQ(label.sizeHint(), QSize(int(std::ceil(oneLine.width())), int(std::ceil(oneLine.height()))));

    // Wrapped at a narrow width the text takes more lines.
    label.setNumberOfLines(0);
    const QSizeF wide = label.fittingSizeForWidth(1000);
    const QSizeF narrow = label.fittingSizeForWidth(60);
    EXPECT_EQ(label.textFrame().lineTruncatingMode(), 0u);
    EXPECT_LE(narrow.width(), 60);
    EXPECT_GE(narrow.height(), 3 * wide.height());

    // Setters only store: the frame takes the settings at the next update.
    label.setText(QStringLiteral("other"));
    EXPECT_NE(label.textFrame().text(), QStringLiteral("other"));
    label.updateTextFrame();
    EXPECT_EQ(label.textFrame().text(), QStringLiteral("other"));
}

TEST(SmallControlsTests, AttributedTextWinsAndTheTextIsDrawnUpright)
{
    UXLabel label;
    label.resize(200, 40);
    label.setFont(dejaVu(20));
    label.setTextColor(Qt::black);
    label.setNumberOfLines(1);
    label.setText(QStringLiteral("plain"));
    platform::AttributedString attributed(QStringLiteral("attributed text"));
    label.setAttributedText(attributed);
    label.updateTextFrame();
    EXPECT_TRUE(label.textFrame().text().isEmpty());
    EXPECT_TRUE(label.textFrame().attributedText().has_value());

    // Centred vertically in the y-up view; the glyphs' ink lies near the middle.
    label.setAttributedText(std::nullopt);
    label.setText(QStringLiteral("Tg"));
    const QImage image = render(label);
    const auto [top, bottom] = inkRows(image);
    ASSERT_GE(top, 0);
    EXPECT_NEAR((top + bottom) / 2.0, 20, 4);
    // Upright: the "T" bar is at the top of the ink, so the top ink row is wider than the bottom.
    auto inkCount = [&](int y) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 128;
        return count;
    };
    EXPECT_GT(inkCount(top), 6);
}

// A one-line label narrower than its text shows the text truncated at the tail, just as the
// truncated text itself is drawn.
TEST(SmallControlsTests, OneLineLabelTruncatesAtTheTail)
{
    const QString text = QStringLiteral("A label text much longer than the label");
    auto labelShowing = [](const QString &shown) {
        auto label = std::make_unique<UXLabel>();
        label->resize(120, 24);
        label->setFont(dejaVu(13));
        label->setTextColor(Qt::black);
        label->setNumberOfLines(1);
        label->setText(shown);
        return label;
    };
    const QString truncated = QFontMetricsF(dejaVu(13)).elidedText(text, Qt::ElideRight, 120);
    ASSERT_TRUE(truncated.endsWith(QChar(0x2026)));
    EXPECT_EQ(render(*labelShowing(text)), render(*labelShowing(truncated)));
}

TEST(SmallControlsTests, IconButtonSizes)
{
    UXIconButton button;
    EXPECT_EQ(button.intrinsicContentSize(), QSizeF(22, 22));
    for (auto size : {UXIconButtonCell::ControlSizeSmall, UXIconButtonCell::ControlSizeMini}) {
        button.setControlSize(size);
        EXPECT_EQ(button.intrinsicContentSize(), QSizeF(18, 18));
        EXPECT_EQ(button.size(), QSize(18, 18));
    }
    EXPECT_EQ(button.alignmentRectInsets(), QMargins(2, 2, 2, 2));
    button.setFrameCenter(QPointF(50, 40));
    EXPECT_EQ(button.geometry(), QRect(41, 31, 18, 18));
    EXPECT_EQ(button.frameCenter(), QPointF(50, 40));

    EXPECT_DOUBLE_EQ(UXIconButtonCell::tintWhiteForState(false, true), 0.4);
    EXPECT_DOUBLE_EQ(UXIconButtonCell::tintWhiteForState(true, true), 0.1);
    EXPECT_DOUBLE_EQ(UXIconButtonCell::tintWhiteForState(true, false), 0.2);

    // The icon is drawn in the tint, whatever its own colour.
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::red);
    button.setControlSize(UXIconButtonCell::ControlSizeRegular);
    button.setImage(icon);
    const QImage image = render(button);
    EXPECT_EQ(image.pixelColor(11, 11), QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    button.setEnabled(false);
    EXPECT_EQ(render(button).pixelColor(11, 11), QColor::fromRgbF(0.4f, 0.4f, 0.4f));
}

TEST(SmallControlsTests, FrameViewEdgesAndInsets)
{
    const struct
    {
        unsigned borderEdges;
        unsigned shapeEdges;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 4}, {8, 2}, {16, 8}, {30, 15}, {31, 15}};
    for (const auto &c : cases)
        EXPECT_EQ(UXFrameView::shapeEdgesForBorderEdges(c.borderEdges), c.shapeEdges) << c.borderEdges;

    UXFrameView view(QRectF(0, 0, 40, 30));
    EXPECT_DOUBLE_EQ(view.borderWidth(), 1.0);
    EXPECT_EQ(view.borderColor(), UXFrameView::defaultGridColor());
    EXPECT_NEAR(view.borderColor().alphaF(), 0.9, 0.001);
    view.setBorderWidth(3);
    EXPECT_EQ(view.drawingRect(), QRectF(3, 3, 34, 24));
    EXPECT_EQ(view.alignmentRectInsets(), QMargins(3, 3, 3, 3));
}

// The frame draws through its shape frame into the drawing rectangle (the bounds less the border
// width): the fill covers it, each band lies inside it along its edge, and the margin stays clear.
TEST(SmallControlsTests, FrameViewBordersByEdgeBits)
{
    const struct
    {
        unsigned edges;
        bool flipped;
        QPoint border; // a pixel of the band, on screen
        QPoint fill;   // the pixel just inside the band
    } cases[] = {
        {UXFrameView::BorderEdgeTop, false, {20, 2}, {20, 4}},
        {UXFrameView::BorderEdgeTop, true, {20, 27}, {20, 25}},
        {UXFrameView::BorderEdgeBottom, false, {20, 27}, {20, 25}},
        {UXFrameView::BorderEdgeBottom, true, {20, 2}, {20, 4}},
        {UXFrameView::BorderEdgeLeft, false, {2, 15}, {4, 15}},
        {UXFrameView::BorderEdgeLeft, true, {3, 15}, {4, 15}},
        {UXFrameView::BorderEdgeRight, false, {37, 15}, {35, 15}},
        {UXFrameView::BorderEdgeTop | UXFrameView::BorderEdgeRight, false, {36, 27}, {34, 25}},
    };
    for (const auto &c : cases) {
        UXFrameView view(QRectF(0, 0, 40, 30));
        view.setBorderWidth(2);
        view.setBorderColor(Qt::black);
        view.setBackgroundColor(Qt::green);
        view.setBorderEdges(c.edges);
        view.setFlipped(c.flipped);
        const QImage image = render(view);
        EXPECT_EQ(image.pixelColor(c.border), QColor(Qt::black)) << c.edges << " " << c.flipped;
        EXPECT_EQ(image.pixelColor(c.fill), QColor(Qt::green)) << c.edges << " " << c.flipped;
        for (const QPoint margin : {QPoint(20, 0), QPoint(20, 29), QPoint(0, 15), QPoint(39, 15)})
            EXPECT_EQ(image.pixelColor(margin), QColor(Qt::white)) << c.edges << " " << margin.x() << "," << margin.y();
    }

    // Changes after a drawing reach the next one: a wider border moves the drawing rectangle.
    UXFrameView view(QRectF(0, 0, 40, 30));
    view.setBorderColor(Qt::black);
    view.setBackgroundColor(Qt::green);
    view.setBorderEdges(UXFrameView::BorderEdgeTop);
    view.setBorderWidth(2);
    render(view);
    ASSERT_NE(view.shapeFrame(), nullptr);
    EXPECT_EQ(view.shapeFrame()->fillColor(), QColor(Qt::green));
    view.setBorderWidth(4);
    QImage image = render(view);
    EXPECT_EQ(image.pixelColor(20, 3), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(20, 6), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(20, 8), QColor(Qt::green));

    // Rounded: the band runs all around, half outside the drawing rectangle, whatever the edges.
    view.setBorderWidth(2);
    view.setBorderRadius(5);
    image = render(view);
    EXPECT_EQ(image.pixelColor(20, 1), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(20, 28), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(1, 15), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(20, 15), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));

    // Disposing the shape frame drops it; the next drawing makes another.
    view.invalidatePath();
    EXPECT_EQ(view.shapeFrame(), nullptr);
    render(view);
    EXPECT_NE(view.shapeFrame(), nullptr);
}

TEST(SmallControlsTests, IconButtonInstallsItsCellAndDrawsThroughAnImageFrame)
{
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::red);
    UXIconButton button;
    button.setImage(icon);
    EXPECT_FALSE(button.hasIconCell());
    // The cell takes over what the button held.
    ASSERT_NE(button.iconCell(), nullptr);
    EXPECT_TRUE(button.hasIconCell());
    EXPECT_EQ(button.iconCell()->image(), icon);
    EXPECT_EQ(button.iconCell()->imageFrame(), nullptr);
    EXPECT_FALSE(button.isOpaque());

    button.sizeToFit();
    render(button);
    UXImageFrame *frame = button.iconCell()->imageFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->canvasSize(), QSizeF(22, 22));
    EXPECT_EQ(frame->style(), unsigned(UXImageFrameStyleTinted));
    EXPECT_TRUE(frame->hasCachedBitmap());

    // A smaller control size gives a smaller canvas, so the icon is not cut off.
    button.setControlSize(UXIconButtonCell::ControlSizeSmall);
    const QImage small = render(button);
    EXPECT_EQ(frame->canvasSize(), QSizeF(18, 18));
    EXPECT_EQ(small.pixelColor(0, 0), QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    EXPECT_EQ(small.pixelColor(17, 17), QColor::fromRgbF(0.2f, 0.2f, 0.2f));

    // Moving into a window makes it an icon-only button again.
    QWidget window;
    button.setText(QStringLiteral("title"));
    button.setParent(&window);
    EXPECT_TRUE(button.text().isEmpty());
    button.setParent(nullptr);
}

// The icon's bitmap is made at the device's resolution: an edge that falls on a device pixel
// stays sharp at scale 2, where a bitmap of scale 1 drawn twice as large would blur it.
TEST(SmallControlsTests, IconButtonDrawsSharplyAtScale2)
{
    QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        QPainter painter(&icon);
        painter.fillRect(0, 0, 32, 64, Qt::black); // the left half
    }
    UXIconButton button;
    button.setImage(icon);
    button.sizeToFit();
    QImage image(44, 44, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    button.render(&image);
    // 22 points at two pixels each: the left half ends exactly at pixel 22.
    EXPECT_EQ(image.pixelColor(21, 22), QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    EXPECT_EQ(image.pixelColor(22, 22), QColor(Qt::white));
}

TEST(SmallControlsTests, LabelFontIsTheSmallSystemSize)
{
    UXLabel label;
    EXPECT_EQ(label.font().pixelSize(), 11);
    EXPECT_EQ(label.font().family(), UXFont::labelFontOfSize(11).family());
}

TEST(SmallControlsTests, TheSharedStyleIsTheFirstCallersClass)
{
    UXViewStyle *first = UXViewStyle::sharedDefaultStyleOfClass<SubStyle>();
    EXPECT_NE(dynamic_cast<SubStyle *>(first), nullptr);
    EXPECT_EQ(UXViewStyle::sharedDefaultStyle(), first);
}

TEST(SmallControlsTests, ThePopupsExtraItemNeverStaysSelected)
{
    ManualClockScope manual;
    HVPopupButton popup;
    popup.addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    popup.setCurrentIndex(1);
    QAction extra(QStringLiteral("Edit…"));
    int extraTriggered = 0;
    QObject::connect(&extra, &QAction::triggered, [&] { ++extraTriggered; });
    popup.setAdditionalItem(&extra);
    QList<int> handled;
    popup.setActionHandler([&](HVPopupButton *button, int index) {
        EXPECT_EQ(button, &popup);
        handled << index;
    });

    // Opening twice appends the separator and the item once.
    popup.menuWillOpen();
    popup.menuWillOpen();
    ASSERT_EQ(popup.count(), 5);
    EXPECT_TRUE(popup.isAdditionalItemAtIndex(4));
    EXPECT_EQ(popup.itemText(4), QStringLiteral("Edit…"));

    // Choosing the extra item: the block sees its index, the item's action runs, and 0.1 s after
    // the list closes the earlier choice is back.
    popup.setCurrentIndex(4);
    emit popup.activated(4);
    popup.menuDidClose();
    EXPECT_EQ(handled, (QList<int>{4}));
    EXPECT_EQ(extraTriggered, 1);
    EXPECT_EQ(popup.currentIndex(), 4);
    manual.clock->advance(0.05);
    runMainLoopFor(10);
    EXPECT_EQ(popup.currentIndex(), 4);
    manual.clock->advance(0.06);
    moraveltest::runMainLoopUntil([&] { return popup.currentIndex() == 1; }, 1000);
    EXPECT_EQ(popup.currentIndex(), 1);

    // Choosing any other item keeps it.
    popup.menuWillOpen();
    EXPECT_EQ(popup.count(), 5);
    popup.setCurrentIndex(2);
    emit popup.activated(2);
    popup.menuDidClose();
    manual.clock->advance(0.2);
    runMainLoopFor(20);
    EXPECT_EQ(popup.currentIndex(), 2);
    EXPECT_EQ(popup.indexOfLastSelectedItem(), 2);
    EXPECT_EQ(handled, (QList<int>{4, 2}));
    EXPECT_EQ(extraTriggered, 1);
}

TEST(SmallControlsTests, ThePopupOpensAndClosesThroughTheComboBox)
{
    ManualClockScope manual;
    HVPopupButton popup;
    popup.addItems({QStringLiteral("a"), QStringLiteral("b")});
    QAction extra(QStringLiteral("More"));
    popup.setAdditionalItem(&extra);
    popup.show();
    popup.showPopup();
    EXPECT_EQ(popup.count(), 4);
    popup.setCurrentIndex(3);
    popup.hidePopup();
    manual.clock->advance(0.1);
    moraveltest::runMainLoopUntil([&] { return popup.currentIndex() == 0; }, 1000);
    EXPECT_EQ(popup.currentIndex(), 0);
}
