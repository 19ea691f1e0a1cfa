#pragma once

#include "Platform/XML/XMLElement.h"

#include <QVariantMap>

namespace HVKitCoreAdditions {

// Adds an attribute for every key of the dictionary, the value's text as its value, in the
// dictionary's order (an attribute of an existing name is replaced).
void setAttributesWithDictionary(platform::XMLElement &element, const QVariantMap &attributes);

} // namespace HVKitCoreAdditions
