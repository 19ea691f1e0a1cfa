#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

// The addresses, keys and accounts of the web services the geo kit talks to. Their values ship
// in the kit's resource "GeoServiceSettings.plist" and are registered as defaults on first use,
// so that a user (or a test) overrides any of them in the user defaults without the code holding
// a host or a secret. Read them through here so the registration has happened.
class GeoServiceSettings
{
public:
    // Registers the shipped values once per process; later calls do nothing.
    static void registerDefaults();

    // The current value of a key: the user's own, else the shipped one.
    static QVariant valueForKey(const QString &key);
    static QString stringForKey(const QString &key);

    // A service's base address: an absolute http or https URL with a host, no user info, query
    // or fragment. Anything else (or nothing) reads as an empty URL, which the service takes as
    // "not configured" and declines.
    static QUrl baseAddressForKey(const QString &key);
    // The same rules for an address given as text.
    static QUrl baseAddressFromString(const QString &text);

    // The text with every occurrence of the secret cut out ("<redacted>"), for log lines and
    // error texts that would otherwise carry a key or an account name.
    static QString redacted(const QString &text, const QString &secret);
    // The URL's text with the values of the query items that carry keys, tokens and client
    // identifiers ("apikey", "access_token", "key", "client") replaced by "<redacted>", for
    // log lines and error texts that name a tile or service address.
    static QString redactedURL(const QUrl &url);
};
