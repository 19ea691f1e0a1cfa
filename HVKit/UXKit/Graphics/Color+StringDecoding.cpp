/*
 * Reads a colour from its text form by trying the "#" form first, then "rgba(", then "white(". The
 * helpers answer a text they cannot use with an empty optional, and the public function alone
 * turns that into an invalid colour and an error. Numbers are read leniently: text after the
 * number in a component is ignored, and a component without a number counts as 0.
 */
#include "Color+StringDecoding.h"

#include "Color+UXSystemColors.h"
#include "UXColorCoding.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The decimal number at the beginning of the text, leading white space skipped; 0 when the text
// does not begin with one.
double leadingNumber(const QString &text)
{
    // Matches a prefix, so "12.5px" gives 12.5 and "abc" gives 0. Static, so the pattern is
    // compiled once.
    static const QRegularExpression number(QStringLiteral(R"(^\s*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?))"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

// The parts between the opening and the closing text, split at ","; nothing when the string is
// not of that form.
std::optional<QStringList> functionArguments(const QString &string, const QString &opening)
{
    if (!string.startsWith(opening) || !string.endsWith(QLatin1Char(')')) || string.size() < opening.size() + 1)
        return std::nullopt;
    // Empty parts are kept: "rgba()" gives one empty part, which is fewer than the three its
    // caller needs.
    return string.mid(opening.size(), string.size() - opening.size() - 1).split(QLatin1Char(','));
}

std::optional<QColor> colorFromHex(const QString &string)
{
    // The hexadecimal digits after "#", up to the first character that is not one.
    quint64 value = 0;
    int digits = 0;
    for (qsizetype i = 1; i < string.size(); ++i) {
        const char16_t c = string.at(i).unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        value = value * 16 + quint64(digit);
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    double red, green, blue, alpha = 255;
    // The length of the text chooses the layout, with alpha in the lowest byte of the long form:
    // "#FF800040" gives red 255, green 128, blue 0 and alpha 64 / 255, about 0.25.
    if (string.size() == 9) {
        red = (value >> 24) & 0xFF;
        green = (value >> 16) & 0xFF;
        blue = (value >> 8) & 0xFF;
        alpha = value & 0xFF;
    } else {
        red = (value >> 16) & 0xFF;
        green = (value >> 8) & 0xFF;
        blue = value & 0xFF;
    }
    return UXSystemColors::ux_colorWithRed(red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0);
}

std::optional<QColor> parse(const QString &string)
{
    // These two lengths hold at most eight digits, so the value fits in 32 bits. A "#" text of
    // another length matches no form below and fails.
    if (string.startsWith(QLatin1Char('#')) && (string.size() == 7 || string.size() == 9))
        return colorFromHex(string);
    if (const auto parts = functionArguments(string, QStringLiteral("rgba("))) {
        if (parts->size() < 3)
            return std::nullopt;
        const double alpha = parts->size() > 3 ? leadingNumber(parts->at(3)) : 1.0;
        return UXSystemColors::ux_colorWithRed(leadingNumber(parts->at(0)) / 255.0, leadingNumber(parts->at(1)) / 255.0,
                                               leadingNumber(parts->at(2)) / 255.0, alpha);
    }
    if (const auto parts = functionArguments(string, QStringLiteral("white("))) {
        if (parts->isEmpty())
            return std::nullopt;
        const double alpha = parts->size() > 1 ? leadingNumber(parts->at(1)) : 1.0;
        return UXSystemColors::colorWithRGBWhite(leadingNumber(parts->at(0)), alpha);
    }
    return std::nullopt;
}

} // namespace

namespace StringDecoding {

QColor colorWithStringRepresentation(const QString &string, platform::Error *error)
{
    if (const auto color = parse(string))
        return *color;
    platform::setError(error, UXColorCoding::colorCodingError(
                                  QStringLiteral("Could not parse color data from string '%1'.").arg(string)));
    return {};
}

} // namespace StringDecoding
