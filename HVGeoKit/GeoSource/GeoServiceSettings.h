#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <initializer_list>

namespace platform {
class Error;
}

// The addresses, keys and accounts of the web services the program talks to: the geo kit's, the
// route portals' and the maker's (version check, web site, help, feedback, update feed, store
// page). Their values ship in the kit's resource "GeoServiceSettings.plist" and are registered as
// defaults on first use, so that a user (or a test) overrides any of them in the user defaults
// without the code holding a host or a secret. A server not chosen yet ships as a placeholder
// under ".example", which nothing is sent to (platform::PlaceholderAddress). Read them through
// here so the registration has happened.
class GeoServiceSettings
{
public:
    // Registers the shipped values once per process; later calls do nothing.
    static void registerDefaults();

    // The value the resource ships for a key, whatever the user stored; invalid when it ships
    // none. For settings that other defaults take their registered value from.
    static QVariant shippedValueForKey(const QString &key);
    // The current value of a key: the user's own, else the shipped one.
    static QVariant valueForKey(const QString &key);
    static QString stringForKey(const QString &key);

    // A service's base address: an absolute http or https URL with a host, no user info, query
    // or fragment. Anything else (or nothing) reads as an empty URL, which the service takes as
    // "not configured" and declines.
    static QUrl baseAddressForKey(const QString &key);
    // The same rules for an address given as text.
    static QUrl baseAddressFromString(const QString &text);
    // A base address as text without its trailing slashes, for fixed paths to follow.
    static QString baseAddressText(const QUrl &base);
    // The base address of a service whose requests carry a key, a token or an account name:
    // as baseAddressForKey, but only https, or plain http to this machine's loopback addresses
    // (where nothing crosses a network). Any other http address would send the secret in clear:
    // it reads as empty, so the service is unavailable and nothing is sent.
    static QUrl secureBaseAddressForKey(const QString &key);
    // Whether the address may carry a secret by the rule above.
    static bool carriesSecretsSafely(const QUrl &url);

    // The text with every occurrence of the secret cut out ("<redacted>"), for log lines and
    // error texts that would otherwise carry a key or an account name.
    static QString redacted(const QString &text, const QString &secret);
    // The URL's text with the values of the query items that carry keys, tokens and client
    // identifiers ("apikey", "access_token", "key", "client") replaced by "<redacted>", for
    // log lines and error texts that name a tile or service address.
    static QString redactedURL(const QUrl &url);
    // The text after the download manager's own redaction, with the values of the given keys
    // cut out as stored and, for keys kept URL-encoded, as decoded: what a service passes its
    // log lines and error texts through.
    static QString redactedSecrets(const QString &text, std::initializer_list<QString> secretKeys);
    // The error with every text and URL of its user information passed through the block, also
    // inside maps, lists and underlying errors, so that no nested failure carries a secret.
    static platform::Error redactedError(const platform::Error &error,
                                         const std::function<QString(const QString &)> &redactText);
};
