#include "GeoServiceSettings.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

const QString testKey = QStringLiteral("GeoServiceSettingsTests baseAddress");

struct BaseAddressCase
{
    const char *stored;
    const char *expected; // empty: refused
};

TEST(GeoServiceSettingsTests, BaseAddressesAreAbsoluteWebAddressesWithoutCredentialsOrQuery)
{
    const BaseAddressCase cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"https://routing.example.org/api/1", "https://routing.example.org/api/1"},
        {"ftp://example.org", ""},
        {"file:///etc/passwd", ""},
        {"https://user:secret@example.org", ""},
        {"https://example.org/?key=1", ""},
        {"https://example.org/#top", ""},
        {"example.org/path", ""},
        {"", ""},
    };
    for (const BaseAddressCase &c : cases) {
        platform::UserDefaults::standard().setObject(QString::fromUtf8(c.stored), testKey);
        EXPECT_EQ(GeoServiceSettings::baseAddressForKey(testKey).toString(), QString::fromUtf8(c.expected)) << c.stored;
    }
    platform::UserDefaults::standard().setObject(42, testKey);
    EXPECT_TRUE(GeoServiceSettings::baseAddressForKey(testKey).isEmpty());
    platform::UserDefaults::standard().removeObjectForKey(testKey);
    EXPECT_TRUE(GeoServiceSettings::baseAddressForKey(testKey).isEmpty());
}

TEST(GeoServiceSettingsTests, RedactionCutsTheSecretPlainAndPercentEncoded)
{
    EXPECT_EQ(GeoServiceSettings::redacted(QStringLiteral("GET /route?key=a+b/c&x=1 failed for a+b/c"), QStringLiteral("a+b/c")),
              QStringLiteral("GET /route?key=<redacted>&x=1 failed for <redacted>"));
    EXPECT_EQ(GeoServiceSettings::redacted(QStringLiteral("/route?key=a%2Bb%2Fc"), QStringLiteral("a+b/c")),
              QStringLiteral("/route?key=<redacted>"));
    EXPECT_EQ(GeoServiceSettings::redacted(QStringLiteral("nothing to hide"), QString()), QStringLiteral("nothing to hide"));
}

TEST(GeoServiceSettingsTests, RedactedURLsHideKeysTokensAndClients)
{
    EXPECT_EQ(GeoServiceSettings::redactedURL(QUrl(QStringLiteral("https://tile.example.org/a/1.png?apikey=0c6f&x=1"))),
              QStringLiteral("https://tile.example.org/a/1.png?apikey=<redacted>&x=1"));
    EXPECT_EQ(GeoServiceSettings::redactedURL(
                  QUrl(QStringLiteral("https://a.example.org/t.png?access_token=xz.Tq7&KEY=abc&client=gme-1&v=2"))),
              QStringLiteral("https://a.example.org/t.png?access_token=<redacted>&KEY=<redacted>&client=<redacted>&v=2"));
    EXPECT_EQ(GeoServiceSettings::redactedURL(QUrl(QStringLiteral("http://h.example.org/tiles.php?x=1&y=2&z=3"))),
              QStringLiteral("http://h.example.org/tiles.php?x=1&y=2&z=3"));
    EXPECT_EQ(GeoServiceSettings::redactedURL(QUrl(QStringLiteral("https://h.example.org/1/2/3.png"))),
              QStringLiteral("https://h.example.org/1/2/3.png"));
}

TEST(GeoServiceSettingsTests, RedactedSecretsAndErrorsReachEveryNestedText)
{
    auto &defaults = platform::UserDefaults::standard();
    const QString keyKey = QStringLiteral("GeoServiceSettingsTests apiKey");
    const QString accountKey = QStringLiteral("GeoServiceSettingsTests userName");
    defaults.setObject(QStringLiteral("ab%7Ccd"), keyKey);
    defaults.setObject(QStringLiteral("runner7"), accountKey);
    const auto redact = [&](const QString &text) { return GeoServiceSettings::redactedSecrets(text, {keyKey, accountKey}); };

    // Stored URL-encoded, the key also shows decoded.
    EXPECT_EQ(redact(QStringLiteral("sent ab%7Ccd or ab|cd for runner7")),
              QStringLiteral("sent <redacted> or <redacted> for <redacted>"));

    using platform::Error;
    const Error inner(Error::UrlDomain, -1001,
                      {{Error::UrlKey, QUrl(QStringLiteral("https://h.example.org/q?k=ab%7Ccd"))},
                       {QStringLiteral("accounts"), QVariantList{QStringLiteral("runner7"), 3}}});
    const Error outer(Error::UrlDomain, -1008,
                      {{Error::LocalizedDescriptionKey, QStringLiteral("no answer for runner7")},
                       {Error::UnderlyingErrorKey, inner.toVariant()},
                       {QStringLiteral("detail"), QVariantMap{{QStringLiteral("user"), QStringLiteral("runner7")}}}});
    const Error redacted = GeoServiceSettings::redactedError(outer, redact);
    EXPECT_EQ(redacted.code(), -1008);
    EXPECT_EQ(redacted.localizedDescription(), QStringLiteral("no answer for <redacted>"));
    EXPECT_EQ(redacted.userInfo().value(QStringLiteral("detail")).toMap().value(QStringLiteral("user")).toString(),
              QStringLiteral("<redacted>"));
    const Error redactedInner = redacted.underlyingError();
    EXPECT_EQ(redactedInner.code(), -1001);
    const QString innerURL = redactedInner.userInfo().value(Error::UrlKey).toUrl().toString();
    EXPECT_TRUE(innerURL.startsWith(QStringLiteral("https://h.example.org/q?k="))) << qPrintable(innerURL);
    EXPECT_TRUE(innerURL.contains(QStringLiteral("redacted"))) << qPrintable(innerURL);
    EXPECT_FALSE(innerURL.contains(QStringLiteral("cd"))) << qPrintable(innerURL);
    EXPECT_EQ(redactedInner.userInfo().value(QStringLiteral("accounts")).toList(),
              (QVariantList{QStringLiteral("<redacted>"), 3}));
    EXPECT_FALSE(redacted.description().contains(QStringLiteral("runner7")));
    EXPECT_FALSE(redacted.description().contains(QStringLiteral("ab%7Ccd")));

    defaults.removeObjectForKey(keyKey);
    defaults.removeObjectForKey(accountKey);
}

} // namespace
