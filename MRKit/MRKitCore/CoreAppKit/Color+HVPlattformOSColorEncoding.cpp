#include "Color+HVPlattformOSColorEncoding.h"

#include <QStringList>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace ColorHVPlattformOSColorEncoding {

// Reads the number at the start of the part the way C's strtof does in the C locale (so that a
// German desktop does not turn "0.5" into 0): leading white space and a sign are taken, reading
// stops at the first character that does not belong to the number, and no number reads 0.
float leadingNumber(const QString &part)
{
    const QByteArray bytes = part.toLatin1();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    while (begin != end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    float value = 0.0f;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0f;
    return negative ? -value : value;
}

// Colours keep their components from 0 to 1; anything else in a file (or not a number) would
// give a colour that draws as nothing predictable.
float component(float value)
{
    if (std::isnan(value))
        return 0.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace ColorHVPlattformOSColorEncoding

namespace HVPlattformOSColorEncoding {

QString asString(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("0.000,0.000,0.000,0.000");
    const QColor rgb = color.toRgb();
    return QString::asprintf("%.3f,%.3f,%.3f,%.3f", rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

QColor colorFromString(const QString &string)
{
    return asColor(string);
}

QColor asColor(const QString &string)
{
    using ColorHVPlattformOSColorEncoding::component;
    using ColorHVPlattformOSColorEncoding::leadingNumber;
    const QStringList parts = string.split(QLatin1Char(','));
    if (parts.size() < 4)
        return {};
    return QColor::fromRgbF(component(leadingNumber(parts[0])), component(leadingNumber(parts[1])),
                            component(leadingNumber(parts[2])), component(leadingNumber(parts[3])));
}

} // namespace HVPlattformOSColorEncoding
