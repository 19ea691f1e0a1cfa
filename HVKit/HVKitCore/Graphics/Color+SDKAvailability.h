#pragma once

#include <QColor>

namespace SDKAvailability {

// Whether the two colours, both taken as RGB, differ by no more than the threshold in each of
// red, green, blue and alpha. An invalid other colour is reported and answers false.
bool isEqualToColor(const QColor &color, const QColor &other, double threshold);

} // namespace SDKAvailability
