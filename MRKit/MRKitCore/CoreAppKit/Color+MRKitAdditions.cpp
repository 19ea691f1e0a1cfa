/*
 * Chooses by the plain, unweighted mean of the components: pure green averages 0.333 and gets
 * white, yellow averages 0.667 and gets black.
 */
#include "Color+MRKitAdditions.h"

namespace MRKitAdditions {

QColor contrastingLabelColor(const QColor &color)
{
    const QColor black = QColor::fromRgbF(0, 0, 0, 1);
    if (!color.isValid())
        return black;
    const QColor rgb = color.toRgb();
    const double mean = (rgb.redF() + rgb.greenF() + rgb.blueF()) / 3.0;
    return mean >= 0.5 ? black : QColor::fromRgbF(1, 1, 1, 1);
}

} // namespace MRKitAdditions
