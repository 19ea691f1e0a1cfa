/*
 * Measures and draws strings in a box through one shared layout step, so both break lines alike.
 * The layout splits the string into paragraphs, then wraps, cuts or keeps each according to the
 * mode. Measuring takes the widest line and the line count; drawing also limits the lines to the
 * rect's height and needs a current graphics context with a painter.
 */
#include "String+HVPlattformOSString.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace HVPlattformOSString {

namespace StringLayout {

struct Line
{
    QString text;
    // Used for measuring; drawInRect may shorten the text without updating it.
    double width = 0;
};

Qt::TextElideMode elideModeOf(unsigned mode)
{
    switch (mode) {
    case HVLineBreakByTruncatingHead:
        return Qt::ElideLeft;
    case HVLineBreakByTruncatingMiddle:
        return Qt::ElideMiddle;
    case HVLineBreakByTruncatingTail:
        return Qt::ElideRight;
    // Clipping and unknown modes leave the text whole.
    default:
        return Qt::ElideNone;
    }
}

// The lines of the string in the width: wrapped for the wrapping modes, one a paragraph (cut to
// the width for the truncating modes) otherwise.
QList<Line> layoutLines(const QString &string, const QFont &font, double width, unsigned mode)
{
    const QFontMetricsF metrics(font);
    QList<Line> lines;
    const QStringList paragraphs = string.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        if (mode == HVLineBreakByWordWrapping || mode == HVLineBreakByCharWrapping) {
            QTextLayout layout(paragraph, font);
            QTextOption option;
            // Word wrapping still breaks inside a word that is wider than the box.
            option.setWrapMode(mode == HVLineBreakByWordWrapping ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                                 : QTextOption::WrapAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width has to be set before the next createLine, because it decides where
                // this line ends and the next begins.
                line.setLineWidth(width);
                const QString text = paragraph.mid(line.textStart(), line.textLength());
                lines.append({text, line.naturalTextWidth()});
            }
            layout.endLayout();
            if (paragraph.isEmpty() && lines.isEmpty())
                lines.append({QString(), 0});
            continue;
        }
        const Qt::TextElideMode elide = elideModeOf(mode);
        const QString text = elide == Qt::ElideNone ? paragraph : metrics.elidedText(paragraph, elide, width);
        lines.append({text, metrics.horizontalAdvance(text)});
    }
    return lines;
}

} // namespace StringLayout

QSizeF boundingSizeWithFont(const QString &string, const QFont &font, double width, unsigned lineBreakMode)
{
    // Without this, splitting an empty string gives one empty paragraph, which would measure one
    // line high.
    if (string.isEmpty())
        return QSizeF(0, 0);
    const QList<StringLayout::Line> lines = StringLayout::layoutLines(string, font, width, lineBreakMode);
    double widest = 0;
    for (const StringLayout::Line &line : lines)
        widest = std::max(widest, line.width);
    // Rounded up so that a box of this size holds the text: three lines of 14.5 by 50.2 give 51 ×
    // 44.
    return QSizeF(std::ceil(widest), std::ceil(QFontMetricsF(font).height() * lines.size()));
}

QSizeF sizeWithFont(const QString &string, const QFont &font, double width)
{
    return boundingSizeWithFont(string, font, width, HVLineBreakByTruncatingTail);
}

void drawInRect(const QString &string, const QRectF &rect, const QFont &font, const QColor &color,
                unsigned lineBreakMode)
{
    const platform::GraphicsPort port = platform::GraphicsContext::current();
    QPainter *painter = port.painter;
    if (!painter || string.isEmpty())
        return;
    QList<StringLayout::Line> lines = StringLayout::layoutLines(string, font, rect.width(), lineBreakMode);
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.height();
    // Counts whole lines: a height of 50 with lines of 20 gives 2. The tolerance keeps a rect
    // exactly three lines high from losing one to rounding, and a rect lower than one line still
    // shows one.
    const qsizetype visible = std::max<qsizetype>(1, qsizetype(std::floor((rect.height() + 1e-6) / lineHeight)));
    if (lines.size() > visible) {
        // The last visible line ends with an ellipsis, as the text goes on below the rect.
        QString last = lines[visible - 1].text;
        for (qsizetype i = visible; i < lines.size(); ++i)
            last += QLatin1Char(' ') + lines[i].text;
        // With five lines and two visible, the second to fifth are joined by spaces and cut to the
        // width as one line.
        lines[visible - 1].text = metrics.elidedText(last.simplified(), Qt::ElideRight, rect.width());
        lines.resize(visible);
    }
    painter->save();
    painter->setFont(font);
    painter->setPen(color.isValid() ? color : QColor(Qt::black));
    // Needed across as well as down, since clipping mode keeps lines wider than the rect.
    painter->setClipRect(rect, Qt::IntersectClip);
    // The text runs downwards from the rect's top, upright whichever way y grows.
    if (!port.flipped) {
        // Mirrors y within the rect: for a rect from 10 to 30, y becomes 40 - y, so 10 and 30
        // change places and the text stays inside.
        painter->translate(0, rect.top() + rect.bottom());
        painter->scale(1, -1);
    }
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter->drawText(QPointF(rect.left(), rect.top() + i * lineHeight + metrics.ascent()), lines[i].text);
    painter->restore();
}

} // namespace HVPlattformOSString
