#include "Font+UXFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <cmath>

namespace UXFont {

QFont italicSystemFontOfSize(double size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setItalic(true);
    return font;
}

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
