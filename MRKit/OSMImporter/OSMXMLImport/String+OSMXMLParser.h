#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Readers of one element's text ("<node id=\"5\" lat=\"1.5\" lon=\"2.5\">", "<tag k=\"highway\"
// v=\"path\"/>") for the OSM XML parsers. Attributes are read by name through the platform's XML
// reader from the element's start tag, so that an attribute whose name or value merely contains
// another attribute's name (user="Platon" holds "lat") is never taken for it, and character
// references in values are decoded.
//
// The namespace stands for the parser's additions to text; it cannot carry the parser's own name,
// which is the class's.
namespace OSMXMLParserStrings {

// Calls the block with the value of the attribute of that name of the text's first start tag and
// answers true; false when the text has no start tag or the tag has no such attribute. An empty
// value ("") is a value. A missing name or block is reported.
bool attributeForKey(const QString &text, const QString &key,
                     const std::function<void(const QString &value)> &parseValueBlock);
// The value read as a 64-bit integer (0 when it is none), as a double (0 when it is none), or
// unchanged.
bool attributeForKeyResultUInteger(const QString &text, const QString &key,
                                   const std::function<void(long long value)> &block);
bool attributeForKeyResultDouble(const QString &text, const QString &key,
                                 const std::function<void(double value)> &block);
bool attributeForKeyResultString(const QString &text, const QString &key,
                                 const std::function<void(const QString &value)> &block);

// The value, or a null string when the attribute is absent.
QString stringAttributeForName(const QString &text, const QString &name);
// The value read as a 64-bit integer, or NSNotFound (0x7FFFFFFFFFFFFFFF) when it is absent.
long long unsigedIntegerAttributeForName(const QString &text, const QString &name);

// The texts of the elements of that name, each from its "<" up to and including the ">" that ends
// its start tag (a ">" inside a quoted value does not end it), in order; empty when there is
// none. A start tag without its end ends the search.
QStringList elementsWithName(const QString &text, const QString &name);

} // namespace OSMXMLParserStrings
