#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLElement.h"

#include <QList>
#include <QString>

#include <optional>

// What the file importers ask of an exchange file's tree. Paths are written with plain element
// names ("trkseg/trkpt[1]/time") and matched by local name, so a file finds its elements
// whatever namespace (or none) it declares.
namespace HistoryImporterXML {

// The file parsed without entities or DTD loading; a null document when it cannot be read.
platform::XMLDocument parseFile(const QString &path);
// "a/b[1]/c" as an XPath over local names, relative to the context node ("//" keeps its meaning).
QString localNamePath(const QString &path);
QList<platform::XMLElement> elements(const platform::XMLNode &node, const QString &path);
platform::XMLElement firstElement(const platform::XMLNode &node, const QString &path);
std::optional<platform::Date> dateAt(const platform::XMLNode &node, const QString &path);

} // namespace HistoryImporterXML
