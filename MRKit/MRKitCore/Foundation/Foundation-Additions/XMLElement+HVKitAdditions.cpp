/*
 * Builds XML elements and appends them to a receiver, with values turned into text first. The
 * overloads for numbers and dates format their value and call the string overload, which makes the
 * element and adds it. The type of the argument picks the format: 3 is written as "3", 3.0 as
 * "3.000000".
 */
#include "XMLElement+HVKitAdditions.h"

#include "Date+ISO8601.h"
#include "HVDebug.h"

#include "Platform/XML/XMLNode.h"

namespace HVKitAdditions {

platform::XMLElement xmlElementWithName(const QString &name)
{
    // An empty name that is not null passes this check.
    HVEnsure(!name.isNull());
    return platform::XMLNode::elementWithName(name);
}

// Adding puts a copy into the receiver's tree: that copy is the child answered, so that what the
// caller adds to it lands in the tree.
platform::XMLElement addChildWithName(platform::XMLElement &receiver, const QString &name)
{
    return receiver.addChild(xmlElementWithName(name)).toElement();
}

platform::XMLElement addChildWithName(platform::XMLElement &receiver, const QString &name, const QString &stringValue)
{
    HVEnsure(!name.isNull());
    return receiver.addChild(platform::XMLNode::elementWithName(name, stringValue)).toElement();
}

platform::XMLElement addChildWithName(platform::XMLElement &receiver, const QString &name, double doubleValue)
{
    // Anything finer than six decimals is lost: 0.0000004 gives "0.000000".
    return addChildWithName(receiver, name, QString::asprintf("%f", doubleValue));
}

platform::XMLElement addChildWithName(platform::XMLElement &receiver, const QString &name, qint32 integerValue)
{
    return addChildWithName(receiver, name, QString::number(integerValue));
}

platform::XMLElement addChildWithName(platform::XMLElement &receiver, const QString &name, platform::Date dateValue)
{
    return addChildWithName(receiver, name, ISO8601::stringForUTCWithFormatISO8601(dateValue));
}

platform::XMLElement addChildWithNameTimeIntervalValue(platform::XMLElement &receiver, const QString &name,
                                                       double timeIntervalValue)
{
    // Wrapping the seconds in a Date selects the date overload; the bare double would be written
    // as a decimal number.
    return addChildWithName(receiver, name, platform::Date(timeIntervalValue));
}

std::optional<platform::XMLElement> onValueAddChildWithName(platform::XMLElement &receiver, const QString &name,
                                                            const QString &string)
{
    if (string.isEmpty())
        return std::nullopt;
    return addChildWithName(receiver, name, string);
}

std::optional<platform::XMLElement> onValueAddChildWithName(platform::XMLElement &receiver, const QString &name,
                                                            const std::optional<platform::Date> &date)
{
    // Only a missing date counts as no value; the reference date itself, 0 seconds, is written.
    if (!date)
        return std::nullopt;
    return addChildWithName(receiver, name, *date);
}

platform::XMLElement addChildWithName(platform::XMLElement &receiver, const QString &name,
                                      const QString &valueChildName, qint32 integerValue)
{
    platform::XMLElement outer = xmlElementWithName(name);
    // The value child goes in before the outer element is added, because addChild() puts a copy
    // into the receiver's tree and the copy has to contain it.
    addChildWithName(outer, valueChildName, integerValue);
    receiver.addChild(outer);
    return outer;
}

} // namespace HVKitAdditions
