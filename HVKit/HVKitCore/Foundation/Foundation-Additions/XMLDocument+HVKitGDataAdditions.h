#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLDocument.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The typed XPath readers of XMLNode+HVKitCoreAdditions.h, relative to the document node.
// Each reads the last node the expression finds.
namespace HVKitGDataAdditions {

platform::XMLNode elementForXPath(const platform::XMLDocument &document, const QString &xpath,
                                  platform::Error *error = nullptr);
bool hasElementsForXPath(const platform::XMLDocument &document, const QString &xpath);
// The trimmed string value; a null string without node.
QString stringForXPath(const platform::XMLDocument &document, const QString &xpath, platform::Error *error = nullptr);
std::optional<platform::Date> dateForXPath(const platform::XMLDocument &document, const QString &xpath,
                                           platform::Error *error = nullptr);
// Read in single precision and widened to double; 0 without node.
double floatForXPath(const platform::XMLDocument &document, const QString &xpath, platform::Error *error = nullptr);
double doubleForXPath(const platform::XMLDocument &document, const QString &xpath, platform::Error *error = nullptr);

// The document's XML bytes decoded as UTF-8.
QString XMLString(const platform::XMLDocument &document);
// The document's XML bytes; the options are accepted for callers that pass them and ignored.
QByteArray XMLDataWithOptions(const platform::XMLDocument &document, unsigned options);

} // namespace HVKitGDataAdditions
