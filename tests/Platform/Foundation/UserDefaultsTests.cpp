/*
 * Exercises UserDefaults against real storage: what is written through one instance is read back
 * through another of the same domain, and once from the file itself by a separate Python process.
 * Each test makes its own random domain, so no test sees another's values. Within a domain, reads
 * look at stored values first and at registered defaults beneath them. Notifications and
 * registered defaults cross between instances of one domain, which is why several tests build two
 * instances side by side. The last test writes from several threads through a single instance.
 */
#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using platform::UserDefaults;

namespace {

// The Id128 form is 32 hex digits without braces or dashes. A new domain on each call matters
// because the tests assert exact contents, such as an empty domain or 1600 keys, which leftovers
// from an earlier run would upset.
QString freshDomain()
{
    return QStringLiteral("com.halvern.test.") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

TEST(UserDefaults, KeepsValuesOnDiskAcrossInstancesOfTheDomain)
{
    const QString domain = freshDomain();
    // The count, 2^40, does not fit in 32 bits, so a narrowed integer would show. The blob starts
    // with a zero byte and therefore needs its explicit length of 3.
    const QVariantMap values = {
        {"text", QString::fromUtf8("Zürich \u2192 Chur")},
        {"count", qint64(1) << 40},
        {"ratio", 0.25},
        {"flag", true},
        {"when", QVariant::fromValue(platform::Date(500000000))},
        {"blob", QByteArray("\x00\x01\x02", 3)},
        {"list", QVariantList{1, "two"}},
        {"map", QVariantMap{{"a", 1}}},
    };
    {
        UserDefaults defaults(domain);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            defaults.setObject(it.value(), it.key());
        // Written and then removed before synchronizing, so the key must be missing from the
        // whole-map comparison below as well as from the single lookup.
        defaults.setObject("gone", "removed");
        defaults.removeObjectForKey("removed");
        ASSERT_TRUE(defaults.synchronize());
    }
    const QString path = UserDefaults::pathForDomain(domain);
    ASSERT_TRUE(QFile::exists(path));

    UserDefaults reread(domain);
    EXPECT_EQ(reread.persistentDomain(), values);
    EXPECT_FALSE(reread.objectForKey("removed").isValid());

    // The file is an ordinary XML property list that other tools read.
    QProcess python;
    // With -c, sys.argv[0] is "-c" itself, so the path arrives as argv[1]. Printing True rather
    // than 1 shows that the flag was stored as a boolean, not as a number.
    python.start("/usr/bin/python3", {"-c", "import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
                                            "print(d['text'], d['count'], d['flag'])",
                                      path});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QString::fromUtf8("Zürich \u2192 Chur 1099511627776 True"));
}

TEST(UserDefaults, RegisteredDefaultsLieUnderStoredValuesAndStayOffDisk)
{
    const QString domain = freshDomain();
    UserDefaults defaults(domain);
    defaults.registerDefaults({{"units", "Centimeters"}, {"speed", "Time"}});
    defaults.setObject("Inches", "units");

    EXPECT_EQ(defaults.stringForKey("units"), "Inches");
    EXPECT_EQ(defaults.stringForKey("speed"), "Time");
    EXPECT_EQ(defaults.dictionaryRepresentation(),
              (QVariantMap{{"units", "Inches"}, {"speed", "Time"}}));
    defaults.removeObjectForKey("units");
    EXPECT_EQ(defaults.stringForKey("units"), "Centimeters") << "removing the stored value uncovers the default";

    ASSERT_TRUE(defaults.synchronize());
    UserDefaults other(domain);
    EXPECT_EQ(other.stringForKey("speed"), "Time") << "instances of one domain share the registered defaults";
    // Empty because "units" was removed and "speed" was only ever registered.
    EXPECT_TRUE(other.persistentDomain().isEmpty());
}

TEST(UserDefaults, TypedReadsConvertAsThePlatformDoes)
{
    UserDefaults defaults(freshDomain());
    struct Case
    {
        const char *label;
        QVariant stored;
        bool asBool;
        qint64 asInteger;
        double asDouble;
        const char *asString;
    };
    // Reals and numeric text truncate towards zero as integers: 2.75 and "2.5" both give 2. "12
    // km" gives 12 as an integer, from its leading digits, but 0.0 as a double.
    const Case cases[] = {
        {"nil", QVariant(), false, 0, 0.0, ""},
        {"true", true, true, 1, 1.0, "1"},
        {"integer", qint64(42), true, 42, 42.0, "42"},
        {"real", 2.75, true, 2, 2.75, "2.75"},
        {"text YES", "YES", true, 0, 0.0, "YES"},
        {"text number", "12 km", true, 12, 0.0, "12 km"},
        {"text real", "2.5", true, 2, 2.5, "2.5"},
        {"text no", "no", false, 0, 0.0, "no"},
        {"data", QByteArray("x"), false, 0, 0.0, ""},
    };
    // Every row overwrites the same key. The nil row comes first, so it reads a key that holds
    // nothing yet.
    for (const Case &c : cases) {
        defaults.setObject(c.stored, "key");
        EXPECT_EQ(defaults.boolForKey("key"), c.asBool) << c.label;
        EXPECT_EQ(defaults.integerForKey("key"), c.asInteger) << c.label;
        EXPECT_DOUBLE_EQ(defaults.doubleForKey("key"), c.asDouble) << c.label;
        EXPECT_EQ(defaults.stringForKey("key"), QString::fromUtf8(c.asString)) << c.label;
    }
    defaults.setObject(QVariantList{"a", "b"}, "strings");
    // One element that is not a string makes the whole string array empty, though arrayForKey
    // still returns both elements.
    defaults.setObject(QVariantList{"a", 1}, "mixed");
    EXPECT_EQ(defaults.stringArrayForKey("strings"), (QStringList{"a", "b"}));
    EXPECT_TRUE(defaults.stringArrayForKey("mixed").isEmpty());
    EXPECT_EQ(defaults.arrayForKey("mixed").size(), 2);
    EXPECT_TRUE(defaults.dictionaryForKey("strings").isEmpty());

    // A QPoint is refused with an exception and leaves nothing stored under the key.
    EXPECT_THROW(defaults.setObject(QVariant::fromValue(QPoint(1, 2)), "point"), platform::InvalidArgumentException);
    EXPECT_FALSE(defaults.objectForKey("point").isValid());
}

TEST(UserDefaults, EveryInstanceOfTheDomainTellsItsObserversOfAWrite)
{
    const QString domain = freshDomain();
    UserDefaults writer(domain);
    UserDefaults watched(domain);
    UserDefaults elsewhere(freshDomain());

    // Captured by reference in the callbacks; being declared before the tokens, these locals are
    // destroyed after them.
    QList<QPair<QVariant, QVariant>> changes; // old, new
    int elsewhereChanges = 0;
    auto token = watched.observe("MRSpeedUnits", platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld,
                                 [&](platform::Object *, const platform::KeyValueChange &change) {
                                     changes.append({change.oldValue, change.newValue});
                                 });
    auto other = elsewhere.observe("MRSpeedUnits", platform::KeyValueObservingOptionNew,
                                   [&](platform::Object *, const platform::KeyValueChange &) { ++elsewhereChanges; });

    writer.setObject("Time", "MRSpeedUnits");
    writer.setObject("Distance", "MRSpeedUnits");
    writer.removeObjectForKey("MRSpeedUnits");

    // Checked straight after the writes with no event loop running, so observers must be called
    // before each write returns. The assertion also guards the indexing below.
    ASSERT_EQ(changes.size(), 3);
    EXPECT_TRUE(platform::isNull(changes[0].first));
    EXPECT_EQ(changes[0].second, QVariant("Time"));
    EXPECT_EQ(changes[1], qMakePair(QVariant("Time"), QVariant("Distance")));
    EXPECT_EQ(changes[2].first, QVariant("Distance"));
    EXPECT_TRUE(platform::isNull(changes[2].second));
    EXPECT_EQ(elsewhereChanges, 0) << "another domain hears nothing";
    EXPECT_EQ(watched.valueForKey("missing"), QVariant()) << "any key is a key of the settings";
}

TEST(UserDefaults, ConcurrentWritesAreAllKept)
{
    const QString domain = freshDomain();
    UserDefaults defaults(domain);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it. It also makes the keys
        // distinct, such as "t3.k17", so no thread overwrites another's value.
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 200; ++i) {
                defaults.setInteger(i, QStringLiteral("t%1.k%2").arg(t).arg(i));
                // True for i = 0, 50, 100 and 150, so saves overlap with writes from other
                // threads.
                if (i % 50 == 0)
                    defaults.synchronize();
            }
        });
    }
    // Joining comes first so that the final synchronize follows every write, including those after
    // a thread's last save at i = 150.
    for (auto &thread : threads)
        thread.join();
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.persistentDomain().size(), 8 * 200);
}
