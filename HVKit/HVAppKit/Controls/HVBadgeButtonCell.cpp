/*
 * Sizes and draws a title as a rounded pill at the right edge of a frame. Drawing first fills the
 * colour table if needed, then places the pill with the same measurements that give the button its
 * size, and picks a fill and text colour by state. Sizing needs no colours and works before any
 * drawing.
 */
#include "HVBadgeButtonCell.h"

#include "Color+StringDecoding.h"
#include "Font+UXFont.h"

#include "Platform/Graphics/Color.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace HVBadgeButtonCellColors {

QColor disabledControlTextColor()
{
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
}

} // namespace HVBadgeButtonCellColors

QFont HVBadgeButtonCell::badgeFont()
{
    // The badge's own face, whatever the application's font: the system picks the nearest bold
    // sans-serif where the face is not installed.
    QFont font = UXFont::fontWithName(QStringLiteral("Helvetica-Bold"), 12);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QSizeF HVBadgeButtonCell::intrinsicContentSizeWithProposedSize(const QString &title, const QSizeF &proposed) const
{
    const QFontMetricsF metrics(badgeFont());
    const double textWidth = metrics.horizontalAdvance(title);
    const double textHeight = metrics.height();
    // 14 is padding inside the pill and 10 the margin around it. Titles narrower than 12 count as
    // 12: a width of 8 gives 36, a width of 30 gives 54. The proposed size limits only the height.
    return QSizeF(std::max(12.0, textWidth) + 14 + 10, std::min(proposed.height(), textHeight));
}

QRectF HVBadgeButtonCell::pillRectInFrame(const QString &title, const QRectF &frame) const
{
    const QSizeF size = intrinsicContentSizeWithProposedSize(title, frame.size());
    const double width = size.width() - 10;
    const double height = size.height();
    // With a 100 by 30 frame at the origin and a title 30 wide and 15 high, the pill is 44 by 15
    // and starts at (51, 7.5), leaving 5 free at the right.
    return QRectF(frame.right() - width - 5, frame.top() + (frame.height() - height) / 2, width, height);
}

void HVBadgeButtonCell::ensureThemeColors()
{
    if (_themeColors[0].isValid())
        return;
    const QColor white = platform::colorWithWhite(1.0, 1.0);
    const QColor disabledText = HVBadgeButtonCellColors::disabledControlTextColor();
    if (_badgeAppearance == BadgeAppearanceStandard) {
        // Four pairs of fill and text: main window visible, the same highlighted, no visible main
        // window, the same highlighted. colorPairForState relies on this order.
        _themeColors = {QColor::fromRgbF(0.53f, 0.60f, 0.74f, 1.0f), white,
                        white, platform::alternateSelectedControlColor(),
                        platform::highlightWithLevel(disabledText, 0.5), white,
                        white, disabledText};
    } else if (_badgeAppearance == BadgeAppearanceRed) {
        const QColor red = StringDecoding::colorWithStringRepresentation(QStringLiteral("#FB4747"));
        const QColor grey = StringDecoding::colorWithStringRepresentation(QStringLiteral("#D6D6D6"));
        _themeColors = {red, white, white, red, grey, white, white, disabledText};
    }
}

std::pair<QColor, QColor> HVBadgeButtonCell::colorPairForState(const DrawingState &state) const
{
    // Highlighted without a visible main window gives pair 3, entries 6 and 7: a white fill with
    // the disabled text colour.
    int pair = state.mainWindowVisible ? 0 : 2;
    if (state.highlighted || state.darkBackground)
        pair += 1;
    return {_themeColors[size_t(pair * 2)], _themeColors[size_t(pair * 2 + 1)]};
}

void HVBadgeButtonCell::drawInteriorWithFrame(QPainter *painter, const QRectF &frame, const QString &title,
                                              const DrawingState &state)
{
    if (!painter)
        return;
    // Has to come before colorPairForState, which reads the table without filling it.
    ensureThemeColors();
    const QFont font = badgeFont();
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(title);
    const double textHeight = metrics.height();
    const QRectF pill = pillRectInFrame(title, frame);
    const auto [fill, text] = colorPairForState(state);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (fill.isValid()) {
        QPainterPath path;
        // A radius of half the height turns both ends into half circles.
        path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter->fillPath(path, fill);
    }
    if (text.isValid()) {
        painter->setFont(font);
        painter->setPen(text);
        // In a low frame the pill is lower than the text, and the offset turns negative: 15 high
        // text in a 10 high pill starts 2.5 above it, so it stays centred.
        const QRectF textRect(pill.x() + (pill.width() - textWidth) / 2, pill.y() + (pill.height() - textHeight) / 2,
                              textWidth, textHeight);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
    }
    painter->restore();
}
