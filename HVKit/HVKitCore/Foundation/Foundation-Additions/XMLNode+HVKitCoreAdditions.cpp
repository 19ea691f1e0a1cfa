/*
 * Reads typed values from an XML node by three routes: an attribute, the text of a node found by
 * XPath, and the text inside a tag of the node's serialised XML. An XPath goes through one lookup
 * that gives the last match. A missing node travels on as a null node or null string, which the
 * readers test before they convert anything. Numbers and dates go through shared scanners, and a
 * separate helper builds an element from ready nodes.
 */
#include "XMLNode+HVKitCoreAdditions.h"

#include "Date+GMTDateScanners.h"
#include "HVDebug.h"
#include "String+Components.h"

#include "Platform/Foundation/Scanner.h"

using platform::Date;
using platform::Error;
using platform::Scanner;
using platform::XMLElement;
using platform::XMLNode;

namespace HVKitCoreAdditions {

namespace {

// The node's string value trimmed, or a null string without node.
QString trimmedString(const XMLNode &found)
{
    return found ? found.stringValue().trimmed() : QString();
}

double timeIntervalOf(const std::optional<Date> &date)
{
    // 0.0 is also the interval of the reference date itself, so it does not by itself mean a
    // missing date.
    return date ? date->timeIntervalSinceReferenceDate() : 0.0;
}

} // namespace

XMLNode elementForXPath(const XMLNode &node, const QString &xpath, Error *error)
{
    // The xpath is tested first, so a nil one is reported even for a null node; a null node alone
    // gives no report.
    if (!HVEnsureNotNil(xpath) || !node)
        return {};
    const QList<XMLNode> nodes = node.nodesForXPath(xpath, error);
    // With several matches the last wins: of three nodes the third is answered.
    return nodes.isEmpty() ? XMLNode() : nodes.last();
}

bool hasElementsForXPath(const XMLNode &node, const QString &xpath)
{
    return !elementForXPath(node, xpath).isNull();
}

QString stringForAttribute(const XMLNode &node, const QString &name)
{
    return node.toElement().attributeValue(name);
}

QString stringForAttribute(const XMLNode &node, const QString &name, const QString &xpath, Error *error)
{
    const XMLNode found = elementForXPath(node, xpath, error);
    return found ? stringForAttribute(found, name) : QString();
}

double doubleForAttribute(const XMLNode &node, const QString &name)
{
    const QString value = stringForAttribute(node, name);
    // The attribute's text reaches the scanner untrimmed, unlike the text in doubleForXPath().
    return value.isNull() ? 0.0 : Scanner::doubleValueOfString(value);
}

double doubleForAttribute(const XMLNode &node, const QString &name, const QString &xpath, Error *error)
{
    const XMLNode found = elementForXPath(node, xpath, error);
    return found ? doubleForAttribute(found, name) : 0.0;
}

std::optional<Date> dateForAttribute(const XMLNode &node, const QString &name)
{
    const QString value = stringForAttribute(node, name);
    if (value.isNull())
        return std::nullopt;
    return GMTDateScanners::dateWithISO8601DateString(value);
}

double timeIntervalForAttribute(const XMLNode &node, const QString &name)
{
    return timeIntervalOf(dateForAttribute(node, name));
}

QString stringForXPath(const XMLNode &node, const QString &xpath, Error *error)
{
    return trimmedString(elementForXPath(node, xpath, error));
}

std::optional<double> numberForXPath(const XMLNode &node, const QString &xpath, Error *error)
{
    const XMLNode found = elementForXPath(node, xpath, error);
    // Unlike doubleForXPath(), a missing node gives nothing here, so it can be told from a written
    // 0.
    if (!found)
        return std::nullopt;
    return Scanner::doubleValueOfString(found.stringValue());
}

qint64 intForXPath(const XMLNode &node, const QString &xpath, Error *error)
{
    const QString text = stringForXPath(node, xpath, error);
    return text.isNull() ? 0 : Scanner::integerValueOfString(text);
}

double floatForXPath(const XMLNode &node, const QString &xpath, Error *error)
{
    const QString text = stringForXPath(node, xpath, error);
    // Rounding to float shows in large whole numbers too: "16777217" comes back as 16777216.
    return text.isNull() ? 0.0 : double(float(Scanner::doubleValueOfString(text)));
}

double doubleForXPath(const XMLNode &node, const QString &xpath, Error *error)
{
    const QString text = stringForXPath(node, xpath, error);
    return text.isNull() ? 0.0 : Scanner::doubleValueOfString(text);
}

std::optional<Date> dateForXPath(const XMLNode &node, const QString &xpath, Error *error)
{
    const QString text = stringForXPath(node, xpath, error);
    if (text.isNull())
        return std::nullopt;
    return GMTDateScanners::dateWithISO8601DateString(text);
}

double timeIntervalForXPath(const XMLNode &node, const QString &xpath, Error *error)
{
    return timeIntervalOf(dateForXPath(node, xpath, error));
}

double secondsForXPath(const XMLNode &node, const QString &xpath, Error *error)
{
    const QString text = stringForXPath(node, xpath, error);
    return text.isNull() ? 0.0 : GMTDateScanners::secondsWithTimeString(text);
}

QString stringForTagInXPath(const XMLNode &node, const QString &xpath, const QString &tag, Error *error)
{
    // A nil xpath means the node itself; it must not reach elementForXPath(), which would report
    // it and find nothing.
    const XMLNode found = xpath.isNull() ? node : elementForXPath(node, xpath, error);
    if (!found)
        return {};
    // The tag is looked for in the XML text, not in the node tree, and its contents are not
    // trimmed here.
    const QString xml = found.XMLString();
    if (xml.isEmpty())
        return {};
    return Components::contentsOfTag(xml, tag);
}

qint64 intForTagInXPath(const XMLNode &node, const QString &xpath, const QString &tag, Error *error)
{
    const QString text = stringForTagInXPath(node, xpath, tag, error);
    return text.isNull() ? 0 : Scanner::integerValueOfString(text);
}

double doubleForTagInXPath(const XMLNode &node, const QString &xpath, const QString &tag, Error *error)
{
    const QString text = stringForTagInXPath(node, xpath, tag, error);
    return text.isNull() ? 0.0 : Scanner::doubleValueOfString(text);
}

bool getDoubleForXPath(const XMLNode &node, const QString &xpath, double *value, Error *error)
{
    // A nil pointer is reported but does not end the call: the answer still tells whether text was
    // found. On false the target keeps its old value.
    const bool haveValue = HVEnsureNotNil(value);
    const QString text = stringForXPath(node, xpath, error);
    if (text.isNull())
        return false;
    if (haveValue)
        *value = Scanner::doubleValueOfString(text);
    return true;
}

bool getDoubleForXPath(const XMLNode &node, const QString &xpath, Error *error, const std::function<void(double)> &block)
{
    const XMLNode found = elementForXPath(node, xpath, error);
    // No node counts as success: the block is not called and the answer is true, where the
    // overload above answers false.
    if (!found)
        return true;
    if (block)
        block(Scanner::doubleValueOfString(found.stringValue().trimmed()));
    // Read after the block has run, so an error the block stores through the same pointer also
    // makes the answer false.
    return !(error && !error->isNull());
}

XMLElement elementWithName(const QString &name, const QList<XMLNode> &children, const QList<XMLNode> &attributes)
{
    XMLElement element = XMLNode::elementWithName(name);
    for (const XMLNode &child : children)
        element.addChild(child);
    for (const XMLNode &attribute : attributes)
        element.addAttribute(attribute);
    return element;
}

} // namespace HVKitCoreAdditions
