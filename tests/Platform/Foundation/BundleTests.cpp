/*
 * Checks a test bundle through Bundle: its info dictionary, the search for resource files and the
 * lookup of localized strings. The tests share one Bundle object and the process-wide default
 * locale, so the fixture switches language through useLanguage and sets the C locale after each
 * test. What a localized lookup returns depends on the language set last.
 */
#include "Platform/Foundation/Bundle.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using platform::Bundle;

namespace {

// A file that can't be opened gives a null string, so a wrong or empty path shows as a mismatch
// with the expected text. Trimming drops the line break at the end of the content.
QString contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Runs the test body with the user's language set, restoring it afterwards.
class BundleTest : public ::testing::Test
{
protected:
    Bundle &bundle = Bundle::named("PlatformTestBundle");

    void useLanguage(const char *locale)
    {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        // Has the next lookup start afresh under the new locale instead of from what was cached
        // under the old one.
        bundle.flushCaches();
    }
    void TearDown() override { useLanguage("C"); }
};

} // namespace

TEST_F(BundleTest, InfoDictionaryNamesTheBuild)
{
    ASSERT_TRUE(bundle.exists());
    EXPECT_EQ(bundle.bundleIdentifier(), "com.halvern.PlatformTestBundle");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey(Bundle::NameKey).toString(), "PlatformTestBundle");
    EXPECT_FALSE(bundle.objectForInfoDictionaryKey(Bundle::ShortVersionKey).toString().isEmpty());
    EXPECT_GT(bundle.objectForInfoDictionaryKey(Bundle::VersionKey).toString().toInt(), 0);
    EXPECT_EQ(Bundle::withIdentifier("com.halvern.PlatformTestBundle"), &bundle);
    EXPECT_EQ(Bundle::withIdentifier("com.example.none"), nullptr);
    EXPECT_TRUE(Bundle::allBundles().contains(&bundle));

    // named() hands out an object even where no bundle exists; lookups on it give nothing, or the
    // key itself.
    Bundle &missing = Bundle::named("NoSuchBundle");
    EXPECT_FALSE(missing.exists());
    EXPECT_TRUE(missing.infoDictionary().isEmpty());
    EXPECT_EQ(missing.localizedStringForKey("greeting"), "greeting");
}

TEST_F(BundleTest, ResourcesAreFoundTopLevelFirstThenInThePreferredLanguage)
{
    useLanguage("en_US");
    EXPECT_EQ(bundle.localizations(), QStringList({"de", "en"}));
    EXPECT_EQ(bundle.preferredLocalizations(), QStringList({"en"}));

    EXPECT_EQ(contents(bundle.pathForResource("notes", "txt")), "top level");
    EXPECT_EQ(contents(bundle.pathForResource("notes.txt", {})), "top level");
    EXPECT_EQ(contents(bundle.pathForResource("guide", "txt")), "english only");
    // Naming a localization reaches the English notes that the top-level ones hide above. Further
    // down, asking for guide in German finds nothing although an English one exists.
    EXPECT_EQ(contents(bundle.pathForResource("notes", "txt", {}, "en")), "english notes");
    EXPECT_EQ(contents(bundle.pathForResource("a", "json", "Maps")), "map a");
    EXPECT_TRUE(bundle.pathForResource("missing", "txt").isEmpty());
    EXPECT_TRUE(bundle.pathForResource("guide", "txt", {}, "de").isEmpty());

    const QStringList maps = bundle.pathsForResourcesOfType("json", "Maps");
    ASSERT_EQ(maps.size(), 2);
    EXPECT_TRUE(maps[0].endsWith("/Maps/a.json"));
    EXPECT_TRUE(maps[1].endsWith("/Maps/b.json"));
}

TEST_F(BundleTest, LocalizedStringsFollowTheUsersLanguage)
{
    struct Case
    {
        const char *locale;
        const char *key;
        const char *value;
        const char *table;
        const char *expected;
    };
    // The order of answers: the table's entry, then the value passed in, then the key. A missing
    // table counts as a missing entry.
    const Case cases[] = {
        {"en_GB", "greeting", "", "", "Hello"},
        {"de_CH", "greeting", "", "", "Hallo"},           // UTF-16 table, region falls back to language
        {"de_DE", "onlyEnglish", "", "", "onlyEnglish"},  // one language per bundle, as the platform does
        {"fr_FR", "greeting", "", "", "Hello"},           // no French: the development language
        {"en_US", "title", "", "Routes", "Routes"},
        {"en_US", "unknown", "Fallback", "", "Fallback"},
        {"en_US", "unknown", "", "", "unknown"},
        {"en_US", "greeting", "", "NoSuchTable", "greeting"},
    };
    for (const Case &c : cases) {
        useLanguage(c.locale);
        EXPECT_EQ(bundle.localizedStringForKey(c.key, c.value, c.table), QString::fromUtf8(c.expected))
            << c.locale << " " << c.key << " in " << c.table;
    }
}
