/*
 * Builds and inspects QFont values without keeping any state. The functions that take a size round
 * it to whole pixels and raise it to at least 1, because QFont refuses a pixel size of zero or
 * less. Styles are found by searching the lower-cased part of the name after the first dash.
 */
#include "Font+UXFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <cmath>

namespace UXFont {

QFont fontWithName(const QString &name, double size)
{
    // Only the first dash splits the name: "Helvetica-BoldOblique" gives the family "Helvetica"
    // and the style "boldoblique", which sets both bold and italic. Without a dash the whole name
    // is the family and both stay off.
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    const QString family = dash < 0 ? name : name.left(dash);
    const QString style = dash < 0 ? QString() : name.mid(dash + 1).toLower();
    QFont font(family);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setBold(style.contains(QLatin1String("bold")));
    font.setItalic(style.contains(QLatin1String("oblique")) || style.contains(QLatin1String("italic")));
    return font;
}

QFont labelFontOfSize(double size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

double systemFontSizeForControlSize(unsigned controlSize)
{
    switch (controlSize) {
    case 0:
        return 13;
    case 1:
        return 11;
    default:
        return 9;
    }
}

QFont italicSystemFontOfSize(double size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setItalic(true);
    return font;
}

// Each trait is written whether its bit is set or not, so a missing bit clears bold, italic or
// stretch. If both width bits are set, expanded wins.
QFont fontWithTrait(const QFont &font, std::uint32_t traits)
{
    QFont result = font;
    result.setItalic(traits & FontItalicTrait);
    result.setBold(traits & FontBoldTrait);
    result.setStretch(traits & FontExpandedTrait    ? QFont::Expanded
                      : traits & FontCondensedTrait ? QFont::Condensed
                                                    : QFont::Unstretched);
    result.setFixedPitch(traits & FontMonoSpaceTrait);
    if (traits & FontMonoSpaceTrait)
        result.setStyleHint(QFont::Monospace);
    return result;
}

bool isMonospacedFont(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const double narrow = metrics.horizontalAdvance(QStringLiteral("i"));
    const double wide = metrics.horizontalAdvance(QStringLiteral("w"));
    return std::abs(narrow - wide) < 2.0;
}

} // namespace UXFont
