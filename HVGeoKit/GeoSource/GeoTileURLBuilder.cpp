#include "GeoTileURLBuilder.h"

#include "GeoServiceSettings.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>

namespace GeoTileURLBuilderTemplates {

// A base address split at its mirror slot, in encoded form, so that an address is the two parts
// around the mirror's name and the path: no parsing of the base for every tile.
struct BaseTemplate
{
    bool valid = false;
    bool hasSlot = false;
    QByteArray prefix;
    QByteArray suffix;
};

const QString mirrorSlot = QStringLiteral("{s}");

// Whether the query names a key, a token or a client identifier (the items that
// GeoServiceSettings::redactedURL cuts from logs).
bool carriesSecret(const QByteArray &pathAndQuery)
{
    const qsizetype mark = pathAndQuery.indexOf('?');
    if (mark < 0)
        return false;
    for (const QByteArray &item : pathAndQuery.mid(mark + 1).split('&')) {
        const QByteArray name = item.left(item.indexOf('=')).toLower();
        if (name == "key" || name == "apikey" || name == "access_token" || name == "client")
            return true;
    }
    return false;
}

BaseTemplate parse(const QString &text)
{
    BaseTemplate base;
    const qsizetype slotCount = text.count(mirrorSlot);
    if (slotCount > 1)
        return base;
    if (slotCount == 0) {
        const QUrl url = GeoServiceSettings::baseAddressFromString(text);
        if (url.isEmpty())
            return base;
        base.prefix = url.toEncoded();
    } else {
        // Parse the address with two different names in the slot; the one character in which
        // the encoded forms differ is where the slot stands in the encoded address.
        QString withA = text, withB = text;
        withA.replace(mirrorSlot, QStringLiteral("a"));
        withB.replace(mirrorSlot, QStringLiteral("b"));
        const QByteArray a = GeoServiceSettings::baseAddressFromString(withA).toEncoded();
        const QByteArray b = GeoServiceSettings::baseAddressFromString(withB).toEncoded();
        if (a.isEmpty() || a.size() != b.size())
            return base;
        qsizetype at = -1;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) {
                if (at >= 0)
                    return base;
                at = i;
            }
        if (at < 0)
            return base;
        base.hasSlot = true;
        base.prefix = a.left(at);
        base.suffix = a.mid(at + 1);
    }
    // The fixed paths begin with "/".
    QByteArray &end = base.hasSlot ? base.suffix : base.prefix;
    if (end.endsWith('/'))
        end.chop(1);
    base.valid = true;
    return base;
}

// Each thread keeps the templates of the base addresses it has seen: the settings are read for
// every address, so a changed setting applies to the next tile, but parsed only when they change.
const BaseTemplate &templateFor(const QString &text)
{
    thread_local QHash<QString, BaseTemplate> templates;
    auto found = templates.constFind(text);
    if (found != templates.constEnd())
        return *found;
    if (templates.size() > 64)
        templates.clear();
    return *templates.insert(text, parse(text));
}

} // namespace GeoTileURLBuilderTemplates

QUrl GeoTileURLBuilder::tileURL(const QString &baseAddressKey, QStringView mirror, const QByteArray &pathAndQuery)
{
    const QString text = GeoServiceSettings::stringForKey(baseAddressKey);
    if (text.isEmpty())
        return {};
    const auto &base = GeoTileURLBuilderTemplates::templateFor(text);
    if (!base.valid || (base.hasSlot && mirror.isEmpty()))
        return {};
    QByteArray encoded;
    encoded.reserve(base.prefix.size() + mirror.size() + base.suffix.size() + pathAndQuery.size());
    encoded += base.prefix;
    if (base.hasSlot)
        encoded += mirror.toLatin1();
    encoded += base.suffix;
    encoded += pathAndQuery;
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    // A key or token goes over https only (or to this machine): a tile address that would carry
    // one across the network in clear is not made, and the source is unavailable.
    if (base.prefix.startsWith("http:") && GeoTileURLBuilderTemplates::carriesSecret(pathAndQuery)
        && !GeoServiceSettings::carriesSecretsSafely(url))
        return {};
    return url;
}

QByteArray GeoTileURLBuilder::zoomColumnRow(const GeoTreeReference &reference)
{
    const auto &index = reference.indexCoordinate;
    QByteArray text;
    text.reserve(24);
    text += number(std::int32_t(index.z));
    text += '/';
    text += number(std::int32_t(index.x));
    text += '/';
    text += number(std::int32_t(index.y));
    return text;
}

QByteArray GeoTileURLBuilder::number(std::int64_t value)
{
    // QByteArray::number ignores the locale: always ASCII digits and '-'.
    return QByteArray::number(qlonglong(value));
}

QByteArray GeoTileURLBuilder::queryItem(const char *name, const QString &value)
{
    if (value.isEmpty())
        return {};
    // A source sends the same key with every tile: encode it once per thread while it stays.
    thread_local QString lastValue;
    thread_local QByteArray lastEncoded;
    if (value != lastValue) {
        lastEncoded = QUrl::toPercentEncoding(value);
        lastValue = value;
    }
    return QByteArray(name) + '=' + lastEncoded;
}

qsizetype GeoTileURLBuilder::mirrorPosition(std::uint32_t random, int n)
{
    const double f = double(random % 100000) / 100000.0 * n;
    return qsizetype(std::round(f));
}

QString GeoTileURLBuilder::randomMirror(const QString &mirrors, int n)
{
    const qsizetype position = mirrorPosition(QRandomGenerator::global()->generate(), n);
    return position < mirrors.size() ? mirrors.mid(position, 1) : QString();
}

bool GeoTileURLBuilder::isValidStyle(const QString &style)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._/-]+$"));
    if (!allowed.match(style).hasMatch())
        return false;
    for (const QStringView step : QStringView(style).split(QLatin1Char('/')))
        if (step == QLatin1String(".."))
            return false;
    return true;
}

bool GeoTileURLBuilder::isValidHostLabel(const QString &label)
{
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$"));
    return allowed.match(label).hasMatch();
}
