#pragma once

#include "Platform/Foundation/Error.h"

#include <QColor>
#include <QString>

namespace SDKAvailability {

// The string in upper case, and with the first letter of each word in upper case and the rest in
// lower case, by the rules of the user's current locale.
QString env_localizedUppercaseString(const QString &string);
QString env_localizedCapitalizedString(const QString &string);

// The text form of an RGB colour, "rgba(255,128,0)" or "rgba(255,128,0,0.5000)", or of a grey,
// "white(0.500)" or "white(0.500,0.5000)"; a null string for colours of other kinds. The error
// is never set. An invalid colour is reported.
QString stringRepresentationWithColor(const QColor &color, platform::Error *error = nullptr);

} // namespace SDKAvailability
