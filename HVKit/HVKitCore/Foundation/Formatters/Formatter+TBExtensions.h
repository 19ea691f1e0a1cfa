#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Formatter.h"

#include <QString>
#include <QVariant>

namespace TBExtensions {

// Parses the text with the formatter; when the parse fails and the caller asked for an error,
// the formatter's error text becomes an error of the Cocoa domain with the formatting-error
// code 2048. Answers the formatter's flag.
bool getObjectValue(platform::Formatter &formatter, QVariant *value, const QString &string,
                    platform::Error *error);

} // namespace TBExtensions
