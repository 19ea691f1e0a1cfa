#pragma once

#include <QColor>

// The colour labels that the user gives to way points and sections. A document stores a label
// as a small integer code (0 no label); each code is drawn with a strong frame colour and a
// light fill colour. Codes without a colour of their own answer like 0, the grid colour.
//
// Colours are calibrated RGB colours (QColor RGB).
namespace HVLabelColor {

// Red, green and blue all equal to white; components from 0.0 to 1.0.
QColor colorWithRGBWhite(double white, double alpha);
// Red, green and blue from 0 to 255, alpha from 0.0 to 1.0.
QColor colorWithIntegerRed(unsigned red, unsigned green, unsigned blue, double alpha);

// Stores the code's frame and fill colour into those of the two that are given.
void labelColor(unsigned code, QColor *frameColor, QColor *fillColor);
// The code's frame colour.
QColor labelColor(unsigned code);
// The first code, in the order 0, 222, 200, 210, 211, 220, 120, 202, 2, 10, 212, 101, 111,
// whose frame colour lies within 0.1 of the colour in each component; 0 when none does.
unsigned labelColorForColor(const QColor &color);

} // namespace HVLabelColor
