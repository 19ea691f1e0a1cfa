/*
 * Turns a token into JSON bytes and back, so that fromData restores what data wrote.
 */
#include "Platform/Cloud/CloudServerChangeToken.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace platform {

QByteArray CloudServerChangeToken::data() const
{
    // The sequence is itself JSON text, so it is stored as a string: 12 goes in as "12" and comes
    // back unparsed.
    return QJsonDocument(QJsonObject{{QStringLiteral("epoch"), epoch},
                                     {QStringLiteral("sequence"), QString::fromUtf8(sequence)}})
        .toJson(QJsonDocument::Compact);
}

bool CloudServerChangeToken::fromData(const QByteArray &data, CloudServerChangeToken *token)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    if (!object.value(QStringLiteral("epoch")).isString() || !object.value(QStringLiteral("sequence")).isString())
        return false;
    // Assigned after both checks, so a refused input leaves the caller's token untouched.
    token->epoch = object.value(QStringLiteral("epoch")).toString();
    token->sequence = object.value(QStringLiteral("sequence")).toString().toUtf8();
    return true;
}

} // namespace platform
