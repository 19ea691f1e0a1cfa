#include "Color+SDKAvailability.h"

#include "HVDebug.h"

#include <cmath>

namespace SDKAvailability {

bool isEqualToColor(const QColor &color, const QColor &other, double threshold)
{
    if (!other.isValid()) {
        HVDebugBreak(QStringLiteral("#ensure failed for parameter %1 != nil").arg(QStringLiteral("other")));
        return false;
    }
    if (!color.isValid())
        return false;
    // QColor keeps 16 bits a component: a difference that is the threshold in the values the
    // caller gave may come back up to one step larger.
    const double tolerance = threshold + 1.0 / 65535.0;
    const QColor a = color.toRgb();
    const QColor b = other.toRgb();
    return std::abs(a.redF() - b.redF()) <= tolerance && std::abs(a.greenF() - b.greenF()) <= tolerance
           && std::abs(a.blueF() - b.blueF()) <= tolerance && std::abs(a.alphaF() - b.alphaF()) <= tolerance;
}

} // namespace SDKAvailability
