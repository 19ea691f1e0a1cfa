/*
 * Builds RGB colours through one clamping constructor and measures how dark a colour is. The two
 * darkening functions use that measure to decide how strongly to shadow a colour and when to stop.
 */
#include "Color+UXSystemColors.h"

#include "Platform/Graphics/Color.h"

#include <algorithm>

namespace UXSystemColors {

QColor ux_colorWithRed(double red, double green, double blue, double alpha)
{
    // Components outside 0 to 1 are taken as the nearest end, as calibrated colours do.
    const auto component = [](double value) { return float(std::clamp(value, 0.0, 1.0)); };
    return QColor::fromRgbF(component(red), component(green), component(blue), component(alpha));
}

QColor colorWithRGBWhite(double white, double alpha)
{
    return ux_colorWithRed(white, white, white, alpha);
}

QColor color255WithRed(double red, double green, double blue, double alpha)
{
    // Only the scale changes here: 51 becomes 51 / 255 = 0.2. Values above 255 are clamped in the
    // call.
    return ux_colorWithRed(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

QColor color255White(double white, double alpha)
{
    return colorWithRGBWhite(white / 255.0, alpha);
}

QColor controlIconColor()
{
    return colorWithRGBWhite(0.4, 1.0);
}

double luminance(const QColor &color)
{
    // A grey already carries its brightness as its value, so it needs no weighting.
    if (platform::isWhiteColorSpace(color))
        return color.valueF();
    const QColor rgb = color.toRgb();
    return 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF();
}

double darkness(const QColor &color)
{
    return 1.0 - luminance(color);
}

QColor readableContrastingColor(const QColor &color)
{
    QColor result = color;
    double excess = luminance(result) - 0.5;
    // The excess over 0.5 is also the shadow level: luminance 0.8 is shadowed with level 0.3, then
    // measured again. The loop ends only because each shadow lowers the luminance, and the 0.01
    // margin spares it ever smaller steps near 0.5.
    while (excess > 0.01) {
        result = platform::shadowWithLevel(result, excess);
        excess = luminance(result) - 0.5;
    }
    return result;
}

QColor colorWithMinimumShadow(const QColor &color, double minimumDarkness)
{
    double level = darkness(color);
    if (level > 1.0 || minimumDarkness <= level)
        return color;
    // Each step shadows the colour itself, not the previous shadow, a little more each time.
    QColor shadow;
    // With darkness 0.3 the levels tried are 0.3, 0.4, 0.5 and so on. If none up to 1.0 reaches
    // the minimum, the last shadow tried is the answer.
    do {
        shadow = platform::shadowWithLevel(color, level);
        level += 0.1;
    } while (level <= 1.0 && darkness(shadow) < minimumDarkness);
    return shadow;
}

} // namespace UXSystemColors
