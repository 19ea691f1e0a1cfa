#pragma once

#include <QColor>

// The fourteen label colours with which the user marks way points, sections, routes and other
// items: 0 disabled (grey), 1 selected, 2 red, 3 orange, 4 brown, 5 yellow, 6 green, 7 grey,
// 8 turquoise, 9 blue, 10 violet, 11 magenta, 12 purple, 13 graphite. Each has a normal, a
// highlight and a readable contrasting colour. The index UXLabelColorNone stands for no label
// colour and answers an invalid colour.
//
// The tables are filled once per process, at the first request from any thread; the selection
// colour of index 1 is the palette's at that moment.
constexpr unsigned UXLabelColorCount = 14;
constexpr unsigned UXLabelColorNone = 999;

namespace UXLabelColor {

QColor labelColorNormalWithIndex(unsigned index);
QColor labelColorHiliteWithIndex(unsigned index);
QColor labelColorContrastingWithIndex(unsigned index);
// The first index whose normal colour equals the colour within 0.1 per component, else
// UXLabelColorNone.
unsigned approximateLabelColorIndexForColor(const QColor &color);
void ensureLabelColors();

} // namespace UXLabelColor
