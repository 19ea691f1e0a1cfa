/*
 * Makes and draws the pieces of a badge: gradients, icon, text frame, count image and label image.
 * The text images are closures over a shared text frame: the text and its size are fixed when the
 * image is made, while the text colour is set at each drawing. A view keeps the results and
 * composes them with drawBadge and drawImageCenteredAt, so both must be given the same highlight
 * state.
 */
#include "MVBadgeDrawing.h"

#include "Color+UXSystemColors.h"
#include "Font+UXFont.h"
#include "Image+UXKit.h"
#include "UXTextFrame.h"

#include "Platform/Graphics/Color.h"

#include <QPainter>

#include <algorithm>

namespace MVBadgeDrawing {

using UXSystemColors::colorWithMinimumShadow;
using UXSystemColors::colorWithRGBWhite;

namespace {

constexpr double BadgeSide = 22;
constexpr double BadgeInset = 1;
constexpr double CornerRadius = 4;
constexpr double LineWidth = 1;

// Caps the text at the image's box, so that a long name is truncated instead of running out of it:
// 120 × 14 becomes 66 × 14.
QSizeF limitedTextSize(const UXTextFrame &textFrame)
{
    const QSizeF size = textFrame.intrinsicContentSize();
    return {std::min(size.width(), LabelSize.width()), std::min(size.height(), LabelSize.height())};
}

// For example, a 40 × 12 text in a 66 × 18 box at the origin gets its corner at 13, 3.
QRectF centredRect(const QSizeF &size, const QRectF &in)
{
    return {in.center().x() - size.width() / 2, in.center().y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

const UXGradient &iconGradient()
{
    static const UXGradient gradient{{0.0, colorWithRGBWhite(1.0, 1.0)}, {1.0, colorWithRGBWhite(0.93, 1.0)}};
    return gradient;
}

UXGradient fillGradientForColor(const QColor &color)
{
    // No colour gives an empty gradient; shading an invalid colour would have no meaning.
    if (!color.isValid())
        return {};
    return {{0.0, platform::shadowWithLevel(color, 0.1)}, {1.0, platform::highlightWithLevel(color, 0.1)}};
}

QIcon styledImage(const QIcon &image)
{
    if (image.isNull())
        return {};
    return UXKit::imageWithSize(image, IconSize, Qt::white);
}

std::shared_ptr<UXTextFrame> makeTextFrame(bool bold)
{
    auto textFrame = std::make_shared<UXTextFrame>();
    QFont font = UXFont::labelFontOfSize(9);
    if (bold)
        font = UXFont::fontWithTrait(font, UXFont::FontBoldTrait);
    textFrame->setFont(font);
    textFrame->setTextAlignment(UXTextFrame::AlignmentCenter);
    textFrame->setTextVerticalAlignment(UXTextFrame::VerticalAlignmentNone);
    textFrame->setIsOneLine(true);
    textFrame->setLineTruncatingMode(5);
    return textFrame;
}

void drawBadge(UXGraphicsContext &context, QPointF center, const QColor &color, const UXGradient &fillGradient,
               bool highlighted)
{
    QPainter *painter = context.ctx();
    if (!painter)
        return;
    // For a centre of 33, 37 the 22-point square starts at 22, 26; the inset leaves 20 × 20 points
    // from 23, 27 to 43, 47, with room for the border line.
    const QRectF badge = QRectF(center.x() - BadgeSide / 2, center.y() - BadgeSide / 2, BadgeSide, BadgeSide)
                             .adjusted(BadgeInset, BadgeInset, -BadgeInset, -BadgeInset);
    // No shadow here: its black mask would show through the translucent fill.
    if (highlighted) {
        QColor fill = color;
        // Scales the colour's own alpha, so a colour at 0.8 is filled at 0.4 and not at a flat
        // 0.5.
        fill.setAlphaF(fill.alphaF() * 0.5);
        HVCGContextDrawRoundedRect(painter, fill, colorWithRGBWhite(1.0, 0.5), CornerRadius, LineWidth, badge);
        return;
    }
    // The mask only casts the badge's shadow; the badge itself covers it.
    UXGraphicsContextDrawing::applyShadowWithColor(context, Qt::black, [&](QPainter *layer) {
        HVCGContextDrawRoundedRect(layer, QColor(Qt::black), QColor(), CornerRadius, 0, badge);
    });
    HVCGContextDrawRoundedGradientRect(painter, fillGradient, iconGradient(), CornerRadius, LineWidth, badge);
}

void drawImageCenteredAt(const QIcon &image, QPointF center, bool highlighted)
{
    if (image.isNull())
        return;
    const QSizeF size = UXKit::imageSize(image);
    UXKit::drawInRect(image, QRectF(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height()),
                      0, imageAlpha(highlighted));
}

QIcon countImage(const std::shared_ptr<UXTextFrame> &textFrame, double countValue)
{
    // No decimals and no digit grouping: 1234.0 becomes "1234".
    textFrame->setText(QString::asprintf("%.0f", countValue));
    const QSizeF textSize = limitedTextSize(*textFrame);
    // The closure holds the frame by shared pointer, so the image can still be drawn after the
    // view that made it is gone.
    return UXKit::imageWithSize(LabelSize, [textFrame, textSize](UXGraphicsContext &context, const QRectF &dstRect) {
        textFrame->setTextColor(Qt::white);
        textFrame->drawInRect(centredRect(textSize, dstRect), context);
    });
}

// The result draws from the given frame, so a frame serves one label at a time: calling this again
// with another text also changes what the earlier image draws. The count needs a frame of its own
// for the same reason.
QIcon labelImage(const std::shared_ptr<UXTextFrame> &textFrame, const QString &text, std::function<bool()> highlighted,
                 std::function<QColor()> color)
{
    textFrame->setText(text);
    const QSizeF textSize = limitedTextSize(*textFrame);
    // A white copy of the text under it at every half-point offset, so that it stays readable on
    // any map.
    const QIcon halo = UXKit::imageWithSize(LabelSize, [textFrame, textSize](UXGraphicsContext &context, const QRectF &dstRect) {
        textFrame->setTextColor(Qt::white);
        // Five offsets each way, from -1 to 1, make 25 copies. Steps of 0.5 are exact in binary,
        // so the loop does reach 1.
        for (double dx = -1; dx <= 1; dx += 0.5) {
            for (double dy = -1; dy <= 1; dy += 0.5)
                textFrame->drawInRect(centredRect(textSize, dstRect).translated(dx, dy), context);
        }
    });
    return UXKit::imageWithSize(LabelSize, [textFrame, textSize, halo, highlighted = std::move(highlighted),
                                            color = std::move(color)](UXGraphicsContext &context, const QRectF &dstRect) {
        // The halo and the text share one frame, so each sets its colour right before drawing.
        // When the view composes this image at half strength while highlighted, the halo's 0.4
        // ends up at 0.2.
        UXKit::drawInRect(halo, dstRect, 0, highlighted() ? 0.4 : 0.8);
        textFrame->setTextColor(colorWithMinimumShadow(color(), 0.7));
        textFrame->drawInRect(centredRect(textSize, dstRect), context);
    });
}

} // namespace MVBadgeDrawing
