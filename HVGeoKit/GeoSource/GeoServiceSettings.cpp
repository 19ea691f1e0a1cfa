#include "GeoServiceSettings.h"

#include "HVDownloadRedaction.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/SecureAddress.h"

#include <QFile>
#include <QSet>
#include <QUrlQuery>

#include <mutex>

namespace GeoServiceSettingsResource {

// The resource's values, read once.
const QVariantMap &shippedValues()
{
    static const QVariantMap values = [] {
        const QString path = platform::Bundle::named(QStringLiteral("HVKitGeo"))
                                 .pathForResource(QStringLiteral("GeoServiceSettings"), QStringLiteral("plist"));
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return QVariantMap();
        const QVariant read = platform::PropertyList::read(file.readAll());
        return read.typeId() == QMetaType::QVariantMap ? read.toMap() : QVariantMap();
    }();
    return values;
}

} // namespace GeoServiceSettingsResource

void GeoServiceSettings::registerDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QVariantMap &values = GeoServiceSettingsResource::shippedValues();
        if (!values.isEmpty())
            platform::UserDefaults::standard().registerDefaults(values);
    });
}

QVariant GeoServiceSettings::shippedValueForKey(const QString &key)
{
    return GeoServiceSettingsResource::shippedValues().value(key);
}

QVariant GeoServiceSettings::valueForKey(const QString &key)
{
    registerDefaults();
    return platform::UserDefaults::standard().objectForKey(key);
}

QString GeoServiceSettings::stringForKey(const QString &key)
{
    const QVariant value = valueForKey(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QUrl GeoServiceSettings::baseAddressForKey(const QString &key)
{
    return baseAddressFromString(stringForKey(key));
}

QUrl GeoServiceSettings::baseAddressFromString(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()
        || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    return url;
}

QString GeoServiceSettings::baseAddressText(const QUrl &base)
{
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QUrl GeoServiceSettings::secureBaseAddressForKey(const QString &key)
{
    const QUrl url = baseAddressForKey(key);
    if (url.isEmpty() || carriesSecretsSafely(url))
        return url;
    // Once per setting: a service asks for every request.
    static std::mutex reportedMutex;
    static QSet<QString> reported;
    bool first = false;
    {
        std::lock_guard lock(reportedMutex);
        first = !reported.contains(key);
        reported.insert(key);
    }
    if (first)
        platform::systemLog(
            QStringLiteral("\"%1\" is not an https address; a request with a key or an account is not sent there.").arg(key));
    return {};
}

bool GeoServiceSettings::carriesSecretsSafely(const QUrl &url)
{
    // The same rule as the cloud database's login and every other account.
    return platform::SecureAddress::carriesSecretsSafely(url);
}

QString GeoServiceSettings::redacted(const QString &text, const QString &secret)
{
    if (secret.isEmpty())
        return text;
    QString result = text;
    result.replace(secret, QStringLiteral("<redacted>"));
    // The secret may stand percent-encoded in a URL's text.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    if (encoded != secret)
        result.replace(encoded, QStringLiteral("<redacted>"));
    return result;
}

QString GeoServiceSettings::redactedURL(const QUrl &url)
{
    if (!url.hasQuery())
        return url.toString(QUrl::FullyEncoded);
    static const QStringList secretItems = {QStringLiteral("apikey"), QStringLiteral("access_token"),
                                            QStringLiteral("key"), QStringLiteral("client")};
    QStringList parts;
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyEncoded))
        parts.append(name + QLatin1Char('=')
                     + (secretItems.contains(name, Qt::CaseInsensitive) ? QStringLiteral("<redacted>") : value));
    QString text = url.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment) + QLatin1Char('?')
                   + parts.join(QLatin1Char('&'));
    if (url.hasFragment())
        text += QLatin1Char('#') + url.fragment(QUrl::FullyEncoded);
    return text;
}

QString GeoServiceSettings::redactedSecrets(const QString &text, std::initializer_list<QString> secretKeys)
{
    QString result = HVDownloadRedaction::redactedText(text);
    for (const QString &key : secretKeys) {
        const QString secret = stringForKey(key);
        result = redacted(result, secret);
        const QString decoded = QUrl::fromPercentEncoding(secret.toUtf8());
        if (decoded != secret)
            result = redacted(result, decoded);
    }
    return result;
}

namespace GeoServiceSettingsRedaction {

QVariant redactedValue(const QVariant &value, const std::function<QString(const QString &)> &redactText)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return redactText(value.toString());
    case QMetaType::QUrl:
        return QUrl(redactText(value.toUrl().toString(QUrl::FullyEncoded)));
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = redactedValue(it.value(), redactText);
        return map;
    }
    case QMetaType::QVariantList: {
        QVariantList list = value.toList();
        for (QVariant &entry : list)
            entry = redactedValue(entry, redactText);
        return list;
    }
    default:
        if (value.userType() == qMetaTypeId<platform::Error>())
            return GeoServiceSettings::redactedError(value.value<platform::Error>(), redactText).toVariant();
        return value;
    }
}

} // namespace GeoServiceSettingsRedaction

platform::Error GeoServiceSettings::redactedError(const platform::Error &error,
                                                  const std::function<QString(const QString &)> &redactText)
{
    if (!error)
        return error;
    QVariantMap userInfo = error.userInfo();
    for (auto it = userInfo.begin(); it != userInfo.end(); ++it)
        it.value() = GeoServiceSettingsRedaction::redactedValue(it.value(), redactText);
    return platform::Error(error.domain(), error.code(), userInfo);
}
