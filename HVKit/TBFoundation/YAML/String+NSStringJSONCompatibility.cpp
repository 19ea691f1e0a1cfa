/*
 * Parses JSON text with Qt and rebuilds the tree by hand, so that a JSON null becomes
 * platform::null() and not Qt's own null variant. JSONValue() takes the top array or object, and
 * valueOf() walks down from there by recursion.
 */
#include "String+NSStringJSONCompatibility.h"

#include "Platform/Foundation/Null.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace NSStringJSONCompatibility {

namespace {

QVariant valueOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return platform::null();
    case QJsonValue::Array: {
        QVariantList items;
        for (const QJsonValue &item : value.toArray())
            items.append(valueOf(item));
        return items;
    }
    case QJsonValue::Object: {
        QVariantMap entries;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            entries.insert(it.key(), valueOf(it.value()));
        return entries;
    }
    // Strings, numbers and booleans hold nothing nested, so Qt's own conversion will do.
    default:
        return value.toVariant();
    }
}

} // namespace

QVariant JSONValue(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A failed parse answers an invalid variant, which differs from the null object.
    if (error.error != QJsonParseError::NoError || document.isNull())
        return {};
    return document.isArray() ? valueOf(document.array()) : valueOf(document.object());
}

} // namespace NSStringJSONCompatibility
