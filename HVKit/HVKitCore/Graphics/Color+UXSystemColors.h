#pragma once

#include <QColor>

// Constructors of the kit's colours, and the darkness measures that keep label texts readable.
// RGB colours are made as QColor RGB colours; greys of the white colour space as
// platform::colorWithWhite() makes them.
namespace UXSystemColors {

// Components from 0.0 to 1.0.
QColor ux_colorWithRed(double red, double green, double blue, double alpha);
// An RGB colour with red = green = blue = white.
QColor colorWithRGBWhite(double white, double alpha);
// Red, green and blue from 0 to 255, alpha from 0.0 to 1.0.
QColor color255WithRed(double red, double green, double blue, double alpha);
// An RGB grey with white / 255 in all three components.
QColor color255White(double white, double alpha);
// The grey of the kit's control icons: 0.4, opaque.
QColor controlIconColor();

// A grey answers its white; any other colour 0.2126 red + 0.7152 green + 0.0722 blue.
double luminance(const QColor &color);
double darkness(const QColor &color);
// The colour darkened in steps until its luminance is at most 0.51, so that it reads on a light
// background; darker colours come back unchanged.
QColor readableContrastingColor(const QColor &color);
// A shade of the colour at least this dark (see the source for the steps); the colour itself
// when it is dark enough already.
QColor colorWithMinimumShadow(const QColor &color, double minimumDarkness);

} // namespace UXSystemColors
