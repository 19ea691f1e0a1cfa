#pragma once

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QVariant>

// The property-list reader that also reads YAML.
namespace TBYAMLSupportPatch {

// Data that looks like YAML (TBYAMLParser::doesDataContainYAMLFile) is read by the shared
// YAML parser with every recognition but ordered maps; anything else (XML, binary and old text
// property lists, JSON-like text) by the platform's property-list reader. `options` is the
// platform's mutability option, passed on.
QVariant propertyListWithData(const QByteArray &data, int options, platform::Error *error = nullptr);

} // namespace TBYAMLSupportPatch
