#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLElement.h"
#include "Platform/XML/XMLNode.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Typed readers over the XML tree for the exchange-file readers: one value at an XPath or an
// attribute in one call, with a neutral value (null, nothing or 0) when the node is missing.
//
// Every XPath reader takes the LAST node the expression finds, in document order, so an XPath
// that matches several elements reads the last of them. The string readers trim white space
// and line ends before converting; stringForAttribute() and numberForXPath() do not. Numbers
// are read in the C locale from the start of the text (a text without a number reads as 0).
// XPath evaluation errors reach the caller only through the error out-parameter.
namespace HVKitCoreAdditions {

// The last node the XPath finds relative to the node, or a null node. A null XPath is
// reported and finds nothing.
platform::XMLNode elementForXPath(const platform::XMLNode &node, const QString &xpath,
                                  platform::Error *error = nullptr);
bool hasElementsForXPath(const platform::XMLNode &node, const QString &xpath);

// The value of the named attribute, untrimmed; a null string when the node has none.
QString stringForAttribute(const platform::XMLNode &node, const QString &name);
// stringForAttribute() of the node found at the XPath.
QString stringForAttribute(const platform::XMLNode &node, const QString &name, const QString &xpath,
                           platform::Error *error = nullptr);
double doubleForAttribute(const platform::XMLNode &node, const QString &name);
double doubleForAttribute(const platform::XMLNode &node, const QString &name, const QString &xpath,
                          platform::Error *error = nullptr);
// The ISO 8601 date of the attribute; nothing when it is absent or no date.
std::optional<platform::Date> dateForAttribute(const platform::XMLNode &node, const QString &name);
// Seconds since the reference date (1 January 2001 UTC) of dateForAttribute(); 0 without one.
double timeIntervalForAttribute(const platform::XMLNode &node, const QString &name);

// The trimmed string value of the node at the XPath; a null string without node.
QString stringForXPath(const platform::XMLNode &node, const QString &xpath, platform::Error *error = nullptr);
// The number of the untrimmed string value; nothing without node.
std::optional<double> numberForXPath(const platform::XMLNode &node, const QString &xpath,
                                     platform::Error *error = nullptr);
qint64 intForXPath(const platform::XMLNode &node, const QString &xpath, platform::Error *error = nullptr);
// Read in single precision and widened: "0.1" gives 0.10000000149011612.
double floatForXPath(const platform::XMLNode &node, const QString &xpath, platform::Error *error = nullptr);
double doubleForXPath(const platform::XMLNode &node, const QString &xpath, platform::Error *error = nullptr);
std::optional<platform::Date> dateForXPath(const platform::XMLNode &node, const QString &xpath,
                                           platform::Error *error = nullptr);
double timeIntervalForXPath(const platform::XMLNode &node, const QString &xpath, platform::Error *error = nullptr);
// The clock time "h:m:s" of the trimmed text in seconds; 0 without node.
double secondsForXPath(const platform::XMLNode &node, const QString &xpath, platform::Error *error = nullptr);

// The text between "<tag>" and "</tag>" inside the XML text of the node at the XPath (of the
// node itself for a null XPath); a null string when there is none.
QString stringForTagInXPath(const platform::XMLNode &node, const QString &xpath, const QString &tag,
                            platform::Error *error = nullptr);
qint64 intForTagInXPath(const platform::XMLNode &node, const QString &xpath, const QString &tag,
                        platform::Error *error = nullptr);
double doubleForTagInXPath(const platform::XMLNode &node, const QString &xpath, const QString &tag,
                           platform::Error *error = nullptr);

// Stores doubleForXPath() through the pointer and answers true when a node exists at the XPath;
// answers false and leaves the value alone otherwise. A null pointer is reported first.
bool getDoubleForXPath(const platform::XMLNode &node, const QString &xpath, double *value,
                       platform::Error *error = nullptr);
// Calls the block with doubleForXPath() when a node exists at the XPath. Answers false only
// when the caller passed an error out-parameter and an error stands in it afterwards; a
// missing node answers true without calling the block.
bool getDoubleForXPath(const platform::XMLNode &node, const QString &xpath, platform::Error *error,
                       const std::function<void(double)> &block);

// A new element with the children appended in order, then the attribute nodes.
platform::XMLElement elementWithName(const QString &name, const QList<platform::XMLNode> &children,
                                     const QList<platform::XMLNode> &attributes);

} // namespace HVKitCoreAdditions
