#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/XML/XMLElement.h"

#include <QString>

#include <optional>

// Building XML documents: named children with text, number, integer and date values, and
// children that are only added when there is a value. Every operation that adds a child appends
// it as the receiver's last child and answers it.
namespace HVKitAdditions {

platform::XMLElement xmlElementWithName(const QString &name);
platform::XMLElement addChildWithName(platform::XMLElement &receiver, const QString &name);
platform::XMLElement addChildWithName(platform::XMLElement &receiver, const QString &name, const QString &stringValue);
// Six decimals ("1.500000"), in the C locale.
platform::XMLElement addChildWithName(platform::XMLElement &receiver, const QString &name, double doubleValue);
platform::XMLElement addChildWithName(platform::XMLElement &receiver, const QString &name, qint32 integerValue);
// The ISO 8601 UTC text of the date.
platform::XMLElement addChildWithName(platform::XMLElement &receiver, const QString &name, platform::Date dateValue);
// The date that many seconds after the reference date.
platform::XMLElement addChildWithNameTimeIntervalValue(platform::XMLElement &receiver, const QString &name,
                                                       double timeIntervalValue);
// Nothing is added (and nothing answered) for a null or empty text, or no date.
std::optional<platform::XMLElement> onValueAddChildWithName(platform::XMLElement &receiver, const QString &name,
                                                            const QString &string);
std::optional<platform::XMLElement> onValueAddChildWithName(platform::XMLElement &receiver, const QString &name,
                                                            const std::optional<platform::Date> &date);
// <name><valueChildName>integer</valueChildName></name>; answers the outer element.
platform::XMLElement addChildWithName(platform::XMLElement &receiver, const QString &name,
                                      const QString &valueChildName, qint32 integerValue);

} // namespace HVKitAdditions
