#pragma once

#include <QString>
#include <QVariant>

// Numbers read back from texts of the settings store and of track attributes.
namespace MRKitAdditions {

// A text with "." gives its double reading, any other its integer reading (leading digits, 0
// when there are none); a null text gives nil.
QVariant numberWithString(const QString &text);

} // namespace MRKitAdditions
