#pragma once

#include "Platform/Foundation/Error.h"

#include <QColor>
#include <QString>
#include <QVariant>

// What the colour codings share: their error and the texts that name a colour or a property
// list in it.
namespace UXColorCoding {

// An error of the foundation kit's domain with code 33 and the description.
platform::Error colorCodingError(const QString &description);
// "rgb 1 0.5 0 1", "white 0.5 1", "cmyk ..." : the model and its components.
QString describeColor(const QColor &color);
// A property list in the platform's old text form: strings as they are, numbers, "( a, b )",
// "{ key = value; }".
QString describePropertyList(const QVariant &plist);

} // namespace UXColorCoding
