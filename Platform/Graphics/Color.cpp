/*
 * Builds, classifies and mixes QColor values and reads system colours from the application
 * palette. The grey model rests on the colour's spec and hue: colorWithWhite makes an achromatic
 * HSV colour, and isWhiteColorSpace and numberOfComponents recognise it by those two marks. Mixing
 * and palette lookups return RGB colours, so their valid results count four components even when
 * they look grey.
 */
#include "Platform/Graphics/Color.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace platform {

// Both values are clamped first, since QColor::fromHsvF answers an invalid colour for components
// out of range.
QColor colorWithWhite(double white, double alpha)
{
    return QColor::fromHsvF(-1.0f, 0.0f, float(std::clamp(white, 0.0, 1.0)), float(std::clamp(alpha, 0.0, 1.0)));
}

// QColor(128, 128, 128) has the Rgb spec and so is no grey here.
bool isWhiteColorSpace(const QColor &color)
{
    return color.spec() == QColor::Hsv && color.hsvHue() == -1;
}

int numberOfComponents(const QColor &color)
{
    switch (color.spec()) {
    case QColor::Invalid:
        return 0;
    case QColor::Cmyk:
        return 5;
    default:
        return isWhiteColorSpace(color) ? 2 : 4;
    }
}

// Alpha is mixed like the other channels: opaque red blended a quarter of the way to white gives
// (1, 0.25, 0.25, 1).
QColor blendedColor(const QColor &color, double fraction, const QColor &other)
{
    if (!color.isValid() || !other.isValid())
        return {};
    const double f = std::clamp(fraction, 0.0, 1.0);
    const auto mix = [f](float a, float b) { return float((1.0 - f) * a + f * b); };
    const QColor from = color.toRgb();
    const QColor to = other.toRgb();
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

QColor highlightWithLevel(const QColor &color, double level)
{
    return blendedColor(color, level, QColor::fromRgbF(1, 1, 1, 1));
}

QColor shadowWithLevel(const QColor &color, double level)
{
    return blendedColor(color, level, QColor::fromRgbF(0, 0, 0, 1));
}

// The palette is read at each call, so a palette change shows in the next call.
QColor alternateSelectedControlColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight).toRgb();
}

QColor gridColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Mid).toRgb();
}

QColor textColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Text).toRgb();
}

QColor disabledControlTextColor()
{
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText).toRgb();
}

QColor controlShadowColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Dark).toRgb();
}

QColor controlBackgroundColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Base).toRgb();
}

} // namespace platform
