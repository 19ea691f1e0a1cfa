#pragma once

#include <QString>
#include <QUrl>

namespace platform {

// Addresses of servers this installation does not know yet. The program ships with addresses
// under the reserved top-level domain ".example" (RFC 2606) wherever a real server has not been
// chosen (the maker's version check, help, web site, feedback, the route portals): such a host
// never exists, so nothing is ever sent there. Every caller that talks to a server or hands an
// address to a browser or mail program asks here first.
//
// Thread-safe.
class PlaceholderAddress
{
public:
    // Whether the host is "example" or a name under ".example" (any case, a closing dot
    // allowed).
    static bool isPlaceholderHost(const QString &host);
    // Whether the web address's host is a placeholder, or, for a "mailto:" link, the domain of
    // any of its recipients.
    static bool isPlaceholder(const QUrl &url);

    // True when the address is a placeholder: the caller then sends nothing. The first refusal
    // of each host in the process writes one line to the system log saying that the address is
    // not configured and naming the setting when one is given; later refusals stay silent, so
    // a check repeated at every network change does not fill the log.
    static bool refuse(const QUrl &url, const QString &settingName = QString());

    // Forgets which hosts were reported, so that the next refusal logs again (tests).
    static void resetReportedHosts();
};

} // namespace platform
