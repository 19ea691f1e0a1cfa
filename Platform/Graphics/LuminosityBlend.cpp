/*
 * Moves a backdrop colour to a source's luminosity, for single colours and for whole images. Both
 * entry points go through setLuminosity, which shifts the three components equally and lets
 * clipColor pull the result back into range. drawImage then weighs source, backdrop and blended
 * colour by the two alphas, working on unpremultiplied copies and converting back at the end.
 */
#include "Platform/Graphics/LuminosityBlend.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace LuminosityBlendImpl {

struct Rgb
{
    double r, g, b;
};

// Brings components that the luminosity shift pushed below 0 or above 1 back into range along
// the line through the grey of the same luminosity, which keeps the luminosity and the hue.
Rgb clipColor(Rgb c)
{
    const double l = LuminosityBlend::luminosity(c.r, c.g, c.b);
    // A colour in range spreads over at most 1 and the shift keeps that spread, so n below 0 and x
    // above 1 do not occur together, and both can be measured before either correction.
    const double n = std::min({c.r, c.g, c.b});
    const double x = std::max({c.r, c.g, c.b});
    if (n < 0.0 && l - n > 0.0) {
        c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
    }
    // Blue (0, 0, 1) moved to luminosity 0.5 arrives as (0.39, 0.39, 1.39); its distances from 0.5
    // shrink by 0.5 / 0.89, giving about (0.44, 0.44, 1), still of luminosity 0.5.
    if (x > 1.0 && x - l > 0.0) {
        c = {l + (c.r - l) * (1.0 - l) / (x - l), l + (c.g - l) * (1.0 - l) / (x - l),
             l + (c.b - l) * (1.0 - l) / (x - l)};
    }
    return {std::clamp(c.r, 0.0, 1.0), std::clamp(c.g, 0.0, 1.0), std::clamp(c.b, 0.0, 1.0)};
}

Rgb setLuminosity(const Rgb &c, double l)
{
    // The luminosity weights add up to 1, so adding d to each component raises the luminosity by
    // d.
    const double d = l - LuminosityBlend::luminosity(c.r, c.g, c.b);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

int toByte(double value)
{
    return int(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

} // namespace LuminosityBlendImpl

using namespace LuminosityBlendImpl;

double LuminosityBlend::luminosity(double red, double green, double blue)
{
    return 0.3 * red + 0.59 * green + 0.11 * blue;
}

QColor LuminosityBlend::blendColor(const QColor &backdrop, const QColor &source)
{
    const QColor b = backdrop.toRgb();
    const QColor s = source.toRgb();
    const Rgb result = setLuminosity({b.redF(), b.greenF(), b.blueF()}, luminosity(s.redF(), s.greenF(), s.blueF()));
    return QColor::fromRgbF(float(result.r), float(result.g), float(result.b));
}

void LuminosityBlend::drawImage(QImage &destination, const QImage &source, double opacity)
{
    if (destination.isNull() || source.isNull())
        return;
    const double sourceOpacity = std::clamp(opacity, 0.0, 1.0);
    const QImage::Format format = destination.format();
    // Unpremultiplied pixels keep each colour exact whatever its alpha.
    QImage target = destination.convertToFormat(QImage::Format_ARGB32);
    const QImage top = source.convertToFormat(QImage::Format_ARGB32);
    const int width = std::min(target.width(), top.width());
    const int height = std::min(target.height(), top.height());
    for (int y = 0; y < height; ++y) {
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(y));
        const auto *in = reinterpret_cast<const QRgb *>(top.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb s = in[x];
            const QRgb b = out[x];
            const double as = qAlpha(s) / 255.0 * sourceOpacity;
            // Skipping here also keeps ao above 0 for the division in mix, since ao is at least
            // as.
            if (as <= 0.0)
                continue;
            const double ab = qAlpha(b) / 255.0;
            const Rgb cs{qRed(s) / 255.0, qGreen(s) / 255.0, qBlue(s) / 255.0};
            const Rgb cb{qRed(b) / 255.0, qGreen(b) / 255.0, qBlue(b) / 255.0};
            const Rgb blended = setLuminosity(cb, luminosity(cs.r, cs.g, cs.b));
            // Source-over with the blended colour where both are present:
            // co = as (1 - ab) Cs + ab (1 - as) Cb + as ab B, ao = as + ab (1 - as).
            const double ao = as + ab * (1.0 - as);
            // The three weights add up to ao, so the division turns the premultiplied sum back
            // into a plain colour. With as = 0.5 and ab = 1, the result is half backdrop and half
            // blended colour, and ao is 1.
            const auto mix = [&](double s, double bk, double bl) {
                return (as * (1.0 - ab) * s + ab * (1.0 - as) * bk + as * ab * bl) / ao;
            };
            out[x] = qRgba(toByte(mix(cs.r, cb.r, blended.r)), toByte(mix(cs.g, cb.g, blended.g)),
                           toByte(mix(cs.b, cb.b, blended.b)), toByte(ao));
        }
    }
    destination = target.convertToFormat(format);
}

} // namespace platform
