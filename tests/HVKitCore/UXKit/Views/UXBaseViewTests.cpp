/*
 * Checks how a base view fills its background and tells its controller about windows, and how a
 * badge is measured, coloured and drawn. Drawing is tested by painting into a transparent image
 * and reading single pixels, so an alpha of 0 means that nothing was painted there. The badge's
 * cell is mostly driven directly with a hand-made state, which keeps those tests independent of
 * which window is active. Expected widths and positions come from the font's own metrics or from
 * the cell's pill rectangle, since the installed fonts differ between machines.
 */
#include "Font+UXFont.h"
#include "UXBaseView.h"
#include "UXViewController.h"

#include "HVBadgeButton.h"
#include "HVBadgeButtonCell.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace UXBaseViewTestsSupport {

// Counts what a base view tells its controller.
class RecordingController : public UXViewController
{
public:
    // An entry is the call's name and the animated flag as 0 or 1, in order of arrival, so one
    // list comparison checks order, count and arguments.
    QStringList calls;
    void viewWillAppear(bool animated) override
    {
        UXViewController::viewWillAppear(animated);
        calls << QStringLiteral("willAppear:%1").arg(animated);
    }
    void viewWillDisappear(bool animated) override
    {
        UXViewController::viewWillDisappear(animated);
        calls << QStringLiteral("willDisappear:%1").arg(animated);
    }
};

// DrawChildren without DrawWindowBackground keeps the widget's own window background out of the
// image. With the default flags that background would be painted first, and the checks for alpha 0
// would fail.
QImage renderOverTransparent(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The frame starts at the origin and fills the image, so coordinates from pillRectInFrame with the
// same size can be used as pixel positions.
QImage renderCell(HVBadgeButtonCell &cell, const QString &title, const QSize &size,
                  const HVBadgeButtonCell::DrawingState &state)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cell.drawInteriorWithFrame(&painter, QRectF(QPointF(0, 0), QSizeF(size)), title, state);
    return image;
}

} // namespace UXBaseViewTestsSupport

using namespace UXBaseViewTestsSupport;

TEST(UXBaseViewTests, FillsExactlyItsBoundsOnlyWithABackgroundColour)
{
    QWidget holder;
    holder.resize(40, 40);
    // Covers the columns 10 to 29 and the rows 10 to 24 of the holder, which owns the view.
    auto *view = new UXBaseView(QRectF(10, 10, 20, 15), &holder);
    QImage image = renderOverTransparent(holder);
    EXPECT_EQ(image.pixelColor(15, 15).alpha(), 0);

    view->setBackgroundColor(Qt::red);
    image = renderOverTransparent(holder);
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::red));
    // The last pixel inside: 10 + 20 - 1 = 29 and 10 + 15 - 1 = 24. Together with the three just
    // outside, this catches a fill that is off by one.
    EXPECT_EQ(image.pixelColor(29, 24), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(9, 10).alpha(), 0);
    EXPECT_EQ(image.pixelColor(30, 24).alpha(), 0);
    EXPECT_EQ(image.pixelColor(29, 25).alpha(), 0);
    EXPECT_FALSE(view->isFlipped());
}

TEST(UXBaseViewTests, TellsItsDelegateWhenItEntersOrLeavesAWindow)
{
    QWidget window;
    RecordingController controller;
    auto *view = new UXBaseView;
    controller.setView(view);
    EXPECT_EQ(view->viewDelegate(), &controller);
    // Forgets whatever setting the view may have recorded, so that the lists below hold just the
    // parent changes.
    controller.calls.clear();

    // The window is never shown: gaining a parent inside it is enough to count as appearing, and
    // the notice says "not animated".
    view->setParent(&window);
    EXPECT_EQ(controller.calls, (QStringList{"willAppear:0"}));
    view->setParent(nullptr);
    EXPECT_EQ(controller.calls, (QStringList{"willAppear:0", "willDisappear:0"}));

    // Without a delegate nothing is sent (and nothing breaks).
    UXBaseView lonely;
    auto *inner = new UXBaseView(&lonely);
    inner->setParent(nullptr);
    // Both views have been taken out of their parents by now, so no parent deletes them and the
    // test has to.
    delete inner;
    delete view;
}

// The text counts as at least 12 wide. The pill adds 14 to that, the whole badge 24, and the pill
// ends 5 before the frame's right edge. No title gives 12 + 24 = 36 and 12 + 14 = 26; a text 30
// wide gives 54 and 44, with the pill running from 51 to 95.
TEST(UXBaseViewTests, BadgeSizes)
{
    HVBadgeButtonCell cell;
    const QSizeF empty = cell.intrinsicContentSizeWithProposedSize(QString(), QSizeF(100, 100));
    EXPECT_DOUBLE_EQ(empty.width(), 36);
    const QRectF emptyPill = cell.pillRectInFrame(QString(), QRectF(0, 0, 100, 30));
    EXPECT_DOUBLE_EQ(emptyPill.width(), 26);
    EXPECT_DOUBLE_EQ(emptyPill.right(), 95);

    const QString title = QStringLiteral("12345");
    const double textWidth = QFontMetricsF(HVBadgeButtonCell::badgeFont()).horizontalAdvance(title);
    // The title must exceed the minimum of 12, or the sums below would be tested against the wrong
    // branch.
    ASSERT_GT(textWidth, 12);
    EXPECT_DOUBLE_EQ(cell.intrinsicContentSizeWithProposedSize(title, QSizeF(100, 100)).width(), textWidth + 24);
    const QRectF pill = cell.pillRectInFrame(title, QRectF(0, 0, 100, 30));
    EXPECT_DOUBLE_EQ(pill.width(), textWidth + 14);
    EXPECT_DOUBLE_EQ(pill.right(), 95);
    EXPECT_DOUBLE_EQ(pill.center().y(), 15);

    // Never taller than the frame.
    EXPECT_DOUBLE_EQ(cell.pillRectInFrame(title, QRectF(0, 0, 100, 6)).height(), 6);

    HVBadgeButton button(title);
    // The widget's size hint is in whole pixels, so the cell's fractional width is rounded.
    EXPECT_EQ(button.sizeHint().width(), qRound(textWidth + 24));
}

TEST(UXBaseViewTests, BadgeColoursFollowStateAndScheme)
{
    const QColor red(0xFB, 0x47, 0x47);
    HVBadgeButtonCell cell;
    cell.setBadgeAppearance(HVBadgeButtonCell::BadgeAppearanceRed);
    // The colours are made from the scheme set at this moment, so the scheme has to be chosen
    // first.
    cell.ensureThemeColors();
    using State = HVBadgeButtonCell::DrawingState;
    // With the first flag set, the pill is red with white text, and setting either the second or
    // the third flag swaps the two colours. With no flag set the fill is grey, whatever the
    // scheme's red.
    const struct
    {
        State state;
        QColor fill;
        QColor text;
    } cases[] = {
        {{true, false, false}, red, Qt::white},
        {{true, true, false}, Qt::white, red},
        {{true, false, true}, Qt::white, red},
        {{false, false, false}, QColor(0xD6, 0xD6, 0xD6), Qt::white},
    };
    for (const auto &c : cases) {
        const auto [fill, text] = cell.colorPairForState(c.state);
        // Compared as 8-bit values: QColor's own comparison looks at 16-bit components, where a
        // colour made from fractions can differ from one that looks the same.
        EXPECT_EQ(fill.rgba(), c.fill.rgba());
        EXPECT_EQ(text.rgba(), c.text.rgba());
    }

    // The pixels: the pill's middle is its fill, its left rim next to the text too; the title
    // is drawn in the text colour.
    const QString title = QStringLiteral("88");
    const QImage visible = renderCell(cell, title, QSize(80, 24), {true, false, false});
    const QRectF pill = cell.pillRectInFrame(title, QRectF(0, 0, 80, 24));
    // The pill is wider than its title by 14, so a point 3 in from the left lies past the rim and
    // before the text.
    EXPECT_EQ(visible.pixelColor(QPoint(int(pill.left() + 3), 12)).rgba(), red.rgba());
    EXPECT_EQ(visible.pixelColor(2, 12).alpha(), 0);
    bool whiteText = false;
    // Which columns a digit's strokes cross depends on the font, so the whole middle row is
    // searched for one pure white pixel.
    for (int x = int(pill.left()); x < int(pill.right()); ++x)
        whiteText = whiteText || visible.pixelColor(x, 12) == QColor(Qt::white);
    EXPECT_TRUE(whiteText);

    // A later change of the scheme keeps the colours made first.
    cell.setBadgeAppearance(HVBadgeButtonCell::BadgeAppearanceStandard);
    cell.ensureThemeColors();
    EXPECT_EQ(cell.themeColors()[0].rgba(), red.rgba());

    // The standard scheme's fill.
    HVBadgeButtonCell standard;
    // No scheme is set on this cell, so it shows that the standard one is the default.
    standard.ensureThemeColors();
    EXPECT_EQ(standard.colorPairForState({true, false, false}).first.rgba(),
              QColor::fromRgbF(0.53f, 0.60f, 0.74f).rgba());
    // Unknown schemes have no colours and draw nothing.
    HVBadgeButtonCell unknown;
    unknown.setBadgeAppearance(7);
    const QImage none = renderCell(unknown, title, QSize(80, 24), {true, false, false});
    // The pill was measured by the first cell for the same title and size, so this is where a fill
    // would have been.
    EXPECT_EQ(none.pixelColor(QPoint(int(pill.center().x()), 12)).alpha(), 0);
}

TEST(UXBaseViewTests, WithoutAMainWindowTheBadgeUsesTheNotVisibleColours)
{
    // A window of an earlier test in this process may still be the active one; this test is about
    // having none.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_FALSE(HVBadgeButton::mainWindowIsVisible());
    HVBadgeButton button(QStringLiteral("3"));
    // Red is chosen on purpose: the grey found below shows that a missing main window overrides
    // the scheme.
    button.setBadgeAppearance(HVBadgeButtonCell::BadgeAppearanceRed);
    button.resize(60, 20);
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button.render(&image);
    const QRectF pill = button.cell().pillRectInFrame(button.text(), QRectF(0, 0, 60, 20));
    EXPECT_EQ(image.pixelColor(QPoint(int(pill.left() + 3), 10)).rgba(),
              QColor(0xD6, 0xD6, 0xD6).rgba());
}

TEST(UXBaseViewTests, BackgroundAndFlipThroughTheColorableInterface)
{
    UXBaseView view(QRectF(0, 0, 10, 10));
    // Going through the interface reference proves that its setters reach the same state that the
    // view's own getters report.
    UXViewBackgroundColorable &colorable = view;
    colorable.setBackgroundColor(Qt::blue);
    colorable.setFlipped(true);
    EXPECT_TRUE(view.isFlipped());
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::blue));
    EXPECT_EQ(renderOverTransparent(view).pixelColor(5, 5), QColor(Qt::blue));
}

namespace UXBaseViewTestsSupport {

// Ink widths of a capital I drawn large in the given face: near its top, where a serif face has
// its serifs, and halfway down its stem.
std::pair<int, int> capitalIInkWidths(QFont font)
{
    // At this size serifs stick out by many pixels, so the two widths differ clearly and smoothing
    // at the edges hardly matters.
    font.setPixelSize(200);
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, 300, 300), Qt::AlignCenter, QStringLiteral("I"));
    }
    int top = -1;
    int bottom = -1;
    // Measures from the first to the last column with more than half coverage, so gaps count as
    // ink and faint edges don't. Ink from 120 to 149 gives 30; a row without ink gives 0.
    const auto inkWidth = [&image](int y) {
        int left = -1;
        int right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 128) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        return left < 0 ? 0 : right - left + 1;
    };
    for (int y = 0; y < image.height(); ++y) {
        if (inkWidth(y) > 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    // A font that draws nothing yields two zeros, which the caller has to reject before it
    // compares them.
    if (top < 0)
        return {0, 0};
    const int height = bottom - top + 1;
    // The upper sample sits slightly below the first ink row, at least 2 rows down, to avoid its
    // soft edge. For a letter 144 high the samples are 3 and 72 rows below the top.
    return {inkWidth(top + std::max(2, height / 40)), inkWidth(top + height / 2)};
}

} // namespace UXBaseViewTestsSupport

// The badge asks for "Helvetica-Bold" as a sans-serif face; whichever installed face the font
// lookup settles on, it is bold, upright and without serifs.
TEST(UXBaseViewTests, BadgeFontIsHelveticaBoldThroughTheFontLookup)
{
    const QFont font = HVBadgeButtonCell::badgeFont();
    EXPECT_EQ(font.family(), QStringLiteral("Helvetica"));
    EXPECT_EQ(font.styleHint(), QFont::SansSerif);
    EXPECT_TRUE(font.bold());
    EXPECT_FALSE(font.italic());
    EXPECT_EQ(font.pixelSize(), 12);
    // QFont holds what was asked for, QFontInfo the face that was actually found, so both need
    // checking.
    const QFontInfo info(font);
    EXPECT_TRUE(info.bold()) << info.family().toStdString();
    EXPECT_FALSE(info.italic()) << info.family().toStdString();
    // Serifs widen the top of the I's stem; a sans-serif I is as wide there as halfway down.
    const auto [nearTop, halfway] = capitalIInkWidths(font);
    ASSERT_GT(halfway, 0) << info.family().toStdString();
    // Allows a tenth of the stem plus one pixel: with a stem of 30 the widths may differ by 4.
    EXPECT_LE(std::abs(nearTop - halfway), halfway / 10 + 1) << info.family().toStdString();

    // The part after the hyphen becomes the bold and italic flags and is cut from the family name.
    // Spaces in the family stay, and a name without a suffix sets neither flag.
    const struct
    {
        const char *name;
        const char *family;
        bool bold;
        bool italic;
    } cases[] = {
        {"Helvetica-Bold", "Helvetica", true, false},
        {"Helvetica-BoldOblique", "Helvetica", true, true},
        {"Helvetica-Oblique", "Helvetica", false, true},
        {"Helvetica", "Helvetica", false, false},
        {"DejaVu Sans Mono-Bold", "DejaVu Sans Mono", true, false},
    };
    for (const auto &c : cases) {
        const QFont named = UXFont::fontWithName(QString::fromLatin1(c.name), 10);
        EXPECT_EQ(named.family(), QString::fromLatin1(c.family)) << c.name;
        EXPECT_EQ(named.bold(), c.bold) << c.name;
        EXPECT_EQ(named.italic(), c.italic) << c.name;
        EXPECT_EQ(named.pixelSize(), 10) << c.name;
    }
}
