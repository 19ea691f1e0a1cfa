#pragma once

#include <QColor>
#include <QImage>

// The luminosity blend mode, which QPainter's composition modes lack: the result keeps the
// backdrop's hue and saturation and takes the source's luminosity (the non-separable blend of
// the W3C compositing model, with luminosity 0.3 R + 0.59 G + 0.11 B). It is computed per pixel.
namespace platform {

class LuminosityBlend
{
public:
    // The luminosity of a colour whose components run from 0 to 1.
    static double luminosity(double red, double green, double blue);

    // The blend of two opaque colours: the backdrop's colour moved to the source's luminosity,
    // its components brought back into 0 to 1 about that luminosity. Alphas are not looked at.
    static QColor blendColor(const QColor &backdrop, const QColor &source);

    // Draws the source over the destination with the blend, source-over, the source's alpha
    // scaled by the opacity (clamped to 0 to 1): where the destination is transparent the source
    // shows as it is, where the source is transparent the destination stays. The source's top
    // left corner lies at the destination's; what falls outside either image is left out. The
    // destination keeps its format.
    static void drawImage(QImage &destination, const QImage &source, double opacity = 1.0);
};

} // namespace platform
