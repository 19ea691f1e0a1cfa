#include "GeoServiceSettings.h"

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

} // namespace
