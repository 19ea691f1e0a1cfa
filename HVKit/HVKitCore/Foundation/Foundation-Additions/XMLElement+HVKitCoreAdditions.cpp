/*
 * Turns each entry of a map into an attribute of an XML element, in ascending key order.
 */
#include "XMLElement+HVKitCoreAdditions.h"

namespace HVKitCoreAdditions {

void setAttributesWithDictionary(platform::XMLElement &element, const QVariantMap &attributes)
{
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        element.addAttribute(platform::XMLNode::attributeWithName(it.key(), it.value().toString()));
}

} // namespace HVKitCoreAdditions
