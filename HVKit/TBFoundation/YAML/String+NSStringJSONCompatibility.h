#pragma once

#include <QString>
#include <QVariant>

namespace NSStringJSONCompatibility {

// The JSON value of the text (an object as QVariantMap, an array as QVariantList, null as the
// null object), or nil when the text is no JSON document.
QVariant JSONValue(const QString &text);

} // namespace NSStringJSONCompatibility
