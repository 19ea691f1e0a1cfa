#pragma once

#include <QColor>

namespace MRKitAdditions {

// Black or white, whichever reads on the colour as a background: black when the mean of red,
// green and blue is 0.5 or more, and for a colour without an RGB form.
QColor contrastingLabelColor(const QColor &color);

} // namespace MRKitAdditions
