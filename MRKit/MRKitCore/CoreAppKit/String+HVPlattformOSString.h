#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Measuring and drawing text in a box, by the platform's line-break modes.
namespace HVPlattformOSString {

// The platform's line-break modes.
enum HVLineBreakMode : unsigned {
    HVLineBreakByWordWrapping = 0,
    HVLineBreakByCharWrapping = 1,
    HVLineBreakByClipping = 2,
    HVLineBreakByTruncatingHead = 3,
    HVLineBreakByTruncatingTail = 4,
    HVLineBreakByTruncatingMiddle = 5,
};

// The size the string needs laid out with the font into a box of the width and an unlimited
// height: the wrapping modes (0, 1) break lines to the width; the others keep each paragraph on
// one line, the truncating modes cut it to the width with an ellipsis (truncate-tail ends its
// last visible line so), clipping keeps its whole width.
QSizeF boundingSizeWithFont(const QString &string, const QFont &font, double width, unsigned lineBreakMode);
// The same with the truncate-tail mode.
QSizeF sizeWithFont(const QString &string, const QFont &font, double width);
// Draws the string into the rect of the current graphics context, from its top, laid out as
// boundingSizeWithFont lays it out; lines below the rect are not drawn, and the last visible
// line is cut with an ellipsis when text follows it.
void drawInRect(const QString &string, const QRectF &rect, const QFont &font, const QColor &color,
                unsigned lineBreakMode);

} // namespace HVPlattformOSString
