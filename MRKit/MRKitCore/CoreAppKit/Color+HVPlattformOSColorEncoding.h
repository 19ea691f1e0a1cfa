#pragma once

#include <QColor>
#include <QString>

// The text form of a colour that the framework writes into its exchange files and archives:
// red, green, blue and alpha in calibrated RGB, each with three decimals, joined by commas
// ("1.000,0.000,0.000,1.000").
namespace HVPlattformOSColorEncoding {

// The colour's text; a colour that has no RGB form gives "0.000,0.000,0.000,0.000".
QString asString(const QColor &color);
// The same as asColor(string).
QColor colorFromString(const QString &string);
// The colour of the first four comma-separated parts, each read as a number from its start
// (white space skipped, a part without a number reads 0; further parts are ignored). Fewer than
// four parts give no colour (an invalid QColor).
QColor asColor(const QString &string);

} // namespace HVPlattformOSColorEncoding
