#pragma once

#include <QColor>

// What the system expects of the platform's colours, on QColor.
//
// The platform keeps grey colours (its white colour space: one white component and alpha) apart
// from RGB colours. QColor has no grey model; a grey is kept as an achromatic HSV colour (hue
// -1, saturation 0, value = white), which QColor preserves as it stands. RGB, HSV with a hue
// and HSL colours count as RGB colours of four components (red, green, blue, alpha).
namespace platform {

// A grey of the white colour space.
QColor colorWithWhite(double white, double alpha);
bool isWhiteColorSpace(const QColor &color);
// 2 for a grey, 4 for an RGB colour, 5 for CMYK, 0 for an invalid colour.
int numberOfComponents(const QColor &color);

// The colour mixed with the other colour in RGB: fraction 0 is the colour, 1 the other one.
QColor blendedColor(const QColor &color, double fraction, const QColor &other);
// Blends towards the highlight colour (white) and the shadow colour (black) by the level.
QColor highlightWithLevel(const QColor &color, double level);
QColor shadowWithLevel(const QColor &color, double level);

// The colour of selected items in an active list: the application palette's highlight.
QColor alternateSelectedControlColor();
// The system colours of the application palette, as RGB colours: the lines of grids and
// tables, the text of documents, the text of disabled controls, the shadow edge of controls and
// the background of controls such as lists and text fields.
QColor gridColor();
QColor textColor();
QColor disabledControlTextColor();
QColor controlShadowColor();
QColor controlBackgroundColor();

} // namespace platform
