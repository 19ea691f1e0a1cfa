#include "HVUserDefaults.h"
#include "TBSerialDispatchQueue.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include "TestSupport.h"
#include "ManualClockScope.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;

namespace {

// Gives a test a defaults domain of its own (the application's domain is named after the
// application). Wrappers made by earlier tests may still save after their delay; they then
// write another file than the one this test counts.
class PrivateDomainScope
{
public:
    PrivateDomainScope()
        : _savedName(QCoreApplication::applicationName())
    {
        const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
        QCoreApplication::setApplicationName(_savedName + QLatin1Char('-') + QString::fromLatin1(test->name()));
    }
    ~PrivateDomainScope() { QCoreApplication::setApplicationName(_savedName); }

private:
    const QString _savedName;
};

// Counts the times a file is written to disk: the defaults are saved by writing a temporary
// file and moving it into place, which the kernel reports as the name being created (a first
// write linked into place) or moved into the folder.
class DiskWriteCounter
{
public:
    explicit DiskWriteCounter(const QString &path)
        : _name(QFileInfo(path).fileName().toLocal8Bit())
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        _fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(_fd, QFileInfo(path).absolutePath().toLocal8Bit().constData(), IN_MOVED_TO | IN_CREATE);
    }
    ~DiskWriteCounter() { close(_fd); }

    int writes()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = read(_fd, buffer, sizeof buffer)) > 0) {
            for (char *p = buffer; p < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(p);
                if (event->len > 0 && _name == event->name)
                    ++_writes;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return _writes;
    }

private:
    QByteArray _name;
    int _fd = -1;
    int _writes = 0;
};

QString defaultsPath()
{
    return platform::UserDefaults::pathForDomain(platform::UserDefaults::applicationDomainName());
}

// Waits until every block queued on the wrapper's queue so far has run.
void drain(HVUserDefaults &defaults)
{
    for (int i = 0; i < 3; ++i)
        defaults.dispatchQueue()->synchronouslyDispatchBlock([] {});
}

struct LocaleScope
{
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved); }
    QLocale saved;
};

} // namespace

TEST(HVUserDefaults, TenWritesWithinASecondGiveOneWriteToDiskAfterTheSecond)
{
    PrivateDomainScope domain;
    ManualClockScope manual;
    DiskWriteCounter disk(defaultsPath());
    auto defaults = std::make_shared<HVUserDefaults>();

    for (int i = 0; i < 10; ++i) {
        defaults->setInteger(i, QStringLiteral("burst"));
        manual.clock->advance(0.05);
    }
    drain(*defaults);
    runMainLoopFor(50);
    EXPECT_EQ(disk.writes(), 0) << "nothing is written within the second";

    manual.clock->advance(1.0);
    ASSERT_TRUE(runMainLoopUntil([&] { return disk.writes() >= 1; }));
    // The later checks of the burst have run too, and found nothing left to write.
    manual.clock->advance(1.0);
    drain(*defaults);
    runMainLoopFor(50);
    drain(*defaults);
    EXPECT_EQ(disk.writes(), 1);

    QFile file(defaultsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(platform::PropertyList::read(file.readAll()).toMap().value(QStringLiteral("burst")).toLongLong(), 9);

    // A write after the flush is written again, once, within the next second.
    defaults->setBool(true, QStringLiteral("later"));
    drain(*defaults);
    manual.clock->advance(1.0);
    ASSERT_TRUE(runMainLoopUntil([&] { return disk.writes() >= 2; }));
    drain(*defaults);
    EXPECT_EQ(disk.writes(), 2);
}

TEST(HVUserDefaults, ExplicitSynchronizeWritesAtOnce)
{
    PrivateDomainScope domain;
    ManualClockScope manual; // the clock does not move: only the explicit write can happen
    DiskWriteCounter disk(defaultsPath());
    auto defaults = std::make_shared<HVUserDefaults>();
    defaults->setString(QStringLiteral("x"), QStringLiteral("now"));
    defaults->synchronize();
    ASSERT_TRUE(runMainLoopUntil([&] { return disk.writes() == 1; }));
    // The file is in place; let the write finish before the test ends, so that it does not run
    // on while the process exits and tears down what it uses.
    drain(*defaults);
}

TEST(HVUserDefaults, ReadsAnswerWhatWasWrittenInTheirOwnForms)
{
    auto defaults = std::make_shared<HVUserDefaults>();
    defaults->setBool(true, QStringLiteral("flag"));
    defaults->setInteger(-5'000'000'000LL, QStringLiteral("big"));
    defaults->setDouble(2.5, QStringLiteral("ratio"));
    defaults->setObject(QVariantList{1, QStringLiteral("a")}, QStringLiteral("list"));
    defaults->setValueForKey(QStringLiteral("v"), QStringLiteral("kvc"));

    EXPECT_EQ(defaults->boolForKey(QStringLiteral("flag")), 1.0);
    EXPECT_EQ(defaults->boolForKey(QStringLiteral("absent")), 0.0);
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("big")), -5'000'000'000LL);
    EXPECT_EQ(defaults->doubleForKey(QStringLiteral("ratio")), 2.5);
    EXPECT_EQ(defaults->arrayForKey(QStringLiteral("list")), (QVariantList{1, QStringLiteral("a")}));
    EXPECT_EQ(defaults->valueForKey(QStringLiteral("kvc")).toString(), QStringLiteral("v"));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("ratio")), QStringLiteral("2.5"));
    EXPECT_TRUE(defaults->stringForKey(QStringLiteral("absent")).isNull());
    // One domain: the platform's standard defaults see the wrapper's writes.
    EXPECT_EQ(platform::UserDefaults::standard().doubleForKey(QStringLiteral("ratio")), 2.5);
    // The shared wrapper is one object.
    EXPECT_EQ(HVUserDefaults::standardUserDefaults(), HVUserDefaults::standardUserDefaults());
    EXPECT_EQ(HVUserDefaults::standardUserDefaults()->dispatchQueue()->label(), QStringLiteral("HVUserDefaults"));
}

TEST(HVUserDefaults, WritesAreAnnouncedAroundTheChangeAndNilRemovesTheKey)
{
    auto defaults = std::make_shared<HVUserDefaults>();
    defaults->setString(QStringLiteral("before"), QStringLiteral("name"));

    std::vector<platform::KeyValueChange> changes;
    auto token = defaults->observe(QStringLiteral("name"),
                                   platform::KeyValueObservingOptionOld | platform::KeyValueObservingOptionNew,
                                   [&](platform::Object *, const platform::KeyValueChange &change) { changes.push_back(change); });

    defaults->setObject(QVariant(), QStringLiteral("name"));
    EXPECT_TRUE(platform::isNil(defaults->objectForKey(QStringLiteral("name"))));
    defaults->setString(QStringLiteral("after"), QStringLiteral("name"));
    defaults->removeObjectForKey(QStringLiteral("name"));

    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].oldValue.toString(), QStringLiteral("before"));
    EXPECT_TRUE(platform::isNilOrNull(changes[0].newValue));
    EXPECT_EQ(changes[1].newValue.toString(), QStringLiteral("after"));
    EXPECT_EQ(changes[2].oldValue.toString(), QStringLiteral("after"));
    EXPECT_TRUE(platform::isNilOrNull(changes[2].newValue));
}

TEST(HVUserDefaults, RegisteredDefaultsAreReadButNeitherAnnouncedNorWritten)
{
    PrivateDomainScope domain;
    ManualClockScope manual;
    DiskWriteCounter disk(defaultsPath());
    auto defaults = std::make_shared<HVUserDefaults>();
    int announcements = 0;
    auto token = defaults->observe(QStringLiteral("registered"), 0,
                                   [&](platform::Object *, const platform::KeyValueChange &) { ++announcements; });
    defaults->registerDefaults({{QStringLiteral("registered"), 7}});
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("registered")), 7);
    manual.clock->advance(2.0);
    drain(*defaults);
    runMainLoopFor(50);
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(disk.writes(), 0);
}

TEST(HVUserDefaults, DatesAreStoredAsUTCStringsAndReadBack)
{
    auto defaults = std::make_shared<HVUserDefaults>();
    const platform::Date date(400'000'000.25);
    defaults->setDate(date, QStringLiteral("lastSync"));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("lastSync")), QStringLiteral("2013-09-04T15:06:40.25Z"));
    ASSERT_TRUE(defaults->dateForKey(QStringLiteral("lastSync")).has_value());
    EXPECT_NEAR(defaults->dateForKey(QStringLiteral("lastSync"))->timeIntervalSinceReferenceDate(), 400'000'000.25, 1e-6);

    const QDateTime dateTime(QDate(2020, 2, 29), QTime(23, 59, 58), QTimeZone::utc());
    defaults->setDate(dateTime, QStringLiteral("lastSync"));
    EXPECT_EQ(defaults->dateForKey(QStringLiteral("lastSync"))->toDateTime(), dateTime);

    struct Case
    {
        const char *name;
        QVariant stored;
    };
    const Case nothing[] = {
        {"absent", QVariant()},
        {"the empty string", QStringLiteral("")},
        {"no date", QStringLiteral("yesterday")},
    };
    for (const Case &c : nothing) {
        defaults->setObject(c.stored, QStringLiteral("lastSync"));
        EXPECT_FALSE(defaults->dateForKey(QStringLiteral("lastSync")).has_value()) << c.name;
    }
    defaults->setDate(QDateTime(), QStringLiteral("lastSync"));
    EXPECT_TRUE(platform::isNil(defaults->objectForKey(QStringLiteral("lastSync"))));
}

TEST(HVUserDefaults, BoolOnceAnswersNoOnceThenYesAndKeepsItOnDisk)
{
    auto defaults = std::make_shared<HVUserDefaults>();
    EXPECT_FALSE(defaults->boolOnceForKey(QStringLiteral("welcomeShown")));
    EXPECT_TRUE(defaults->boolOnceForKey(QStringLiteral("welcomeShown")));
    EXPECT_TRUE(defaults->boolOnceForKey(QStringLiteral("welcomeShown")));

    // The stored YES is what a later launch reads.
    defaults->synchronize();
    drain(*defaults);
    QFile file(defaultsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(platform::PropertyList::read(file.readAll()).toMap().value(QStringLiteral("welcomeShown")).toBool());

    // A key stored as YES by an earlier launch answers YES at once.
    defaults->setBool(true, QStringLiteral("shownLastLaunch"));
    EXPECT_TRUE(defaults->boolOnceForKey(QStringLiteral("shownLastLaunch")));
}

TEST(HVUserDefaults, BoolOnceGivesOneNoAmongThreads)
{
    auto defaults = std::make_shared<HVUserDefaults>();
    std::atomic<int> noes{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (!defaults->boolOnceForKey(QStringLiteral("raced")))
                ++noes;
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(noes.load(), 1);
}

TEST(HVUserDefaults, MetricFollowsTheUnitsSettingElseTheLocale)
{
    struct Case
    {
        const char *name;
        QVariant units;
        QLocale locale;
        bool metric;
    };
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale germany(QLocale::German, QLocale::Germany);
    const Case cases[] = {
        {"Centimeters in a US locale", QStringLiteral("Centimeters"), us, true},
        {"Inches in a German locale", QStringLiteral("Inches"), germany, false},
        {"any other text is imperial", QStringLiteral("Feet"), germany, false},
        {"absent in a US locale", QVariant(), us, false},
        {"absent in a German locale", QVariant(), germany, true},
        {"absent in the C locale", QVariant(), QLocale::c(), true},
    };
    auto defaults = HVUserDefaults::standardUserDefaults();
    for (const Case &c : cases) {
        LocaleScope locale(c.locale);
        defaults->setObject(c.units, QStringLiteral("MRMeasurementUnits"));
        HVUserDefaultsResetCaches();
        EXPECT_EQ(HVUserDefaultsIsMetric(), c.metric) << c.name;
    }
}

TEST(HVUserDefaults, MetricAnswerIsKeptForTenSecondsUnlessReset)
{
    ManualClockScope manual;
    auto defaults = HVUserDefaults::standardUserDefaults();
    defaults->setObject(QStringLiteral("Centimeters"), QStringLiteral("MRMeasurementUnits"));
    HVUserDefaultsResetCaches();
    ASSERT_TRUE(HVUserDefaultsIsMetric());

    defaults->setObject(QStringLiteral("Inches"), QStringLiteral("MRMeasurementUnits"));
    manual.clock->advance(9.9);
    EXPECT_TRUE(HVUserDefaultsIsMetric()) << "still the cached answer";
    manual.clock->advance(0.2);
    EXPECT_FALSE(HVUserDefaultsIsMetric());

    defaults->setObject(QStringLiteral("Centimeters"), QStringLiteral("MRMeasurementUnits"));
    EXPECT_FALSE(HVUserDefaultsIsMetric());
    HVUserDefaultsResetCaches();
    EXPECT_TRUE(HVUserDefaultsIsMetric());

    // The settings above scheduled writes, which the clock's advance started on the queue. Write
    // now and let it finish, so that no write runs on after the test: the checks still pending
    // fire when the clock is put back and find nothing left to write.
    defaults->synchronize();
    drain(*defaults);
}

TEST(HVUserDefaults, SpeedUnitType)
{
    auto defaults = HVUserDefaults::standardUserDefaults();
    EXPECT_EQ(HVUserDefaultsSpeedUnitType(), 0) << "absent";

    struct Case
    {
        int type;
        QString stored;
        int answer;
    };
    const Case cases[] = {
        {1, QStringLiteral("Time"), 1},
        {0, QStringLiteral("Distance"), 0},
        {1, QStringLiteral("Time"), 1},
        {2, QStringLiteral("Time"), 1}, // unchanged
        {-1, QStringLiteral("Time"), 1},
    };
    for (const Case &c : cases) {
        HVUserDefaultsSetSpeedUnitType(c.type);
        EXPECT_EQ(defaults->stringForKey(QStringLiteral("MRSpeedUnits")), c.stored) << c.type;
        EXPECT_EQ(HVUserDefaultsSpeedUnitType(), c.answer) << c.type;
    }
    defaults->setObject(QStringLiteral("Pace"), QStringLiteral("MRSpeedUnits"));
    EXPECT_EQ(HVUserDefaultsSpeedUnitType(), 0) << "any other text";
}

// The shared wrapper and the platform's standard defaults are one object: whichever is used
// first, the other reads what it writes (the map reads its settings through one, the
// preferences write them through the other).
TEST(HVUserDefaults, TheSharedWrapperAndTheStandardDefaultsSeeEachOthersWrites)
{
    const auto &shared = HVUserDefaults::standardUserDefaults();
    EXPECT_EQ(shared->userDefaults().get(), &platform::UserDefaults::standard());
    const QString key = QStringLiteral("HVUserDefaultsSharedWrapperProbe");
    platform::UserDefaults::standard().setBool(true, key);
    EXPECT_TRUE(shared->boolForKey(key));
    shared->setBool(false, key);
    drain(*shared);
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(key));
    platform::UserDefaults::standard().removeObjectForKey(key);
}
