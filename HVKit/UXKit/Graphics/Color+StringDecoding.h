#pragma once

#include "Platform/Foundation/Error.h"

#include <QColor>
#include <QString>

// The text form of a colour, as settings and documents store it:
//   "#RRGGBB" or "#RRGGBBAA" (read only), "rgba(r,g,b[,a])" with red, green and blue from 0 to
//   255 and alpha from 0.0 to 1.0, "white(w[,a])" with white and alpha from 0.0 to 1.0.
namespace StringDecoding {

// The colour, or an invalid colour and the error (TBErrorDomain, code 33).
QColor colorWithStringRepresentation(const QString &string, platform::Error *error = nullptr);

} // namespace StringDecoding
