/*
 * Measures and paints a short text as a rounded badge at the right end of a frame. Drawing builds
 * on the measuring methods: the intrinsic size gives the badge rectangle, and the text is centred
 * in it with the same font. The colours depend on the selection state and on the application's
 * main window, read anew at each draw.
 */
#include "HVBadgeCell.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Graphics/Color.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

QFont HVBadgeCell::badgeFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

// The proposed width is ignored. Of the 24 added, badgeRectInFrame() takes 10 off again, which
// leaves 7 on each side of a text at least 12 wide: a text of 20 gives 44 here and a badge of 34.
QSizeF HVBadgeCell::intrinsicContentSizeWithProposedSize(const QSizeF &proposedSize) const
{
    const QFontMetricsF metrics(badgeFont());
    const double textWidth = metrics.horizontalAdvance(_stringValue);
    const double textHeight = metrics.height();
    return {std::max(12.0, textWidth) + 24, std::min(proposedSize.height(), textHeight)};
}

// For a frame of 200 by 20 at the origin and a text of 20 by 15, the badge is 34 by 15 with its
// left at 200 - 34 - 5 = 161 and its top at 2.5.
QRectF HVBadgeCell::badgeRectInFrame(const QRectF &frame) const
{
    const QSizeF size = intrinsicContentSizeWithProposedSize(frame.size());
    const double width = size.width() - 10;
    const double height = size.height();
    const double left = frame.right() - width - 5;
    // Centred: the same in either direction of y.
    const double top = frame.top() + (frame.height() - height) / 2;
    return {left, top, width, height};
}

// Selection swaps the roles: the fill turns white and the text takes the colour.
HVBadgeCell::Colors HVBadgeCell::colorsFor(bool windowVisible, bool selected)
{
    const QColor white(Qt::white);
    if (windowVisible)
        return selected ? Colors{white, platform::alternateSelectedControlColor()}
                        : Colors{QColor::fromRgbF(0.53f, 0.60f, 0.74f, 1.0f), white};
    return selected ? Colors{white, platform::disabledControlTextColor()}
                    : Colors{platform::disabledControlTextColor(), white};
}

bool HVBadgeCell::isMainWindowVisible()
{
    const QWidget *window = platform::Application::mainWindow();
    return window && window->isVisible();
}

void HVBadgeCell::drawInteriorWithFrame(QPainter *painter, const QRectF &frame) const
{
    if (!painter)
        return;
    const QFont font = badgeFont();
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(_stringValue);
    const double textHeight = metrics.height();
    const QRectF badge = badgeRectInFrame(frame);
    const Colors colors = colorsFor(isMainWindowVisible(), isSelected());

    QPainterPath path;
    // A radius of half the height makes both ends semicircles.
    path.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, colors.fill);
    painter->setFont(font);
    painter->setPen(colors.text);
    // In a frame lower than the text the offset goes negative, so the text stays centred and
    // overlaps the badge evenly: a badge height of 10 and a text height of 15 give -2.5.
    const QPointF textOrigin(badge.left() + (badge.width() - textWidth) / 2,
                             badge.top() + (badge.height() - textHeight) / 2);
    painter->drawText(QRectF(textOrigin, QSizeF(textWidth, textHeight)), Qt::AlignLeft | Qt::AlignTop, _stringValue);
    painter->restore();
}
