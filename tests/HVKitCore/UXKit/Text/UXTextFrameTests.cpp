/*
 * Checks how a text frame measures, draws, copies and hands its text to an editor. Drawing tests
 * render into a transparent image and reduce it to the bounding box of its ink, which is then
 * compared with the rectangle the text was meant for. That works for both y-down and y-up
 * contexts, because the image's rows count downwards in either case. Sizes are mostly compared
 * with each other or within a tolerance, since exact glyph metrics depend on the installed fonts.
 */
#include "Font+UXFont.h"
#include "UXGraphicsContext.h"
#include "UXTextFrame.h"

#include <QImage>
#include <QPainter>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The size is given in pixels, so that measurements don't change with the screen's resolution. If
// the family is not installed, Qt substitutes another and the numeric bounds below may no longer
// fit.
QFont testFont(const char *family = "DejaVu Sans")
{
    QFont font(QString::fromUtf8(family));
    font.setPixelSize(12);
    return font;
}

// Text colour, alignment and margin stay at the frame's defaults; tests that depend on them set
// them afterwards.
std::shared_ptr<UXTextFrame> frameWithText(const QString &text)
{
    auto frame = std::make_shared<UXTextFrame>();
    frame->setFont(testFont());
    frame->setText(text);
    return frame;
}

// The bounding box of the pixels that are not transparent; empty when there are none.
QRect inkBounds(const QImage &image)
{
    // Starts as a null rectangle, which uniting ignores, so the first pixel found defines the box.
    // Pixels (3, 4) and (5, 4) give x 3, y 4, width 3, height 1.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Returns the canvas with just the frame's drawing on it. The rectangle is in the context's own
// user space, so with flipped false a larger y lies higher in the image.
QImage drawFrame(const UXTextFrame &frame, const QRectF &rect, bool flipped, QSize canvas = QSize(200, 100))
{
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content; without the fill, leftover pixels would count as ink.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (!flipped) {
        // A y-up user space over the image, as an unflipped context has.
        painter.translate(0, canvas.height());
        // Together with the translation this maps user y to row 100 - y on the default canvas: y
        // 90 lands on row 10 and y 10 on row 90. The translation must come first, since the
        // scaling applies to everything after it.
        painter.scale(1, -1);
    }
    // A context made for a view draws y-down (flipped); one without a view y-up.
    QWidget view;
    // The view serves only to select the flip sense and is never shown. It is declared before the
    // context so that it outlives it.
    UXGraphicsContext context(&painter, flipped ? &view : nullptr, true);
    EXPECT_EQ(context.isFlipped(), flipped);
    frame.drawInRect(rect, context);
    // Ends painting before the image is returned, as the painter still works on it until then.
    painter.end();
    return image;
}

// A frame without text measures 0 by 0 and not one line high, both for its intrinsic size and for
// a proposed width.
TEST(UXTextFrameTest, NewFrameDefaults)
{
    const UXTextFrame frame;
    EXPECT_EQ(frame.alpha(), 1.0);
    EXPECT_EQ(frame.lineTruncatingMode(), 4u);
    EXPECT_EQ(frame.textAlignment(), unsigned(UXTextFrame::AlignmentLeft));
    EXPECT_EQ(frame.textVerticalAlignment(), unsigned(UXTextFrame::VerticalAlignmentNone));
    EXPECT_EQ(frame.margin(), UXEdgeInsets{});
    EXPECT_FALSE(frame.isOneLine());
    EXPECT_TRUE(frame.text().isNull());
    EXPECT_EQ(frame.intrinsicContentSize(), QSizeF(0, 0));
    EXPECT_EQ(frame.textSizeForProposedLayoutWidth(100), QSizeF(0, 0));
}

// The measured size is cached. Changing the preferred width or the text drops the cache, while
// setting an equal text does not.
TEST(UXTextFrameTest, IntrinsicSizeIsMeasuredAtThePreferredWidthAndKeptUntilTheTextChanges)
{
    auto frame = frameWithText(QStringLiteral("the quick brown fox jumps over the lazy dog"));
    const QSizeF oneLine = frame->intrinsicContentSize();
    EXPECT_GT(oneLine.width(), 150);
    EXPECT_NEAR(oneLine.height(), TBFontGetTypographicHeight(testFont()), 3);
    EXPECT_EQ(frame->approximateNumberOfLines(), 1u);

    // From here on the intrinsic size is wrapped at 80 pixels; a line count asked for an explicit
    // width, such as 1000 below, ignores this setting.
    frame->setPreferredMaxLayoutWidth(80);
    const QSizeF wrapped = frame->intrinsicContentSize();
    EXPECT_LE(wrapped.width(), 80);
    EXPECT_GE(frame->approximateNumberOfLines(), 3u);
    EXPECT_EQ(frame->approximateNumberOfLinesForWidth(1000), 1u);

    // The cached size stays while the text stays: a text editor's content shows only after a
    // change that drops the cache.
    QTextEdit editor;
    editor.setPlainText(QStringLiteral("x"));
    frame->setTextEditor(&editor);
    // This call fills the cache from the editor's "x". The longer content given to the editor next
    // goes unnoticed, as the frame is not told of it.
    const QSizeF small = frame->intrinsicContentSize();
    editor.setPlainText(QStringLiteral("a much longer text in the editor"));
    // The frame already holds this very text, so the setter changes nothing and the small size
    // remains.
    frame->setText(QStringLiteral("the quick brown fox jumps over the lazy dog"));
    EXPECT_EQ(frame->intrinsicContentSize(), small);
    frame->setText(QStringLiteral("another text"));
    EXPECT_GT(frame->intrinsicContentSize().width(), small.width());
}

// At 40 pixels the words need more than two lines. With one-line layout the same narrow width
// gives the height measured at 1000, because the width no longer causes breaks.
TEST(UXTextFrameTest, OneLineLayoutDoesNotWrap)
{
    auto frame = frameWithText(QStringLiteral("one two three four five six"));
    const double lineHeight = frame->textSizeForProposedLayoutWidth(1000).height();
    EXPECT_GT(frame->textSizeForProposedLayoutWidth(40).height(), 2 * lineHeight);
    frame->setIsOneLine(true);
    EXPECT_NEAR(frame->textSizeForProposedLayoutWidth(40).height(), lineHeight, 0.5);
}

// The suggested width is that of the widest word, but at most the proposed width. Blanks and line
// breaks both separate words, so "a bb" and "ccc" give the width of "ccc" for 500, while a
// proposal of 5 gives 5.
TEST(UXTextFrameTest, LongestWordBoundsTheMinimumWidth)
{
    auto frame = frameWithText(QStringLiteral("a bb\nccc"));
    const double ccc = frame->textSizeForString(QStringLiteral("ccc"), UXTextFrame::UnlimitedWidth).width();
    EXPECT_GT(ccc, frame->textSizeForString(QStringLiteral("bb"), UXTextFrame::UnlimitedWidth).width());
    EXPECT_DOUBLE_EQ(frame->suggestedMinimumLayoutWidthForProposedLayoutWidth(500), ccc);
    EXPECT_DOUBLE_EQ(frame->suggestedMinimumLayoutWidthForProposedLayoutWidth(5), 5);

    auto rich = std::make_shared<UXTextFrame>();
    rich->setAttributedText(QTextDocumentFragment::fromPlainText(QStringLiteral("a bb ccc")));
    // For attributed text just the bounds are checked: more than zero and less than the whole text
    // on one line.
    EXPECT_GT(rich->suggestedMinimumLayoutWidthForProposedLayoutWidth(500), 0);
    EXPECT_LT(rich->suggestedMinimumLayoutWidthForProposedLayoutWidth(500),
              rich->textSizeForProposedLayoutWidth(UXTextFrame::UnlimitedWidth).width());
}

// With the last argument true, each line feed starts a line of its own, so three letters on three
// lines are three times as high as one. The calls further down leave it out and wrap by width
// alone.
TEST(UXTextFrameTest, FieldEditorMeasuresOneLineAllowingALineAFeed)
{
    QTextEdit editor;
    const auto threeLines = QTextDocumentFragment::fromPlainText(QStringLiteral("a\nb\nc"));
    const auto oneLine = QTextDocumentFragment::fromPlainText(QStringLiteral("a"));
    const double single = UXTextFrame::textSizeForFieldEditor(&editor, oneLine, 1000, true).height();
    EXPECT_NEAR(UXTextFrame::textSizeForFieldEditor(&editor, threeLines, 1000, true).height(), 3 * single, 1);

    // Wrapped at the proposed width only when one line does not fit.
    const auto words = QTextDocumentFragment::fromPlainText(QStringLiteral("alpha beta gamma delta"));
    const QSizeF wide = UXTextFrame::textSizeForFieldEditor(&editor, words, 1000);
    EXPECT_NEAR(wide.height(), single, 1);
    // Half of the width just measured can't hold the text on one line, whatever the font, so
    // wrapping is certain.
    const QSizeF narrow = UXTextFrame::textSizeForFieldEditor(&editor, words, wide.width() / 2);
    EXPECT_GT(narrow.height(), 1.5 * single);
    EXPECT_LE(narrow.width(), wide.width() / 2);
}

// Margins of 10 on both sides take 20 from a width of 15, which leaves less than nothing, and
// drawing must then be skipped. The second drawing shows that the same text does leave ink once
// the margin is gone.
TEST(UXTextFrameTest, DrawsNothingWhenTheMarginLeavesNoRoom)
{
    auto frame = frameWithText(QStringLiteral("Hidden"));
    frame->setMargin({10, 10, 10, 10});
    EXPECT_TRUE(inkBounds(drawFrame(*frame, QRectF(0, 0, 15, 50), false)).isEmpty());
    frame->setMargin({});
    EXPECT_FALSE(inkBounds(drawFrame(*frame, QRectF(0, 0, 100, 50), false)).isEmpty());
}

TEST(UXTextFrameTest, PlacesTheTextByAlignmentUprightInBothFlipSenses)
{
    auto frame = frameWithText(QStringLiteral("Label"));
    frame->setTextColor(Qt::black);
    // Covers x 20 to 180 and y 10 to 90, with its centre at (100, 50). On a canvas 100 high, y 50
    // is row 50 in both flip senses, so the centred drawings can be compared directly.
    const QRectF rect(20, 10, 160, 80);
    const double width = frame->intrinsicContentSize().width();

    // Left, top in a y-down (flipped) space: ink near the rectangle's top-left corner.
    const QRect topLeft = inkBounds(drawFrame(*frame, rect, true));
    EXPECT_NEAR(topLeft.left(), 20, 3);
    // The allowance of 8 covers the gap between the top of the line and the top of the tallest
    // glyph.
    EXPECT_LT(topLeft.top(), 10 + 8);

    // Right aligned, at the bottom (flipped: largest y).
    frame->setTextAlignment(UXTextFrame::AlignmentRight);
    frame->setTextVerticalAlignment(UXTextFrame::VerticalAlignmentBottom);
    const QRect bottomRight = inkBounds(drawFrame(*frame, rect, true));
    EXPECT_NEAR(bottomRight.right(), 180, 3);
    EXPECT_GT(bottomRight.bottom(), 90 - 8);

    // Centred both ways: the glyphs sit in the middle, in either flip sense, and text is upright.
    frame->setTextAlignment(UXTextFrame::AlignmentCenter);
    frame->setTextVerticalAlignment(UXTextFrame::VerticalAlignmentCenter);
    const QRect flippedCentre = inkBounds(drawFrame(*frame, rect, true));
    const QRect unflippedCentre = inkBounds(drawFrame(*frame, QRectF(20, 10, 160, 80), false));
    EXPECT_NEAR(flippedCentre.center().x(), 100, 3);
    EXPECT_NEAR(flippedCentre.center().y(), 50, 4);
    EXPECT_NEAR(unflippedCentre.center().y(), 50, 4);
    EXPECT_NEAR(flippedCentre.width(), unflippedCentre.width(), 1);
    EXPECT_NEAR(flippedCentre.height(), unflippedCentre.height(), 1);
    EXPECT_LT(flippedCentre.width(), width + 2);

    // Unflipped, vertical alignment "none" puts the text at the top: the largest y, which is the
    // smallest row of the image.
    frame->setTextVerticalAlignment(UXTextFrame::VerticalAlignmentNone);
    const QRect unflippedTop = inkBounds(drawFrame(*frame, QRectF(20, 10, 160, 80), false));
    // User y 90, the rectangle's top, is row 100 - 90 = 10; with the same allowance of 8 the ink
    // has to start above row 18.
    EXPECT_LT(unflippedTop.top(), 100 - 90 + 8);
}

TEST(UXTextFrameTest, DrawsAtTheFramesAlpha)
{
    auto frame = frameWithText(QStringLiteral("M"));
    frame->setTextColor(Qt::black);
    // This constructor takes a point size, so the letter is much larger than in the other tests.
    // Its strokes need to be thick enough to hold fully covered pixels, as edge pixels are fainter
    // than the frame's alpha.
    frame->setFont(QFont(testFont().family(), 40));
    int opaque = 0;
    const QImage full = drawFrame(*frame, QRectF(0, 0, 200, 100), true);
    frame->setAlpha(0.5);
    const QImage half = drawFrame(*frame, QRectF(0, 0, 200, 100), true);
    // The highest alpha found belongs to a fully covered pixel: half of 255 is 127.5, so about 128
    // is expected.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            opaque = std::max(opaque, half.pixelColor(x, y).alpha());
    EXPECT_NEAR(opaque, 128, 3);
    // Alpha may fade the ink but must not move or resize it.
    EXPECT_EQ(inkBounds(full), inkBounds(half));
}

// Full equality includes the margin, whereas content equality leaves it out and still notices a
// different text. Changing the copy leaves the original as it was, which is what makes the later
// comparisons meaningful.
TEST(UXTextFrameTest, CopiesAreEqualAndContentIgnoresLayoutOnlyProperties)
{
    auto frame = frameWithText(QStringLiteral("Copy me"));
    frame->setTextColor(Qt::red);
    frame->setTextAlignment(UXTextFrame::AlignmentCenter);
    frame->setIsOneLine(true);
    frame->setMargin({1, 2, 3, 4});
    frame->setAlpha(0.5);
    const auto copy = frame->copy();
    EXPECT_TRUE(copy->isEqual(*frame));
    EXPECT_TRUE(copy->hasEqualContent(*frame));

    copy->setMargin({0, 0, 0, 0});
    EXPECT_FALSE(copy->isEqual(*frame));
    EXPECT_TRUE(copy->hasEqualContent(*frame));
    copy->setText(QStringLiteral("Other"));
    EXPECT_FALSE(copy->hasEqualContent(*frame));
}

// The editor takes over text, alignment, colour and font, and the typing attributes are returned
// so that newly typed text can look the same.
TEST(UXTextFrameTest, ConfiguresAnEditorToLookLikeTheFrame)
{
    auto frame = frameWithText(QStringLiteral("Edit me"));
    frame->setTextColor(Qt::blue);
    frame->setTextAlignment(UXTextFrame::AlignmentRight);
    QTextEdit editor;
    const UXTextAttributes typing = frame->configureFieldEditor(&editor);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("Edit me"));
    // The alignment may carry vertical flags too, so it is masked before the comparison.
    EXPECT_EQ(editor.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(editor.currentCharFormat().foreground().color(), QColor(Qt::blue));
    EXPECT_EQ(typing.font, frame->font());
    // QTextDocument has a margin of its own by default, which would shift the editor's text
    // against the text the frame draws.
    EXPECT_EQ(editor.document()->documentMargin(), 0);

    // Rich text: the editor takes a copy whose line spacing makes it as high as the frame's text.
    auto rich = std::make_shared<UXTextFrame>();
    rich->setAttributedText(QTextDocumentFragment::fromPlainText(QStringLiteral("first line\nsecond line")));
    QTextEdit richEditor;
    rich->configureFieldEditor(&richEditor);
    EXPECT_EQ(richEditor.toPlainText(), QStringLiteral("first line\nsecond line"));
}

// Asking for the bold trait on an italic font gives a font that is bold and no longer italic: the
// trait replaces the earlier one instead of adding to it. The two height functions must agree to
// within 0.01, since either may be used for the same font.
TEST(UXFontTest, TraitsAndMonospacing)
{
    EXPECT_TRUE(UXFont::isMonospacedFont(testFont("DejaVu Sans Mono")));
    EXPECT_FALSE(UXFont::isMonospacedFont(testFont("DejaVu Sans")));
    const QFont italic = UXFont::italicSystemFontOfSize(13);
    EXPECT_TRUE(italic.italic());
    EXPECT_EQ(italic.pixelSize(), 13);
    const QFont bold = UXFont::fontWithTrait(italic, UXFont::FontBoldTrait);
    EXPECT_TRUE(bold.bold());
    EXPECT_FALSE(bold.italic());
    EXPECT_GT(UXFontGetTypographicHeight(testFont()), 10);
    EXPECT_NEAR(UXFontGetTypographicHeight(testFont()), TBFontGetTypographicHeight(testFont()), 0.01);
}

} // namespace
