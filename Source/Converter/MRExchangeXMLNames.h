#pragma once

#include "Platform/XML/XMLElement.h"
#include "Platform/XML/XMLStreamReader.h"

#include <QHash>
#include <QString>

// How the exchange readers match element names while they read a document event by event, as
// their path expressions match in a parsed tree: a step without prefix ("wpt") names an element
// in the root element's default namespace (in no namespace when the root declares none), so
// GPX 1.0, GPX 1.1 and files without a namespace read alike; a prefixed step ("gpxdata:lap")
// names an element in the namespace the root declares for that prefix, and nothing when the
// root does not declare it.
class MRExchangeXMLNames
{
public:
    MRExchangeXMLNames() = default;
    // From the reader standing on the root element's start.
    explicit MRExchangeXMLNames(const platform::XMLStreamReader &root);
    // From the root element's declarations (prefix → URI, empty prefix for the default).
    explicit MRExchangeXMLNames(const QHash<QString, QString> &rootNamespaces);
    // For reading one element (or other node) of a parsed document: as the document's root
    // element declares them, wherever the node sits.
    static MRExchangeXMLNames forElement(const platform::XMLNode &element);

    // Whether the element the reader stands on is named by the step.
    bool matches(const platform::XMLStreamReader &reader, QStringView step) const;

private:
    QString _unprefixedNamespace;
    QHash<QString, QString> _prefixes;
};
