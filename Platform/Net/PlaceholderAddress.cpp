/*
 * Picks the host, or for mailto links the recipients' domains, out of a URL and tests it against
 * the example domain. Both URL checks go through placeholderHostOf, whose null string means no
 * placeholder. refuse also uses the returned lower-case name as the key into a process-wide set,
 * so that one host is logged once however its address is spelled.
 */
#include "Platform/Net/PlaceholderAddress.h"

#include "Platform/Foundation/Exception.h"

#include <QSet>

#include <mutex>

namespace platform {

namespace {

std::mutex reportedMutex;

QSet<QString> &reportedHosts()
{
    static QSet<QString> hosts;
    return hosts;
}

// The domains of a mailto link's recipients: "a@x.example,b@y.org" gives x.example and y.org.
QStringList mailDomains(const QUrl &url)
{
    QStringList domains;
    const QString recipients = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
    for (const QString &recipient : recipients.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The last at sign starts the domain, as a quoted local part may hold one itself.
        const qsizetype at = recipient.lastIndexOf(QLatin1Char('@'));
        if (at >= 0)
            domains.append(recipient.mid(at + 1).trimmed());
    }
    return domains;
}

// The placeholder host of the address, or a null string when it has none.
QString placeholderHostOf(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0) {
        for (const QString &domain : mailDomains(url))
            if (PlaceholderAddress::isPlaceholderHost(domain))
                return domain.toLower();
        return {};
    }
    const QString host = url.host();
    return PlaceholderAddress::isPlaceholderHost(host) ? host.toLower() : QString();
}

} // namespace

bool PlaceholderAddress::isPlaceholderHost(const QString &host)
{
    // "Maps.Example." becomes "maps.example" and matches, while "myexample" and "example.com" do
    // not, because the suffix includes its leading dot.
    QString name = host.trimmed().toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name == QLatin1String("example") || name.endsWith(QLatin1String(".example"));
}

bool PlaceholderAddress::isPlaceholder(const QUrl &url)
{
    return !placeholderHostOf(url).isNull();
}

bool PlaceholderAddress::refuse(const QUrl &url, const QString &settingName)
{
    const QString host = placeholderHostOf(url);
    if (host.isNull())
        return false;
    bool first = false;
    {
        // Test and insert share one lock, so two threads refusing the same host at once cannot
        // both see it as new. The log call comes after the lock is released.
        std::lock_guard lock(reportedMutex);
        first = !reportedHosts().contains(host);
        reportedHosts().insert(host);
    }
    if (first)
        systemLog(settingName.isEmpty()
                      ? QStringLiteral("The address %1 is not configured; nothing is sent there.").arg(host)
                      : QStringLiteral("The address in \"%1\" (%2) is not configured; nothing is sent there.")
                            .arg(settingName, host));
    return true;
}

void PlaceholderAddress::resetReportedHosts()
{
    std::lock_guard lock(reportedMutex);
    reportedHosts().clear();
}

} // namespace platform
