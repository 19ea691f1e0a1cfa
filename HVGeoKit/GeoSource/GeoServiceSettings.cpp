#include "GeoServiceSettings.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QFile>
#include <QUrlQuery>

#include <mutex>

void GeoServiceSettings::registerDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const QString path = platform::Bundle::named(QStringLiteral("HVKitGeo"))
                                 .pathForResource(QStringLiteral("GeoServiceSettings"), QStringLiteral("plist"));
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return;
        const QVariant values = platform::PropertyList::read(file.readAll());
        if (values.typeId() == QMetaType::QVariantMap)
            platform::UserDefaults::standard().registerDefaults(values.toMap());
    });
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
