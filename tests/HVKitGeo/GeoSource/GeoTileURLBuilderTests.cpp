/*
 * Covers how a tile address is put together from a base address in the settings, a mirror name and
 * a path with its query. The tests write the base under one shared key, let the builder read it
 * and compare the finished URL, where an empty URL means the builder refused. The helpers for
 * numbers, query values, mirror choice, styles and host labels are checked by themselves. Keys and
 * tokens in the query add a condition on the scheme and host of the base.
 */
#include "GeoServiceSettings.h"
#include "GeoServiceTestSupport.h"
#include "GeoTileURLBuilder.h"

#include <gtest/gtest.h>

#include <array>

namespace GeoTileURLBuilderTestsSupport {

const QString baseKey = QStringLiteral("GeoTileURLBuilderTests baseAddress");

// One base address with the mirror to put in it. The path appended is the same in every case, so
// the table varies just these two.
struct TemplateCase
{
    const char *base;
    const char *mirror;
    const char *expected; // empty: no address
};

} // namespace GeoTileURLBuilderTestsSupport

TEST(GeoTileURLBuilder, BaseAddressesTakeTheMirrorInTheirSlot)
{
    using GeoTileURLBuilderTestsSupport::TemplateCase;
    // In the first case {s} becomes b and the path is added behind the host. A slash at the end of
    // the base is not doubled: /base/ gives /base/14/8800/5373.png. Scheme and host come out in
    // lower case.
    const TemplateCase cases[] = {
        {"https://{s}.tile.example.org", "b", "https://b.tile.example.org/14/8800/5373.png"},
        {"https://tiles{s}.example.org:8443/base/", "3", "https://tiles3.example.org:8443/base/14/8800/5373.png"},
        {"http://127.0.0.1:8080/mirror-{s}", "c", "http://127.0.0.1:8080/mirror-c/14/8800/5373.png"},
        {"http://{s}.example.org", "www", "http://www.example.org/14/8800/5373.png"},
        // One server for every name: the mirror is left out.
        {"https://tile.example.org", "a", "https://tile.example.org/14/8800/5373.png"},
        {"HTTPS://Tile.Example.org/", "", "https://tile.example.org/14/8800/5373.png"},
        // Refused: a slot without a name, two slots, other schemes, credentials, query, fragment.
        {"https://{s}.tile.example.org", "", ""},
        {"https://{s}.{s}.example.org", "a", ""},
        {"ftp://{s}.example.org", "a", ""},
        {"file:///tmp/{s}", "a", ""},
        {"https://user:secret@{s}.example.org", "a", ""},
        {"https://{s}.example.org/?apikey=1", "a", ""},
        {"https://{s}.example.org/#top", "a", ""},
        {"//{s}.example.org", "a", ""},
        {"", "a", ""},
    };
    geoservicetest::SettingsScope settings;
    for (const TemplateCase &c : cases) {
        settings.set(GeoTileURLBuilderTestsSupport::baseKey, QString::fromUtf8(c.base));
        const QUrl url = GeoTileURLBuilder::tileURL(GeoTileURLBuilderTestsSupport::baseKey, QString::fromUtf8(c.mirror),
                                                    "/14/8800/5373.png");
        // An empty URL prints as an empty string, so the refused cases need no check of their own.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString::fromUtf8(c.expected)) << c.base << " " << c.mirror;
    }
    // A setting of the wrong type, a number in place of text, is refused like a missing address.
    settings.set(GeoTileURLBuilderTestsSupport::baseKey, 42);
    EXPECT_TRUE(GeoTileURLBuilder::tileURL(GeoTileURLBuilderTestsSupport::baseKey, u"a", "/1/2/3.png").isEmpty());
}

TEST(GeoTileURLBuilder, NumbersAndQueryValuesCannotChangeTheAddress)
{
    // 5000000000 does not fit in 32 bits: less 4294967296 it leaves 705032704. The row -1 fits and
    // keeps its sign.
    GeoTreeReference reference = GeoTreeReferenceMake({5000000000LL, -1, 14}, 0, nullptr);
    // Cut to 32 bits as the servers count, written without grouping in any locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(GeoTileURLBuilder::zoomColumnRow(reference), QByteArray("14/705032704/-1"));
    // The default locale belongs to the whole process, so it is set back before other tests format
    // numbers.
    QLocale::setDefault(QLocale::c());

    // The characters that would end or split a query value are escaped, and é becomes its two
    // UTF-8 bytes, C3 and A9.
    EXPECT_EQ(GeoTileURLBuilder::queryItem("apikey", QStringLiteral("a&b=c#d/é")), QByteArray("apikey=a%26b%3Dc%23d%2F%C3%A9"));
    // Without a value there is no item at all, not a bare "apikey=".
    EXPECT_TRUE(GeoTileURLBuilder::queryItem("apikey", QString()).isEmpty());

    geoservicetest::SettingsScope settings;
    settings.set(GeoTileURLBuilderTestsSupport::baseKey, QStringLiteral("https://tile.example.org"));
    // Unescaped, the & would start a second item and the # a fragment. Escaped, both stay part of
    // the one value, as the host, query and fragment checks show.
    const QUrl url = GeoTileURLBuilder::tileURL(GeoTileURLBuilderTestsSupport::baseKey, {},
                                                "/x/1.png?" + GeoTileURLBuilder::queryItem("apikey", "k&host=evil#x"));
    EXPECT_EQ(url.host(), QStringLiteral("tile.example.org"));
    EXPECT_EQ(url.query(QUrl::FullyDecoded), QStringLiteral("apikey=k&host=evil#x"));
    EXPECT_FALSE(url.hasFragment());
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), QStringLiteral("https://tile.example.org/x/1.png?apikey=k%26host%3Devil%23x"));
}

TEST(GeoTileURLBuilder, RandomMirrorsComeOneTwoOne)
{
    // Every remainder once: the proportions are exact.
    std::array<int, 4> two{}, three{};
    // 100000 numbers in a row hit each remainder of 100000 exactly once, so the counts need no
    // tolerance.
    for (std::uint32_t r = 0; r < 100000; ++r) {
        // at() checks the bounds: a position outside 0 to 3, including a negative one turned into
        // a huge index, throws and does not write past the array.
        ++two.at(std::size_t(GeoTileURLBuilder::mirrorPosition(r, 2)));
        ++three.at(std::size_t(GeoTileURLBuilder::mirrorPosition(r, 3)));
    }
    // The two ends get half the share of the middle. This matches scaling the remainder to 0 to 2
    // and rounding: 24999 gives 0.49998 and so 0, 25000 gives 0.5 and so 1.
    EXPECT_EQ(two, (std::array<int, 4>{25000, 50000, 25000, 0}));
    // With three mirrors the borders fall between whole remainders, so the shares differ by one:
    // 16666 still scales to 0.49998, while 16667 reaches 0.50001.
    EXPECT_EQ(three, (std::array<int, 4>{16667, 33333, 33334, 16666}));
    // Only the remainder counts.
    EXPECT_EQ(GeoTileURLBuilder::mirrorPosition(4294967295u, 2), GeoTileURLBuilder::mirrorPosition(67295u, 2));
}

TEST(GeoTileURLBuilder, StylesAndHostLabels)
{
    for (const char *style : {"v4/acme.1a2b3c4d", "k3/jcvxfiqm.lrb-5jcqwxne", "a_b"})
        EXPECT_TRUE(GeoTileURLBuilder::isValidStyle(QString::fromUtf8(style))) << style;
    // A style becomes part of the path, so characters that start a query or fragment are refused,
    // as are ".." steps, both plain and percent-encoded.
    for (const char *style : {"", "v4/acme?x=1", "../admin", "v4/../x", "a b", "v4/acme#x", "v4/%2e%2e"})
        EXPECT_FALSE(GeoTileURLBuilder::isValidStyle(QString::fromUtf8(style))) << style;
    for (const char *label : {"new", "www", "a-1"})
        EXPECT_TRUE(GeoTileURLBuilder::isValidHostLabel(QString::fromUtf8(label))) << label;
    // A label fills one place in the host name. A dot, slash or @ would reach beyond that place,
    // and upper case or a leading hyphen is refused too.
    for (const char *label : {"", "evil.org/", "-a", "WWW", "a.b", "x@y"})
        EXPECT_FALSE(GeoTileURLBuilder::isValidHostLabel(QString::fromUtf8(label))) << label;
}

TEST(GeoTileURLBuilder, KeysAndTokensGoOnlyOverHttpsOrToThisMachine)
{
    const struct
    {
        const char *base;
        QByteArray pathAndQuery;
        bool made;
    } cases[] = {
        {"https://tile.example.org", "/1/2/3.png?apikey=k", true},
        {"http://tile.example.org", "/1/2/3.png?apikey=k", false},
        {"http://tile.example.org", "/v4/a/1/2/3.png?access_token=t", false},
        {"http://tile.example.org", "/vt?x=1&KEY=k", false},
        {"http://tile.example.org", "/vt?x=1&client=c", false},
        {"http://tile.example.org", "/1/2/3.png", true},
        {"http://tile.example.org", "/1/2/3.png?style=outdoor", true},
        {"http://127.0.0.1:8080", "/1/2/3.png?apikey=k", true},
        {"http://localhost:8080", "/1/2/3.png?apikey=k", true},
    };
    geoservicetest::SettingsScope settings;
    for (const auto &c : cases) {
        settings.set(GeoTileURLBuilderTestsSupport::baseKey, QString::fromLatin1(c.base));
        const QUrl url = GeoTileURLBuilder::tileURL(GeoTileURLBuilderTestsSupport::baseKey, {}, c.pathAndQuery);
        // The path goes into the message as well, since several cases share the same base.
        EXPECT_EQ(!url.isEmpty(), c.made) << c.base << c.pathAndQuery.constData();
    }
}
